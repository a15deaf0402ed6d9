#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds tarkel_ctcheck and tarkel_field_4x64_ctcheck (Release, library copy with the valgrind hooks)
# and runs them under memcheck over key derivation, the secret-key check, signing and recoverable
# signing, the secret tweaks, ECDH, key files, hex, BIP 340 key pairs and signing, MuSig2 nonce generation
# and partial and deterministic signing, the constant-time
# inversions, the split and the 4x64 field. Fails when memcheck finds a branch or an address that
# depends on a secret, or a result is wrong, and when it does not find the leaks planted in the
# controls (table rows read at the secret index; a read at an address made from a tweaked key; hex
# digits read from a table at the byte's index; the
# variable-time inversion of a secret). The checker and its control run over each field the
# multiplications may use: FieldElement, and the 4x64 field where the processor has it (forced, since
# memcheck's cpuid hides ADX).
#
#   bash ctcheck/run.sh [build-dir]      (default: build/ctcheck)
#
# A build dir that holds no build yet is configured here; one already configured (CI passes its release
# build, which has the checker) is used as it is, the checker's targets built there. The checker's code
# is optimized as Release whatever the build type (ctcheck/CMakeLists.txt).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/ctcheck}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARKEL_BUILD_CTCHECK=ON -DTARKEL_BUILD_TESTS=OFF \
    -DTARKEL_WARNINGS_AS_ERRORS=ON
fi
if ! grep -qx 'TARKEL_BUILD_CTCHECK:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "$build is configured without the checker (TARKEL_BUILD_CTCHECK)" >&2
  exit 1
fi
cmake --build "$build" --target tarkel_ctcheck tarkel_ctcheck_control tarkel_field_4x64_ctcheck -j "$(nproc)"

# A status of memcheck's own, so that neither the checkers' 1 (a wrong result) nor a crash passes for a
# report.
leak_status=99

# expect_report <log> <what was planted> <memcheck's words for it> <the checker's last line> <command...>:
# runs a control under memcheck, which must report errors of that kind, with every result right.
expect_report() {
  local log=$1 planted=$2 words=$3 correct=$4 rc=0 errors
  shift 4
  valgrind --error-exitcode=$leak_status "$@" >"$log" 2>&1 || rc=$?
  errors=$(sed -n 's/^==[0-9]*== ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -n 1)
  if [ "$rc" -ne "$leak_status" ] || [ "${errors:-0}" -eq 0 ] || ! grep -qE "$words" "$log" ||
    ! grep -qx "$correct" "$log"; then
    cat "$log"
    echo "FAIL: memcheck did not report $planted (exit $rc, ${errors:-no} errors), or the control went wrong"
    exit 1
  fi
  grep "ERROR SUMMARY" "$log"
}

# check_engines <log name> <field> <value of TARKEL_CTCHECK_FIELD_4X64>: the checker and its control with
# the multiplications over that field.
check_engines() {
  local field=$2
  export TARKEL_CTCHECK_FIELD_4X64=$3
  echo "engines over $field"
  valgrind --error-exitcode=1 --track-origins=yes "$build/tarkel_ctcheck" | tee "$build/ctcheck-$1.log"
  echo "control run over $field: the table read at the secret index must be reported"
  expect_report "$build/control-$1.log" "the planted leak over $field" \
    "Use of uninitialised value|Conditional jump or move depends on uninitialised value" \
    "all keys, signatures and shared secrets correct" "$build/tarkel_ctcheck_control"
  if ! grep -qx "engines over $field" "$build/ctcheck-$1.log" ||
    ! grep -qx "engines over $field" "$build/control-$1.log"; then
    echo "FAIL: the checker or its control did not run the engines over $field"
    exit 1
  fi
  # The secret tweaks have a planted leak of their own, at an address made from the tweaked key.
  if ! grep -q "tweak.cpp" "$build/control-$1.log"; then
    cat "$build/control-$1.log"
    echo "FAIL: memcheck did not report the leak planted in the secret tweaks of the control over $field"
    exit 1
  fi
  # And hex has one too, its digits read from a table at the byte's index.
  if ! grep -q "hex.cpp" "$build/control-$1.log"; then
    cat "$build/control-$1.log"
    echo "FAIL: memcheck did not report the leak planted in hex of the control over $field"
    exit 1
  fi
  echo "control run over $field caught, the secret tweaks' and hex's leaks among the reports"
  unset TARKEL_CTCHECK_FIELD_4X64
}

check_engines portable FieldElement 0
if grep -qw bmi2 /proc/cpuinfo && grep -qw adx /proc/cpuinfo; then
  check_engines 4x64 "the 4x64 field" 1
else
  echo "the processor lacks BMI2 or ADX: no run over the 4x64 field"
fi

echo "4x64 field: every constant-time operation on secret operands, then the control"
valgrind --error-exitcode=1 "$build/tarkel_field_4x64_ctcheck"
expect_report "$build/field_4x64_control.log" "the variable-time inversion of the 4x64 control" \
  "Conditional jump or move depends on uninitialised value" "all results correct" \
  "$build/tarkel_field_4x64_ctcheck" --control
echo "4x64 control run caught"
