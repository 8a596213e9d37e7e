#!/usr/bin/env bash
# Installs what is missing, builds everything, checks the QML, runs every test on a private
# session bus, then the fuzz targets.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${WEXLOBAR_BUILD_DIR:-$here/build}"

"$here/scripts/install-deps.sh"
"$here/scripts/configure.sh" "$build"
cmake --build "$build" -j"$(nproc)"

# A build of an unchanged tree does nothing: no step may be out of date for ever.
again=$(cmake --build "$build" -j"$(nproc)")
if ! grep -q '^ninja: no work to do\.$' <<<"$again"; then
  echo "A second build of an unchanged tree still ran steps:" >&2
  echo "$again" >&2
  exit 1
fi

# Every QML module against the generated type information: an unknown property or an
# unqualified name fails.
cmake --build "$build" --target all_qmllint

# Tests talk to real D-Bus peers; each run gets its own bus.
(cd "$build" && dbus-run-session -- ctest --output-on-failure -j"$(nproc)" --timeout 300)

# The fuzz targets, built with clang in "$build/fuzz", each for a short fixed time.
exec "$here/scripts/fuzz.sh" "$build"
