#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for a bounded time, or replays each once over
# its committed corpus.
#
#   bash fuzz/run.sh [SECONDS]     fuzz each target for SECONDS (default 60)
#   bash fuzz/run.sh --replay      run each target once on every file of its committed corpus, no fuzzing
#
# The build goes to $TARKEL_FUZZ_BUILD_DIR (default build/fuzz), configured here when it holds no build
# yet; a build already configured there (CI's clang build, which has the fuzz targets) is used as it is.
# Each fuzzing target starts from its committed seeds in fuzz/corpus/<target> and keeps what it learns in
# the build dir, so the committed corpus is never written. A crash, sanitizer report, leak or timeout
# leaves its input in fuzz/findings/<target>/ and makes the script exit non-zero.
set -euo pipefail

replay=false
seconds=60
case "${1:-}" in
  --replay) replay=true ;;
  "") ;;
  *) seconds=$1 ;;
esac
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds per target | --replay]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARKEL_FUZZ_BUILD_DIR:-$root/build/fuzz}"
clangxx="$(command -v clang++-14 || command -v clang++)"

if [ ! -f "$build/CMakeCache.txt" ]; then
  # The configure step lists the targets it builds and says which it leaves out (a peer not found).
  configured=$(cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clangxx" \
    -DTARKEL_BUILD_FUZZERS=ON -DTARKEL_BUILD_TESTS=OFF -DTARKEL_WARNINGS_AS_ERRORS=ON 2>&1) || {
    echo "$configured" >&2
    exit 1
  }
  grep 'not built' <<<"$configured" || true
fi
if [ ! -f "$build/fuzz_targets.txt" ]; then
  echo "$build has no fuzz targets: it is not a clang build with TARKEL_BUILD_FUZZERS=ON" >&2
  exit 1
fi
mapfile -t targets <"$build/fuzz_targets.txt"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
summary=()
for target in "${targets[@]}"; do
  findings="$root/fuzz/findings/$target"
  log="$build/$target.log"
  mkdir -p "$findings"
  start=$(date +%s)
  rc=0
  if $replay; then
    # Files named one by one are each run once, as they are; an empty corpus would replay nothing.
    mapfile -t inputs < <(find "$root/fuzz/corpus/$target" -type f | sort)
    if ((${#inputs[@]} == 0)); then
      echo "$target: no committed corpus in fuzz/corpus/$target" >&2
      status=1
      continue
    fi
    "$build/$target" -timeout=10 -artifact_prefix="$findings/" "${inputs[@]}" >"$log" 2>&1 || rc=$?
    ran=$(grep -c '^Executed ' "$log" || true)
    line="$target: $ran of ${#inputs[@]} inputs replayed in $(($(date +%s) - start)) s"
    if [ "$rc" -eq 0 ] && [ "$ran" -ne "${#inputs[@]}" ]; then rc=1; fi
  else
    work="$build/corpus/$target"
    mkdir -p "$work"
    "$build/$target" "$work" "$root/fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
    # libFuzzer's own account when it finishes ("Done <runs> runs in <s> second(s)"), else the wall clock.
    seconds_run=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    line="$target: ${seconds_run:-$(($(date +%s) - start))} s, ${execs:-unknown} executions"
  fi
  if [ "$rc" -ne 0 ]; then
    status=1
    if $replay; then
      line="$line, FAILED (exit $rc) on $(sed -n 's/^Running: //p' "$log" | tail -n 1); log $log"
    else
      line="$line, FAILED (exit $rc); log $log, inputs in $findings/"
    fi
    echo "---- $target ----" >&2
    grep -E -A25 'ERROR: |property violated|runtime error|deadly signal|Test unit written' "$log" >&2 || tail -n 40 "$log" >&2
  fi
  summary+=("$line")
done

printf '%s\n' "${summary[@]}"
exit "$status"
