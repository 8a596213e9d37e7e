#!/usr/bin/env bash
# Installs what is missing, builds and starts WexloBar against the local stand-in for the
# hosted status feed and maker API (tools/standin), which serves on 127.0.0.1 only.
# Set WEXLOBAR_PROXY_BASE / WEXLOBAR_API_BASE yourself to use other servers instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${WEXLOBAR_BUILD_DIR:-$here/build}"
port="${WEXLOBAR_STANDIN_PORT:-8787}"

"$here/scripts/install-deps.sh"
"$here/scripts/configure.sh" "$build"
cmake --build "$build" -j"$(nproc)" --target wexlobar wexlobar-standin

if [[ -z "${WEXLOBAR_PROXY_BASE:-}" ]]; then
  "$build/tools/wexlobar-standin" --port "$port" &
  standin=$!
  trap 'kill "$standin" 2>/dev/null || true' EXIT
  export WEXLOBAR_PROXY_BASE="http://127.0.0.1:$port"
  export WEXLOBAR_API_BASE="${WEXLOBAR_API_BASE:-http://127.0.0.1:$port}"
  # The stand-in accepts any client key; a real one is never needed for it.
  export WEXLOBAR_API_KEY="${WEXLOBAR_API_KEY:-local-stand-in}"
  sleep 0.5
fi

"$build/WexloBar/wexlobar" "$@"
