#!/usr/bin/env bash
# Installs what is missing, builds and starts WexloBar against the local stand-in for the
# hosted status feed and maker API (tools/standin), which serves on 127.0.0.1 only.
# Set WEXLOBAR_PROXY_BASE / WEXLOBAR_API_BASE yourself to use other servers instead.
#
# A restart or a move relaunches WexloBar, and the first copy ends: the script stays, with the
# stand-in, until the last copy it started (or that copy's relaunch) has quit. It follows them
# by a lifeline: the write end of a pipe that WexloBar inherits (WEXLOBAR_LIFELINE_FD) and hands
# on to its relaunch, and to nothing else; the script reads the other end until every copy has
# closed it. The copies stay in the script's process group, so Ctrl+C stops them all.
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
  # The script ends once the stand-in has, its port closed.
  trap 'kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true' EXIT
  export WEXLOBAR_PROXY_BASE="http://127.0.0.1:$port"
  export WEXLOBAR_API_BASE="${WEXLOBAR_API_BASE:-http://127.0.0.1:$port}"
  # The stand-in accepts any client key; a real one is never needed for it.
  export WEXLOBAR_API_KEY="${WEXLOBAR_API_KEY:-local-stand-in}"
  sleep 0.5
fi

# The lifeline, opened after the stand-in started so that it does not hold it. A FIFO in a
# private folder, removed once both ends are open; opening it read-write first lets the two
# one-way opens go through without waiting for each other.
fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/wexlobar-run.XXXXXX")
mkfifo -m 600 "$fifo_dir/lifeline"
exec {lifeline_both}<>"$fifo_dir/lifeline"
exec {lifeline_out}>"$fifo_dir/lifeline" {lifeline_in}<"$fifo_dir/lifeline"
exec {lifeline_both}<&-
rm -rf "$fifo_dir"

# The first copy in the foreground, as a terminal's Ctrl+C expects. Its subshell's own error
# output is dropped: it would report "Killed" after a restart.
exec {console}>&2
status=0
(
  exec {lifeline_in}<&-
  WEXLOBAR_LIFELINE_FD=$lifeline_out "$build/WexloBar/wexlobar" "$@" 2>&"$console" {console}>&-
) 2>/dev/null || status=$?
exec {lifeline_out}>&-
# End of file once no copy holds the lifeline any more.
cat <&"$lifeline_in" >/dev/null
exec {lifeline_in}<&-
# A restart ends the first copy with signal 9; that is no failure of the run.
(( status == 128 + 9 )) && status=0
exit "$status"
