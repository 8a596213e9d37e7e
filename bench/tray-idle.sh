#!/usr/bin/env bash
# Idle cost of the tray icon, run by hand:
#   bench/tray-idle.sh [build dir] [seconds]
# For each tray protocol and each icon state (operational: 2.5 s breathing; major outage:
# 0.35 s), runs the application on the desktop runner against a local status document and
# reports the CPU of the application and of the tray host over the window, the resident memory
# before and after the popover's first opening, and the time from start to the icon shown.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${2:-60}

driver=$(mktemp "${TMPDIR:-/tmp}/wexlobar-bench.XXXXXX")
trap 'rm -f "$driver"' EXIT
cat >"$driver" <<'DRIVER'
#!/usr/bin/env bash
set -euo pipefail
state=$1 seconds=$2 app=$3
work=$(mktemp -d)
now=$(date -u +%Y-%m-%dT%H:%M:%SZ)
status=operational; [[ "$state" == major ]] && status=major_outage
printf '{"last_updated":"%s","services":[{"name":"GitHub","status":"%s","message":"","incidentURL":"","category":"Developer Tools"}]}' \
  "$now" "$status" >"$work/status"
mkdir -p "$work/v1"; mv "$work/status" "$work/v1/status"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >"$work/http.log" 2>&1 &
server=$!
sleep 0.5
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export WEXLOBAR_PROXY_BASE=http://127.0.0.1:$port WEXLOBAR_API_BASE=http://127.0.0.1:$port WEXLOBAR_NO_MOVE_PROMPT=1
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
host_pids() { if [[ "$WEXLOBAR_TRAY_PROTOCOL" == sni ]]; then pgrep -f 'gtk-sni-tray-standalone|status-notifier-watcher' | tr '\n' ' '; else pgrep -x trayer | tr '\n' ' '; fi; }
shown() {
  if [[ "$WEXLOBAR_TRAY_PROTOCOL" == sni ]]; then
    local names
    names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.ListNames 2>/dev/null || true)
    [[ "$names" == *org.kde.StatusNotifierItem-* ]]
  else
    xdotool search --classname wexlobar >/dev/null 2>&1
  fi
}
start=$(date +%s%N)
"$app" >"$work/app.log" 2>&1 &
pid=$!
for _ in $(seq 1000); do shown && break; sleep 0.01; done
shown_ms=$(( ($(date +%s%N) - start) / 1000000 ))
sleep 5
hz=$(getconf CLK_TCK)
a0=$(ticks $pid); h0=0; for h in $(host_pids); do h0=$((h0 + $(ticks $h))); done
sleep "$seconds"
a1=$(ticks $pid); h1=0; for h in $(host_pids); do h1=$((h1 + $(ticks $h))); done
rss_closed=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
# Open the popover once (at the right end of the bar, where both hosts put the icon).
xdotool mousemove 1266 13 click 1; sleep 2
rss_opened=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
awk -v p="$WEXLOBAR_TRAY_PROTOCOL" -v s="$state" -v a=$((a1 - a0)) -v h=$((h1 - h0)) -v hz="$hz" -v t="$seconds" \
    -v rc="$rss_closed" -v ro="$rss_opened" -v ms="$shown_ms" \
  'BEGIN { printf "%-6s %-11s app %5.2f %%  host %5.2f %%  rss %d MiB -> %d MiB after opening  icon shown after %d ms\n", p, s, 100*a/hz/t, 100*h/hz/t, rc/1024, ro/1024, ms }'
kill $pid $server 2>/dev/null || true
sleep 0.5
rm -rf "$work"
DRIVER
chmod +x "$driver"

for tray in xembed sni; do
  for state in operational major; do
    "$here/scripts/desktop-runner.sh" --tray=$tray -- "$driver" $state "$seconds" "$build/WexloBar/wexlobar" 2>/dev/null
  done
done
