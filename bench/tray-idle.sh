#!/usr/bin/env bash
# Idle cost of the tray icon, run by hand:
#   bench/tray-idle.sh [build dir] [seconds] [runs]
# For each tray protocol and each icon state (operational: 2.5 s breathing; major outage:
# 0.35 s; and the operational icon held still with WEXLOBAR_STILL_ICON as the baseline), runs
# the application on the desktop runner against a local status document and reports:
#   - the CPU of the application, of the tray host, and of the display and bus servers (Xvfb
#     and the session bus daemon, which carry every frame to the host), in % of one core;
#   - the icon as the tray drew it: the pixel that stands out most from the tray's background,
#     in the brightest and the dimmest of ten screenshots taken 0.1 s apart (the tint, and
#     whether it breathes);
#   - the resident memory before and after the popover's first opening, and the CPU of the
#     application over 20 s after that opening was closed again;
#   - the time from the process start to the icon in the tray (XEmbed: the icon window exists;
#     StatusNotifierItem: the item is registered with the watcher).
# Use a Release build on an otherwise idle machine; the figures of one run vary by a few
# hundredths of a percent.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${2:-60}
runs=${3:-1}

driver=$(mktemp "${TMPDIR:-/tmp}/wexlobar-bench.XXXXXX")
trap 'rm -f "$driver"' EXIT
cat >"$driver" <<'DRIVER'
#!/usr/bin/env bash
set -euo pipefail
state=$1 seconds=$2 app=$3
work=$(mktemp -d)
now=$(date -u +%Y-%m-%dT%H:%M:%SZ)
status=operational; [[ "$state" == major ]] && status=major_outage
mkdir -p "$work/v1"
printf '{"last_updated":"%s","services":[{"name":"GitHub","status":"%s","message":"","incidentURL":"","category":"Developer Tools"}]}' \
  "$now" "$status" >"$work/v1/status"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >"$work/http.log" 2>&1 &
server=$!
sleep 0.5
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export WEXLOBAR_PROXY_BASE=http://127.0.0.1:$port WEXLOBAR_API_BASE=http://127.0.0.1:$port WEXLOBAR_NO_MOVE_PROMPT=1
[[ "$state" == still ]] && export WEXLOBAR_STILL_ICON=1
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
host_pids() {
  if [[ "$WEXLOBAR_TRAY_PROTOCOL" == sni ]]; then
    pgrep -f 'gtk-sni-tray-standalone|status-notifier-watcher' | tr '\n' ' '
  else
    pgrep -x trayer | tr '\n' ' '
  fi
}
system_pids() {
  pgrep -n -x Xvfb
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus | awk '{print $2}'
}
sum_ticks() { local total=0; for p in "$@"; do total=$((total + $(ticks "$p"))); done; echo $total; }
shown() {
  if [[ "$WEXLOBAR_TRAY_PROTOCOL" == sni ]]; then
    # Qt registers the item under its unique bus name, so ask the watcher.
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
      string:RegisteredStatusNotifierItems 2>/dev/null | grep -q 'string "'
  else
    xdotool search --classname wexlobar >/dev/null 2>&1
  fi
}
# The icon sits at the right end of the bar on both hosts.
icon_pixel() {
  import -window root -crop 22x22+1257+2 +repage "$1" 2>/dev/null
  convert "$1" -depth 8 txt:- | python3 -c '
import re, sys
pixels = [tuple(int(v) for v in m.groups()) for m in
          (re.search(r"\((\d+),(\d+),(\d+)", line) for line in sys.stdin) if m]
bg = max(set(pixels), key=pixels.count)  # the tray behind the thin glyph
best = max(pixels, key=lambda p: sum(abs(a - b) for a, b in zip(p, bg)))
print("%d #%02x%02x%02x" % ((sum(abs(a - b) for a, b in zip(best, bg)),) + best))'
}
start=$(date +%s%N)
"$app" >"$work/app.log" 2>&1 &
pid=$!
for _ in $(seq 1000); do shown && break; sleep 0.01; done
shown_ms=$(( ($(date +%s%N) - start) / 1000000 ))
sleep 5
samples=()
for i in $(seq 10); do samples+=("$(icon_pixel "$work/icon-$i.png")"); sleep 0.1; done
brightest=$(printf '%s\n' "${samples[@]}" | sort -n | tail -1 | cut -d' ' -f2)
dimmest=$(printf '%s\n' "${samples[@]}" | sort -n | head -1 | cut -d' ' -f2)
hz=$(getconf CLK_TCK)
hosts=$(host_pids) systems=$(system_pids)
a0=$(ticks $pid) h0=$(sum_ticks $hosts) s0=$(sum_ticks $systems)
sleep "$seconds"
a1=$(ticks $pid) h1=$(sum_ticks $hosts) s1=$(sum_ticks $systems)
rss_closed=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
xdotool mousemove 1266 13 click 1; sleep 2
rss_opened=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
# Closed again: the popover's views stay, their endless animations must not run.
xdotool mousemove 1266 13 click 1; sleep 2
b0=$(ticks $pid); sleep 20; b1=$(ticks $pid)
refresh=$(grep -rho "Refresh OK: [0-9]* services, [0-9]* outages" "$work/data" | head -1 || true)
awk -v p="$WEXLOBAR_TRAY_PROTOCOL" -v s="$state" -v a=$((a1 - a0)) -v h=$((h1 - h0)) -v x=$((s1 - s0)) -v hz="$hz" -v t="$seconds" \
    -v rc="$rss_closed" -v ro="$rss_opened" -v b=$((b1 - b0)) -v ms="$shown_ms" -v hi="$brightest" -v lo="$dimmest" -v r="$refresh" \
  'BEGIN { printf "%-6s %-11s app %5.2f %%  host %5.2f %%  X+bus %5.2f %%  icon %s..%s  rss %3d -> %3d MiB  app after opening %5.2f %%  icon after %4d ms  (%s)\n", p, s, 100*a/hz/t, 100*h/hz/t, 100*x/hz/t, lo, hi, rc/1024, ro/1024, 100*b/hz/20, ms, r }'
kill $pid $server 2>/dev/null || true
sleep 0.5
rm -rf "$work"
DRIVER
chmod +x "$driver"

for run in $(seq "$runs"); do
  for tray in xembed sni; do
    for state in still operational major; do
      "$here/scripts/desktop-runner.sh" --tray=$tray -- "$driver" $state "$seconds" "$build/WexloBar/wexlobar" 2>/dev/null
    done
  done
done
