# SPDX-License-Identifier: MIT
"""Builds the tarkel Python package: the library's own sources and the binding, compiled together into
one extension module with -std=c++20 -O3, the Release build's level (at -O2 the 8-lane code of the
batches runs at about half its speed). The list of sources and the version are read from the project's
CMakeLists.txt, so that they never drift from the C++ build."""

import pathlib
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
CMAKE = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")


def library_sources():
    block = re.search(r"add_library\(tarkel_objects OBJECT(.*?)\)", CMAKE, re.S)
    if block is None:
        raise SystemExit("CMakeLists.txt: no tarkel_objects library")
    return [str(ROOT / name) for name in block.group(1).split()]


VERSION = re.search(r"project\(tarkel VERSION ([0-9.]+)", CMAKE).group(1)


def generated_include_dir():
    """<tarkel/version.hpp>, which CMake makes from cmake/version.hpp.in, made here the same way."""
    major, minor, patch = VERSION.split(".")
    text = (ROOT / "cmake" / "version.hpp.in").read_text(encoding="utf-8")
    for name, value in (("MAJOR", major), ("MINOR", minor), ("PATCH", patch)):
        text = text.replace(f"@PROJECT_VERSION_{name}@", value)
    out = HERE / "build" / "include"
    (out / "tarkel").mkdir(parents=True, exist_ok=True)
    (out / "tarkel" / "version.hpp").write_text(text, encoding="utf-8")
    return out

# TARKEL_BUILD_JOBS compilers at once, 2 unless said otherwise.
ParallelCompile("TARKEL_BUILD_JOBS", default=2).install()

extension = Pybind11Extension(
    "tarkel._tarkel",
    [str(HERE / "src" / "_tarkel.cpp")] + library_sources(),
    include_dirs=[str(ROOT / "include"), str(generated_include_dir()), str(ROOT)],
    cxx_std=20,
    extra_compile_args=["-O3"],
)

setup(
    name="tarkel",
    version=VERSION,
    description="Keys, ECDSA, BIP 340 Schnorr, ECDH, ElligatorSwift and MuSig2 on the 256-bit Koblitz curve",
    license="MIT",
    packages=["tarkel"],
    package_dir={"tarkel": str(HERE / "tarkel")},
    package_data={"tarkel": ["py.typed", "*.pyi"]},
    ext_modules=[extension],
    cmdclass={"build_ext": build_ext},
    python_requires=">=3.9",
    zip_safe=False,
)
