# SPDX-License-Identifier: MIT
"""The type stubs describe the package well enough for mypy --strict on a user's code."""

import os
import pathlib
import shutil
import site
import subprocess
import sys

import pytest

import tarkel

HERE = pathlib.Path(__file__).resolve().parent


@pytest.mark.skipif(shutil.which("mypy") is None, reason="mypy is not installed")
def test_mypy_strict_on_a_usage_file(tmp_path: pathlib.Path) -> None:
    # An installed package mypy finds by its py.typed; one on PYTHONPATH (the in-tree build) it is told of.
    package_root = pathlib.Path(tarkel.__file__).resolve().parent.parent
    env = dict(os.environ)
    if str(package_root) not in site.getsitepackages():
        env["MYPYPATH"] = str(package_root)
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path),
         "--python-executable", sys.executable, str(HERE / "typing_usage.py")],
        capture_output=True, text=True, env=env, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_every_public_name_has_a_docstring() -> None:
    for name in tarkel.__all__:
        value = getattr(tarkel, name)
        assert value.__doc__, name
        for attribute, member in vars(value).items() if isinstance(value, type) else []:
            if not attribute.startswith("_") and callable(member):
                assert getattr(value, attribute).__doc__, f"{name}.{attribute}"
