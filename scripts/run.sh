#!/usr/bin/env bash
# Builds the distribution folder dist/ and starts the setup program from it.
# Without a display, the wizard runs on a virtual one that a VNC viewer on this machine can
# show: connect to 127.0.0.1:5900 (loopback only).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build --target setup

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:57
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" ${vnc_pid:-} 2>/dev/null || true' EXIT
  sleep 1
  x11vnc -display "$DISPLAY" -localhost -rfbport 5900 -forever -shared -quiet -bg -o /dev/null
  vnc_pid=$(pgrep -n x11vnc || true)
  echo "No display: the wizard is on a virtual screen. View it with a VNC viewer at 127.0.0.1:5900."
fi

./dist/setup.exe
