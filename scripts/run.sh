#!/usr/bin/env bash
# Installs what is missing, builds and starts WexloBar.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${WEXLOBAR_BUILD_DIR:-$here/build}"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target wexlobar

exec "$build/WexloBar/wexlobar" "$@"
