#!/usr/bin/env bash
# The Linux program and the Windows program install the same distribution into two copies of one
# booted prefix, each the way its users start it: the installed files hold the same bytes
# (the programs, the extraction library, the archive and the record of placed files are each
# build's own), the six shortcuts the same bytes but for the attributes, dates and size of what
# they lead to, which are the file system's and the build's, and the Uninstall key the same
# values but the size, which counts the Linux program's runtime/. After each installed copy's removal the two prefixes are the
# same again.
#   differential.sh LINUX_DIST WINDOWS_DIST BOOTED_PREFIX WORK_FOLDER
set -euo pipefail
linux_dist=$1 windows_dist=$2 booted=$3 work=$4
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Linux program's menu entries go to a desktop of the test's own.
export XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config

fail() {
  echo "differential.sh: $*" >&2
  exit 1
}

[[ -x $linux_dist/setup.exe ]] || {
  echo "differential.sh: no Linux program in $linux_dist (the host build made only its tools)"
  exit 77
}
rm -rf "$work"
mkdir -p "$work"
cp -a "$booted" "$work/linux"
cp -a "$work/linux" "$work/windows"
folder='C:\Apps\Halvenor'
installed=drive_c/Apps/Halvenor
group="drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Halvenor Player II"

run() {
  local prefix=$1
  shift
  WINEPREFIX=$prefix "$@" || fail "$* in $prefix exited with $?"
  WINEPREFIX=$prefix wineserver -w
}
uninstall_key() {
  WINEPREFIX=$1 wine reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvenor Player II' 2>/dev/null |
    tr -d '\r' | sed 's/\(EstimatedSize *REG_DWORD\).*/\1/' | sort
}
# What a prefix holds that the two programs may change, with each file's size and bytes' digest.
tree() {
  (cd "$1/drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o \
    -path './users/*/AppData/Local/Temp' -prune -o -path './ProgramData/Halvenor Player II Setup' \
    -prune -o -print | sort | while read -r entry; do
      if [[ -f $entry && ! -L $entry ]]; then
        echo "$entry $(md5sum <"$entry" | cut -c1-32)"
      else
        echo "$entry"
      fi
    done)
}

run "$work/linux" "$linux_dist/setup.exe" /VERYSILENT "/DIR=$folder"
run "$work/windows" wine "$windows_dist/setup.exe" /VERYSILENT "/DIR=$folder"

own='^(setup\.exe|UnzDll\.dll|qzrinst\.ilb|qzrinst\.lst|runtime)$'
linux_files=$(ls -A "$work/linux/$installed" | grep -Ev "$own")
windows_files=$(ls -A "$work/windows/$installed" | grep -Ev "$own")
[[ $linux_files == "$windows_files" ]] ||
  fail "the installed folders differ: $(diff <(echo "$linux_files") <(echo "$windows_files"))"
[[ $(echo "$linux_files" | wc -l) -ge 10 ]] || fail "too few files installed: $linux_files"
for name in $linux_files; do
  cmp -s "$work/linux/$installed/$name" "$work/windows/$installed/$name" ||
    fail "$name differs between the two installations"
done

links=$(ls -A "$work/linux/$group")
[[ $links == "$(ls -A "$work/windows/$group")" && $(echo "$links" | wc -l) -eq 6 ]] ||
  fail "the program groups differ: $links"
while read -r name; do
  # A link's header carries its target's attributes, creation, access and write times and size
  # (bytes 25 to 56): Windows, and Wine, give a new file the archive bit, the prefix none; and
  # the Setup link leads to each build's own program.
  differing=$({ cmp -l "$work/linux/$group/$name" "$work/windows/$group/$name" || true; } |
    awk '$1 < 25 || $1 > 56' | wc -l)
  [[ $differing -eq 0 ]] || fail "$name differs beyond its target's facts ($differing bytes)"
done <<<"$links"

linux_key=$(uninstall_key "$work/linux")
[[ -n $linux_key && $linux_key == "$(uninstall_key "$work/windows")" ]] ||
  fail "the Uninstall keys differ: $(diff <(echo "$linux_key") <(uninstall_key "$work/windows"))"

run "$work/linux" "$work/linux/$installed/setup.exe" /UNINSTALL /VERYSILENT
run "$work/windows" wine "$folder\\setup.exe" /UNINSTALL /VERYSILENT
# The running copy that Windows keeps until it starts again, as docs/journal.md tells.
find "$work/windows/$installed" -maxdepth 1 -name '.qzr~*.old' -delete 2>/dev/null || true
rmdir "$work/windows/$installed" 2>/dev/null || true
diff <(tree "$work/linux") <(tree "$work/windows") >"$work/removed.diff" ||
  fail "the prefixes differ after the removals: $(cat "$work/removed.diff")"
for side in linux windows; do
  ! WINEPREFIX=$work/$side wine reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvenor Player II' >/dev/null 2>&1 ||
    fail "the $side removal left its Uninstall key"
done
echo "differential.sh: the same installation and the same removal"
