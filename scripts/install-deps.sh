#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that tarkel's build and tests need, only those missing. Updates the
# package lists first (a fresh image has none). Works as root, or as a user through sudo; never asks.
#
#   bash scripts/install-deps.sh        compiler, CMake, GoogleTest, Google Benchmark, GMP, OpenSSL,
#                                       nlohmann-json (the tests' reader of vector files)
#   bash scripts/install-deps.sh --ci   and clang, valgrind, doxygen, python3 and the peers Botan 2,
#                                       Crypto++, libgcrypt and mbed TLS, as CI uses them; pybind11,
#                                       pip, venv, pytest, Dask, mypy, cryptography and ecdsa for the
#                                       Python package and its tests
#   bash scripts/install-deps.sh --cross   the cross compilers for aarch64, s390x and i686 and
#                                       qemu-user, then the test libraries of arm64 and s390x unpacked
#                                       into build/sysroot-* (scripts/cross-sysroot.sh)
#   bash scripts/install-deps.sh --wasm the base set and the WebAssembly build's: Emscripten (with the
#                                       acorn parser it runs under node), node and npm, tsc
#                                       (node-typescript) for the npm package's declarations, and
#                                       chromium and esbuild for its browser test
set -euo pipefail

packages=(cmake make g++ pkgconf libgtest-dev libbenchmark-dev libgmp-dev libssl-dev nlohmann-json3-dev)
case "${1:-}" in
  "") ;;
  --ci) packages+=(clang libclang-rt-14-dev valgrind doxygen libbotan-2-dev libcrypto++-dev libgcrypt20-dev
                   libmbedtls-dev python3 pybind11-dev python3-pybind11 python3-dev python3-pip python3-venv
                   python3-setuptools python3-wheel python3-pytest python3-dask python3-distributed
                   python3-cryptography python3-ecdsa mypy) ;;
  --cross) packages+=(g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user) ;;
  --wasm)
    packages+=(emscripten node-acorn nodejs node-typescript chromium esbuild)
    # A node that came with its own npm (as NodeSource's does) conflicts with Debian's npm package.
    command -v npm >/dev/null || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [--ci | --cross | --wasm]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The sysroots are unpacked afresh every time: they live in the build tree, not on the system.
cross_sysroots() {
  if [ "${1:-}" = --cross ]; then bash "$(dirname "$0")/cross-sysroot.sh" arm64 s390x; fi
}

if ((${#missing[@]} == 0)); then
  echo "install-deps: everything is installed"
  cross_sysroots "${1:-}"
  exit 0
fi

if ((EUID == 0)); then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "install-deps: missing ${missing[*]}; run this as root or install sudo" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
cross_sysroots "${1:-}"
