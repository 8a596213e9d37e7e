#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in <build>/fuzz, and runs each for WEXLOBAR_FUZZ_SECONDS (default
# 20), all at once. A failing input is saved under <build>/fuzz/artifacts/<target>/ and named in
# the output; the run then fails.
#
#   scripts/fuzz.sh [build folder]     (default: $WEXLOBAR_BUILD_DIR, else ./build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${WEXLOBAR_BUILD_DIR:-$here/build}}/fuzz"
seconds="${WEXLOBAR_FUZZ_SECONDS:-20}"

if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$here/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DWEXLOBAR_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" -j"$(nproc)"

# Each target's run starts afresh from the corpus in the source tree.
rm -rf "$build/corpus" "$build/artifacts" "$build/logs"
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || status=$?
for log in "$build"/logs/*.log; do
  name=$(basename "$log" .log)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  echo "fuzz $name: ${executions:-?} executions"
done
exit "$status"
