#!/usr/bin/env bash
# setup.exe /? started in a terminal, as from a console: Wine gives the program a console on a
# pseudo-terminal (script), and what the program writes there must be the help that it writes
# into a pipe, with exit code 0. Wine's console draws the text with escape sequences and cursor
# moves in place of blanks, so the two are compared without either.
#   console_help.sh SETUP_EXE   (WINEPREFIX set, as CTest sets it)
set -euo pipefail
setup=$1
wine=$(dirname "$0")/wine.sh

redirected=$(bash "$wine" run "$setup" '/?' </dev/null)
screen=$(script -qec "bash '$wine' run '$setup' '/?'; echo \"exit code \$?\"" /dev/null </dev/null)

printable() { sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d ' \t\r\n'; }
expected=$(printf '%s' "$redirected" | printable)
[[ -n $expected ]] || { echo "no help in the pipe" >&2; exit 1; }
shown=$(printf '%s' "$screen" | printable)
if [[ $shown != "${expected}exitcode0" ]]; then
  printf 'The console showed:\n%s\n\nThe pipe had:\n%s\n' "$screen" "$redirected" >&2
  exit 1
fi
echo "setup.exe /? shows its help in the console and exits with 0"
