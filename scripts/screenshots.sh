#!/usr/bin/env bash
# Pictures of every page of the wizard as a screen shows it, for the README:
#   bash scripts/screenshots.sh [folder]          into docs/wizard/ unless another is named
#   bash scripts/screenshots.sh --compare A B D   which pixels differ between two such folders,
#                                                 marked in red in pictures written to D
# The wizard runs on a virtual screen of its own (Xvfb), in a prefix of its own in a temporary
# folder; nothing of the user's is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target wizard_screens
screens=build/tests/screens/wizard_screens

if [ "${1:-}" = "--compare" ]; then
  QT_QPA_PLATFORM=offscreen "$screens" compare "$2" "$3" "$4"
  exit
fi
folder=${1:-docs/wizard}

work=$(mktemp -d)
server=""
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
# As scripts/run.sh starts it: Xvfb writes its display number once it accepts connections.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" &
server=$!
number=""
read -r -t 30 number <"$work/display" || true
if [ -z "$number" ]; then
  echo "The virtual screen (Xvfb) did not start." >&2
  exit 1
fi
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$screens" shoot "$folder"
