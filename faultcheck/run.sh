#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fault campaign (Release, a library copy with the fault hook, and its control with the
# checks before release deciding nothing) and runs both over ECDSA signing, recoverable signing,
# Schnorr signing, key derivation and ECDH. Fails when a fault gives a wrong output of the checked
# copy, or when the control gives no wrong output for some operation.
#
#   bash faultcheck/run.sh [--reduced] [build-dir]      (default: build/faultcheck)
#
# --reduced (what CI runs): every 13th position, one key, the processor's field. Without it: every
# position, every key, over the processor's field and then the portable one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reduced=0
if [ "${1:-}" = "--reduced" ]; then
  reduced=1
  shift
fi
build="${1:-$root/build/faultcheck}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARKEL_BUILD_FAULTCHECK=ON -DTARKEL_BUILD_TESTS=OFF \
  -DTARKEL_BUILD_BENCHMARKS=OFF -DTARKEL_BUILD_CTCHECK=OFF -DTARKEL_BUILD_FUZZERS=OFF -DTARKEL_BUILD_TOOLS=OFF \
  -DTARKEL_BUILD_DOCS=OFF -DTARKEL_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --target tarkel_faultcheck tarkel_faultcheck_control -j 4

if [ "$reduced" -eq 1 ]; then
  set_args=(--stride 13 --keys 1)
  fields=(engine)
else
  set_args=()
  fields=(engine portable)
fi

for field in "${fields[@]}"; do
  if [ "$field" = portable ]; then export TARKEL_PORTABLE_FIELD=1; fi
  echo "== over the $field field: the checked copy, no wrong output allowed"
  "$build/tarkel_faultcheck" "${set_args[@]}"
  echo "== over the $field field: the control, which must release wrong outputs"
  "$build/tarkel_faultcheck_control" "${set_args[@]}" --control
  unset TARKEL_PORTABLE_FIELD
done
