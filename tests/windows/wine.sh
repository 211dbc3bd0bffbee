#!/usr/bin/env bash
# Runs the Windows build's test programs under Wine, in the prefix that WINEPREFIX names (a
# folder of the build's own, never the user's ~/.wine):
#   wine.sh boot             makes the prefix once (wineboot), and waits for Wine to settle
#   wine.sh run PROGRAM ...  runs one program (CTest's emulator: one Wine start a suite)
#   wine.sh stop             waits for the prefix's wine server to end, and ends it after a
#                            minute if a process of the prefix lingers
# Wine says nothing of its own (WINEDEBUG=-all) and installs neither Mono nor Gecko, which no
# test program needs.
set -euo pipefail
: "${WINEPREFIX:?wine.sh needs WINEPREFIX}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

case "${1:-}" in
  boot)
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      mkdir -p "$WINEPREFIX"
      wineboot --init
    fi
    wineserver -w
    ;;
  run)
    shift
    exec wine "$@"
    ;;
  stop)
    timeout 60 wineserver -w || wineserver -k
    ;;
  *)
    echo "usage: wine.sh boot | run PROGRAM [ARGUMENT...] | stop" >&2
    exit 2
    ;;
esac
