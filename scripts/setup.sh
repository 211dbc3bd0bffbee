#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the setup program needs,
# when it is missing. Safe to run again: installed packages are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxcb1-dev
  libcrypto++-dev libzip-dev
  # The extraction library deciphers WinZip AES members with OpenSSL and expands them with zlib
  # or libbz2.
  libssl-dev zlib1g-dev libbz2-dev
  googletest libgtest-dev
  # The benchmarks' peers: OpenSSL's DES-EDE3 in the process, NSIS under Wine, and perf.
  nsis linux-perf
  zip unzip p7zip-full liblnk-utils
  desktop-file-utils libglib2.0-bin
  xvfb x11vnc xauth
  # The fuzzers and the sanitizers build with clang; CI checks the format and runs clang-tidy.
  clang libclang-rt-14-dev clang-format clang-tidy
  # The product's stand-in programs are Windows programs; the tests run them under Wine.
  gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  # The Windows build (scripts/build-windows.sh) cross-compiles C++ with MinGW-w64's posix-threads
  # compilers, and its dependencies from Debian's source packages, which dpkg-dev unpacks.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev
  wine wine64
  # The distribution's runtime/ gets its run paths from patchelf; its tests read the binaries
  # with binutils, make a Debian root with only a desktop's libraries with debootstrap, find
  # the wizard's window with xwininfo, and run the Ansible playbooks.
  patchelf binutils debootstrap x11-utils ansible-core
  # The power cuts make an ext4 disk image and mount it through a loop device.
  e2fsprogs mount
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
