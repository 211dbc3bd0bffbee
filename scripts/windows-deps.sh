#!/usr/bin/env bash
# The libraries of the Windows build, built for MinGW-w64 (x86-64) from Debian's own sources:
# Crypto++, zlib, bzip2 and libzip from their source packages, at the versions that the Linux
# build has installed (libzip reads bzip2 members there too), and GoogleTest from the sources
# that the googletest package installs. Each is built once per machine, as static libraries,
# into a folder of its own outside the clone, named after the source package and its Debian
# version: $XDG_CACHE_HOME/qzr-windows/x86_64/<package>-<version>/ (QZR_WINDOWS_CACHE in place
# of $XDG_CACHE_HOME/qzr-windows). A folder is built again when its recipe below, the compiler
# or the toolchain file changes, or when a build was stopped before its end.
#
# Source packages are fetched with apt-get source through a source list and state of this
# script's own in the cache, so that the machine's apt configuration stays as it is; dpkg-source
# applies Debian's patches. Prints the folders, one a line; says what it does on stderr.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
cache=${QZR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qzr-windows}
deps=$cache/x86_64
apt_dir=$cache/apt
jobs=$(nproc)

say() { echo "windows-deps: $*" >&2; }

mkdir -p "$deps"
# Two clones building at once on one machine wait for each other.
exec 9>"$cache/lock"
flock 9

# "<source package> <version>" of an installed binary package.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1"
}

apt_private() {
  apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" \
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" -o Dir::State::Lists="$apt_dir/lists" \
    -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User="$(id -un)" "$@"
}

# The source lists are read once a run, and only when a package is to be built.
lists_read=0
# Unpacks the source package at exactly that version, patched, into the current folder.
fetch() {
  if ((!lists_read)); then
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
      "$apt_dir/sources.list.d"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main"
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main"
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main"
    } >"$apt_dir/sources.list"
    apt_private update -qq >&2
    lists_read=1
  fi
  apt_private source -qq --only-source "$1=$2" >&2
}

# Each build runs in an empty folder with the package, its version and the folder to install
# into as arguments, and the folders of the libraries it builds on after them.

build_zlib() {
  fetch "$1" "$2"
  cd zlib-*/
  CHOST=$triplet CC=$triplet-gcc-posix AR=$triplet-ar RANLIB=$triplet-ranlib CFLAGS=-O2 \
    ./configure --static --prefix="$3" >&2
  make -j"$jobs" libz.a >&2
  make install >&2
}

build_bzip2() {
  fetch "$1" "$2"
  cd bzip2-*/
  make -j"$jobs" CC=$triplet-gcc-posix AR=$triplet-ar RANLIB=$triplet-ranlib \
    CFLAGS="-Wall -O2 -D_FILE_OFFSET_BITS=64" libbz2.a >&2
  install -D -m 644 bzlib.h "$3/include/bzlib.h"
  install -D -m 644 libbz2.a "$3/lib/libbz2.a"
}

# Its AES through Windows' own CNG (bcrypt.dll) where the Linux build's uses OpenSSL; bzip2 as
# there; no LZMA, as there.
build_libzip() {
  fetch "$1" "$2"
  cmake -S libzip-*/ -B build -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$3" -DQZR_WINDOWS_DEPS="$4;$5" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_BZIP2=ON -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >&2
  cmake --build build -j "$jobs" >&2
  cmake --install build >&2
}

# Debian's patch names the library libcrypto++ and its headers' folder crypto++, as the Linux
# build includes them. Windows 10 is the target, as for everything of the build: Crypto++'s own
# default for MinGW is XP, and its headers choose between CryptoAPI and CNG by it.
build_cryptopp() {
  fetch "$1" "$2"
  cd libcrypto++-*/
  make -j"$jobs" CXX=$triplet-g++-posix AR=$triplet-ar RANLIB=$triplet-ranlib \
    CXXFLAGS="-DNDEBUG -O2 -D_WIN32_WINNT=0x0A00" PREFIX="$3" static libcrypto++.pc >&2
  make PREFIX="$3" install-lib >&2
}

# GoogleTest's own Windows threading rather than winpthread's.
build_googletest() {
  cmake -S /usr/src/googletest -B build -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$3" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=ON >&2
  cmake --build build -j "$jobs" >&2
  cmake --install build >&2
}

# The folder of one library, built first when it is missing or was built by another recipe.
ensure() {
  local build=$1 package=$2 version=$3
  shift 3
  local dir=$deps/$package-${version#*:}
  local recipe
  recipe=$({
    declare -f "$build"
    echo "$package $version"
    "$triplet-g++-posix" --version | head -n 1
    if declare -f "$build" | grep -q toolchain; then
      cat "$toolchain"
    fi
    printf '%s\n' "$@"
  } | sha256sum | cut -d ' ' -f 1)
  if [[ -f $dir/.recipe && $(<"$dir/.recipe") == "$recipe" ]]; then
    echo "$dir"
    return
  fi
  say "building $package $version for Windows into $dir"
  local start=$SECONDS work
  rm -rf "$dir"
  work=$(mktemp -d "$cache/work.XXXXXX")
  (
    cd "$work"
    "$build" "$package" "$version" "$dir" "$@"
  )
  rm -rf "$work"
  echo "$recipe" >"$dir/.recipe"
  say "$package $version: $((SECONDS - start)) s"
  echo "$dir"
}

# What a stopped run left behind.
rm -rf "$cache"/work.*

read -r package version < <(source_of zlib1g-dev)
zlib=$(ensure build_zlib "$package" "$version")
read -r package version < <(source_of libbz2-dev)
bzip2=$(ensure build_bzip2 "$package" "$version")
read -r package version < <(source_of libzip-dev)
libzip=$(ensure build_libzip "$package" "$version" "$zlib" "$bzip2")
read -r package version < <(source_of libcrypto++-dev)
cryptopp=$(ensure build_cryptopp "$package" "$version")
version=$(dpkg-query -W -f='${Version}' googletest)
googletest=$(ensure build_googletest googletest "$version")

printf '%s\n' "$zlib" "$bzip2" "$libzip" "$cryptopp" "$googletest"
