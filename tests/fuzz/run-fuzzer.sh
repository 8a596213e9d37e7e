#!/usr/bin/env bash
# Runs one fuzz target for a fixed time, as one test (ctest calls it):
#
#   run-fuzzer.sh <fuzzer> <starting corpus> <build folder> <seconds>
#
# The starting corpus in the source tree is only read; what libFuzzer adds goes to
# <build folder>/corpus/<target>. The whole log is in <build folder>/logs/<target>.log. An input
# that fails (a crash, a sanitizer report, a failed check, a time-out) is saved under
# <build folder>/artifacts/<target>/, its path is printed, and the test fails.
set -euo pipefail
fuzzer=$1
corpus=$2
work=$3
seconds=$4
name=$(basename "$fuzzer" _fuzzer)

mkdir -p "$work/corpus/$name" "$work/artifacts/$name" "$work/logs"
log="$work/logs/$name.log"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/$name/" "$work/corpus/$name" "$corpus" >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
if (( status != 0 )); then
  echo "fuzz $name: FAILED (exit status $status) after ${executions:-?} executions; log $log"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|.*runtime error)' "$log" | head -n 5 || true
  saved=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n1)
  if [[ -n "$saved" ]]; then
    echo "fuzz $name: the failing input is saved in $saved"
    echo "fuzz $name: run it again with: $fuzzer $saved"
  fi
  tail -n 40 "$log"
  exit 1
fi
echo "fuzz $name: ${executions:-?} executions in $seconds s, no failure"
