#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes build/sysroot-ARCH for each Debian architecture named (arm64, s390x): the libraries that the
# tests, the self-check and the tool link (GoogleTest, Google Benchmark, GMP, OpenSSL's libcrypto,
# nlohmann-json) with the C and C++ run-time they load, from Debian's own packages for that
# architecture, unpacked and never installed. The package lists for those architectures are kept in
# build/apt-cross, so the host's dpkg and apt configuration are left as they are. The other peers
# (Botan 2, Crypto++, libgcrypt, mbed TLS) serve only the benchmarks and the cross-checks of the host
# build, and are not unpacked. The cross compilers
# build against it (cmake/toolchain-*.cmake) and qemu-user runs the programs with it as the prefix (-L).
#
#   bash scripts/cross-sysroot.sh arm64 s390x
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(libc6 libgcc-s1 libstdc++6 libgtest-dev libbenchmark-dev libbenchmark1debian libgmp-dev libgmp10
  libgmpxx4ldbl libssl-dev libssl3)
# Headers alone, the same for every architecture.
common=(nlohmann-json3-dev)

state="$PWD/build/apt-cross"
host=$(dpkg --print-architecture)
archs=$(IFS=,; echo "$host,$*")
apt_options=(-o "APT::Architectures=$archs" -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
  -o "Dir::State::Status=$state/status" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
# An empty status: apt resolves nothing against the host's installed packages.
: >"$state/status"
apt-get "${apt_options[@]}" update -q

for arch in "$@"; do
  root="$PWD/build/sysroot-$arch"
  debs="$state/debs-$arch"
  rm -rf "$root.new" "$debs"
  mkdir -p "$root.new" "$debs"
  names=()
  for p in "${packages[@]}"; do names+=("$p:$arch"); done
  (cd "$debs" && apt-get "${apt_options[@]}" download -q "${names[@]}" "${common[@]}")
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$root.new"; done
  # Swapped in whole, so that a build using the old one sees it complete until then.
  rm -rf "$root"
  mv "$root.new" "$root"
  echo "cross-sysroot: $root from $(find "$debs" -name '*.deb' | wc -l) packages"
done
