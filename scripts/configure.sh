#!/usr/bin/env bash
# Configures the build folder ($1) with Ninja. A folder configured earlier with another
# generator loses its cache first, so an old checkout's build folder keeps working.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
