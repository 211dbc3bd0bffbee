#!/usr/bin/env bash
# Builds the distribution folder dist/ and starts the setup program from it.
#   bash scripts/run.sh              the wizard from dist/ (Install)
#   bash scripts/run.sh --installed  the copy that an installation left in its folder (Uninstall)
# The product goes into the Wine prefix $WINEPREFIX, or ~/.wine.
# Without a display, the wizard runs on a virtual one that a VNC viewer on this machine can
# show: connect to 127.0.0.1:5900 (loopback only).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target setup

program=./dist/setup.exe
if [ "${1:-}" = "--installed" ]; then
  prefix=${WINEPREFIX:-$HOME/.wine}
  program="$prefix/drive_c/Program Files/Halvenor Player II/setup.exe"
  if [ ! -x "$program" ]; then
    echo "No installed copy at $program: install first, or start the one in your folder." >&2
    exit 1
  fi
fi

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:57
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; pkill -f "x11vnc -display $DISPLAY" || true' EXIT
  sleep 1
  x11vnc -display "$DISPLAY" -localhost -rfbport 5900 -forever -shared -quiet -bg -o /dev/null
  echo "No display: the wizard is on a virtual screen. View it with a VNC viewer at 127.0.0.1:5900."
fi

"$program"
