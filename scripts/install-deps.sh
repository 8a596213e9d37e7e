#!/usr/bin/env bash
# Installs every Debian package the build, the tests (the fuzz targets: clang, libFuzzer and
# the symbolizer for sanitizer reports; the locale sources that the number and date tests
# compile a German locale from; xclip, through which the desktop tests read the clipboard;
# x11-utils, whose xwininfo tells them how the X server stacks the windows; tesseract, which
# reads back what another process shows on the screen; Node's http2 module and openssl for the
# HTTP/2 test server and its certificate; curl, the reference the HTTP conformance test
# compares the session with; Cantarell, a desktop font whose own digits differ in width, for
# the views that set theirs in equal widths; PostgreSQL's server and libpq, for the shared
# document store, which is built on libpq and tested against a throw-away server the tests start
# themselves, as scripts/shared-store.sh does; PgBouncer, the connection pooler in transaction
# mode that the tests also put in front of that server; libfaketime, preloaded to step the wall
# clock of that server or of a copy of the store while it runs) and the desktop runner need.
# Idempotent: when everything is present it only runs dpkg-query and exits.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtquick-templates
  qml6-module-qtqml-workerscript qml6-module-qttest
  qcoro-qt6-dev
  libsqlite3-dev sqlite3 zlib1g-dev
  postgresql libpq-dev pgbouncer libfaketime
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libmd4c-dev
  libicu-dev locales
  clang libclang-rt-14-dev llvm
  fonts-material-design-icons-iconfont fonts-cantarell
  dbus dbus-x11 xvfb xdotool xclip x11-utils dunst trayer
  nodejs openssl curl
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils imagemagick
  tesseract-ocr tesseract-ocr-eng
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if (( ${#missing[@]} == 0 )); then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
