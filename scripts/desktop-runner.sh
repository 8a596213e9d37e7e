#!/usr/bin/env bash
# Runs a program on a private desktop: its own session bus, an Xvfb display, a tray host and
# a notification server (dunst). For end-to-end tests and for looking at the application.
#
#   scripts/desktop-runner.sh [options] [--] [program [args...]]
#
#   --tray=xembed|sni    tray protocol (default xembed):
#                          xembed  trayer, the X11 system-tray protocol; no StatusNotifierWatcher
#                                  is on the bus, so Qt uses XEmbed
#                          sni     status-notifier-watcher and gtk-sni-tray-standalone: the
#                                  StatusNotifierItem protocol over D-Bus, which Qt prefers
#                                  whenever a watcher is on the bus
#   --screen=WxHxD       Xvfb screen (default 1280x800x24)
#   --seconds=N          stop the program after N seconds (default: wait until it exits)
#   --screenshot=FILE    save a PNG of the whole screen just before the program is stopped
#                        (or just after it exits by itself)
#   --env-file=FILE      write DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR to FILE
#                        once the desktop is up, for other processes to join it
#
# The program defaults to the built application ($WEXLOBAR_BUILD_DIR, else ./build, then
# WexloBar/wexlobar). It runs in a process group of its own with DISPLAY,
# DBUS_SESSION_BUS_ADDRESS and a private XDG_RUNTIME_DIR set, QT_QPA_PLATFORM=xcb and the
# software scene graph; WEXLOBAR_TRAY_PROTOCOL tells it which tray it got. Every process the
# runner started is stopped when it exits. The exit status is the program's (0 when it was
# stopped after --seconds).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
tray=xembed
screen=1280x800x24
seconds=""
screenshot=""
env_file=""

while (( $# > 0 )); do
  case "$1" in
    --tray=*) tray=${1#--tray=} ;;
    --screen=*) screen=${1#--screen=} ;;
    --seconds=*) seconds=${1#--seconds=} ;;
    --screenshot=*) screenshot=${1#--screenshot=} ;;
    --env-file=*) env_file=${1#--env-file=} ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    -*) echo "desktop-runner: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done

case "$tray" in
  xembed|sni) ;;
  *) echo "desktop-runner: --tray must be xembed or sni" >&2; exit 2 ;;
esac
if [[ -n "$seconds" && ! "$seconds" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "desktop-runner: --seconds needs a number" >&2; exit 2
fi
if [[ ! "$screen" =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
  echo "desktop-runner: --screen needs WIDTHxHEIGHTxDEPTH" >&2; exit 2
fi

if (( $# == 0 )); then
  set -- "${WEXLOBAR_BUILD_DIR:-$here/build}/WexloBar/wexlobar"
fi

need() {
  command -v "$1" >/dev/null || { echo "desktop-runner: $1 is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
}
for tool in Xvfb dbus-daemon dbus-send dunst xdotool setsid; do need "$tool"; done
if [[ "$tray" == xembed ]]; then
  need trayer
else
  need status-notifier-watcher
  need gtk-sni-tray-standalone
fi
[[ -z "$screenshot" ]] || need import

work=$(mktemp -d "${TMPDIR:-/tmp}/wexlobar-desktop.XXXXXX")
chmod 700 "$work"
pids=()   # every process started, in order
groups=() # process groups started (the program's)

log() { echo "[desktop-runner] $*" >&2; }

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  local i pid n
  # Last started, first stopped: the program, the hosts, then the display and the bus.
  for (( i=${#groups[@]}-1; i>=0; i-- )); do kill -TERM -- "-${groups[i]}" 2>/dev/null || true; done
  for (( i=${#pids[@]}-1; i>=0; i-- )); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for (( i=${#pids[@]}-1; i>=0; i-- )); do
    pid=${pids[i]}
    n=0
    while kill -0 "$pid" 2>/dev/null && (( n < 30 )); do sleep 0.1; n=$((n + 1)); done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for (( i=${#groups[@]}-1; i>=0; i-- )); do kill -KILL -- "-${groups[i]}" 2>/dev/null || true; done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tries=$1 n=0
  shift
  until "$@" >/dev/null 2>&1; do
    n=$((n + 1))
    (( n < tries )) || return 1
    sleep 0.1
  done
}

bus_has_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# A private session bus.
bus_info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
pids+=("$(sed -n 2p <<<"$bus_info")")
export DBUS_SESSION_BUS_ADDRESS

# Xvfb on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=("$!")
wait_for 300 test -s "$work/display" || { log "Xvfb did not start"; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY
log "display $DISPLAY, bus $DBUS_SESSION_BUS_ADDRESS, tray $tray"

# The tray host.
if [[ "$tray" == xembed ]]; then
  trayer --edge top --align right --widthtype request --height 26 --expand false \
    --transparent false --tint 0x303030 --SetDockType true --SetPartialStrut true \
    >"$work/tray.log" 2>&1 &
  pids+=("$!")
  wait_for 100 xdotool search --class trayer \
    || { log "trayer did not start"; cat "$work/tray.log" >&2; exit 1; }
else
  status-notifier-watcher >"$work/watcher.log" 2>&1 &
  pids+=("$!")
  wait_for 100 bus_has_name org.kde.StatusNotifierWatcher \
    || { log "status-notifier-watcher did not register"; cat "$work/watcher.log" >&2; exit 1; }
  gtk-sni-tray-standalone --top --end --size 28 --color '#303030' >"$work/tray.log" 2>&1 &
  pids+=("$!")
  wait_for 100 xdotool search --name gtk-sni-tray \
    || { log "gtk-sni-tray-standalone did not start"; cat "$work/tray.log" >&2; exit 1; }
fi
export WEXLOBAR_TRAY_PROTOCOL="$tray"

# The notification server, with a configuration of its own.
printf '[global]\n    font = DejaVu Sans 9\n    origin = top-right\n    offset = 10x40\n' >"$work/dunstrc"
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=("$!")
wait_for 100 bus_has_name org.freedesktop.Notifications \
  || { log "dunst did not take the notification service"; cat "$work/dunst.log" >&2; exit 1; }

if [[ -n "$env_file" ]]; then
  {
    printf 'DISPLAY=%q\n' "$DISPLAY"
    printf 'DBUS_SESSION_BUS_ADDRESS=%q\n' "$DBUS_SESSION_BUS_ADDRESS"
    printf 'XDG_RUNTIME_DIR=%q\n' "$XDG_RUNTIME_DIR"
  } >"$env_file"
fi

take_screenshot() {
  [[ -n "$screenshot" ]] || return 0
  import -window root "$screenshot" && log "screenshot $screenshot"
}

# The program, in a process group of its own so that whatever it starts stops with it.
export QT_QPA_PLATFORM=xcb
export QT_QUICK_BACKEND=software
setsid "$@" &
program=$!
pids+=("$program")
groups+=("$program")

status=0
if [[ -n "$seconds" ]]; then
  tenths=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 10 }')
  n=0
  while kill -0 "$program" 2>/dev/null && (( n < tenths )); do sleep 0.1; n=$((n + 1)); done
  if kill -0 "$program" 2>/dev/null; then
    take_screenshot
    kill -TERM -- "-$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  else
    wait "$program" || status=$?
    take_screenshot
  fi
else
  wait "$program" || status=$?
  take_screenshot
fi
# A failure on the desktop may be the tray host's: what it said goes with the failure.
if (( status != 0 )); then
  for file in "$work/tray.log" "$work/watcher.log"; do
    if [[ -s "$file" ]]; then log "${file##*/}:"; cat "$file" >&2; fi
  done
fi
exit "$status"
