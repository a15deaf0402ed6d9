#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds tarkel_ctcheck and tarkel_field_4x64_ctcheck (Release, library copy with the valgrind hooks)
# and runs them under memcheck over key derivation, the secret-key check, signing, ECDH, key files, the
# constant-time inversions, the split and the 4x64 field. Fails when memcheck finds a branch or an
# address that depends on a secret, or a result is wrong, and when it does not find the leaks planted
# in the controls (table rows read at the secret index; the variable-time inversion of a secret).
#
#   bash ctcheck/run.sh [build-dir]      (default: build/ctcheck)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/ctcheck}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARKEL_BUILD_CTCHECK=ON -DTARKEL_BUILD_TESTS=OFF \
  -DTARKEL_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --target tarkel_ctcheck tarkel_ctcheck_control tarkel_field_4x64_ctcheck -j 4

valgrind --error-exitcode=1 --track-origins=yes "$build/tarkel_ctcheck"

echo "control run: the table read at the secret index must be reported"
# A status of memcheck's own, so that neither the checker's 1 (a wrong key) nor a crash passes for a
# report; and the report must count errors of the kind a secret index gives, with every key right.
leak_status=99
rc=0
valgrind --error-exitcode=$leak_status "$build/tarkel_ctcheck_control" > "$build/control.log" 2>&1 || rc=$?
errors=$(sed -n 's/^==[0-9]*== ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$build/control.log" | tail -n 1)
if [ "$rc" -ne "$leak_status" ] || [ "${errors:-0}" -eq 0 ] ||
  ! grep -qE "Use of uninitialised value|Conditional jump or move depends on uninitialised value" "$build/control.log" ||
  ! grep -qx "all keys, signatures and shared secrets correct" "$build/control.log"; then
  cat "$build/control.log"
  echo "FAIL: memcheck did not report the planted leak (exit $rc, ${errors:-no} errors), or the control went wrong"
  exit 1
fi
grep "ERROR SUMMARY" "$build/control.log"
echo "control run caught"

echo "4x64 field: every constant-time operation on secret operands, then the control"
valgrind --error-exitcode=1 "$build/tarkel_field_4x64_ctcheck"
rc=0
valgrind --error-exitcode=$leak_status "$build/tarkel_field_4x64_ctcheck" --control > "$build/field_4x64_control.log" 2>&1 || rc=$?
if [ "$rc" -ne "$leak_status" ] ||
  ! grep -q "Conditional jump or move depends on uninitialised value" "$build/field_4x64_control.log" ||
  ! grep -qx "all results correct" "$build/field_4x64_control.log"; then
  cat "$build/field_4x64_control.log"
  echo "FAIL: memcheck did not report the variable-time inversion of the 4x64 control (exit $rc)"
  exit 1
fi
grep "ERROR SUMMARY" "$build/field_4x64_control.log"
echo "4x64 control run caught"
