#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test on a private session bus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${WEXLOBAR_BUILD_DIR:-$here/build}"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

cd "$build"
# Tests talk to real D-Bus peers; each run gets its own bus.
exec dbus-run-session -- ctest --output-on-failure -j"$(nproc)" --timeout 300
