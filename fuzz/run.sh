#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   bash fuzz/run.sh [SECONDS]     (default 60 seconds per target)
#
# The build goes to $TARKEL_FUZZ_BUILD_DIR (default build/fuzz). Each target starts from its committed
# seeds in fuzz/corpus/<target> and keeps what it learns in the build dir, so the committed corpus is
# never written. A crash, sanitizer report, leak or timeout leaves its input in fuzz/findings/<target>/
# and makes the script exit non-zero.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARKEL_FUZZ_BUILD_DIR:-$root/build/fuzz}"
clangxx="$(command -v clang++-14 || command -v clang++)"

# The configure step lists the targets it builds and says which it leaves out (a peer not found).
configured=$(cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clangxx" \
  -DTARKEL_BUILD_FUZZERS=ON -DTARKEL_BUILD_TESTS=OFF -DTARKEL_WARNINGS_AS_ERRORS=ON 2>&1) || {
  echo "$configured" >&2
  exit 1
}
grep 'not built' <<<"$configured" || true
mapfile -t targets <"$build/fuzz_targets.txt"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

status=0
summary=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  findings="$root/fuzz/findings/$target"
  log="$build/$target.log"
  mkdir -p "$work" "$findings"
  start=$(date +%s)
  rc=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/$target" "$work" "$root/fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
  # libFuzzer's own account when it finishes ("Done <runs> runs in <s> second(s)"), else the wall clock.
  seconds_run=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  line="$target: ${seconds_run:-$(($(date +%s) - start))} s, ${execs:-unknown} executions"
  if [ "$rc" -ne 0 ]; then
    status=1
    line="$line, FAILED (exit $rc); log $log, inputs in $findings/"
    echo "---- $target ----" >&2
    grep -E -A25 'ERROR: |property violated|runtime error|deadly signal|Test unit written' "$log" >&2 || tail -n 40 "$log" >&2
  fi
  summary+=("$line")
done

printf '%s\n' "${summary[@]}"
exit "$status"
