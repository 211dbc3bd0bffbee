#!/usr/bin/env bash
# Builds the Windows distribution folder dist-windows/ with Debian's MinGW-w64 cross compilers:
# today UnzDll.dll (a real DLL that imports only Windows' own DLLs) and qzrinst.ilb (the same
# install archive as dist/'s), and the suites that run under Wine (ctest --test-dir
# build-windows). Steps, each timed:
#   1. the Debian packages that it needs (scripts/setup.sh);
#   2. the libraries built for MinGW from Debian's sources, once per machine
#      (scripts/windows-deps.sh, cached outside the clone);
#   3. the build machine's own tools that the build runs (the product builder, the S-box
#      generator) from a Linux build folder: QZR_HOST_BUILD when set, else build-windows/host,
#      configured for those alone;
#   4. the cross build in build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh

say() { echo "build-windows.sh: $*"; }
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

start=$SECONDS
deps=$(bash scripts/windows-deps.sh | paste -sd ';')
say "the dependencies: $((SECONDS - start)) s"

start=$SECONDS
host=${QZR_HOST_BUILD:-build-windows/host}
[[ $host == /* ]] || host=$root/$host
if [[ ! -f $host/CMakeCache.txt ]]; then
  cmake -S . -B "$host" -G Ninja -DQZR_WERROR=ON -DQZR_BUILD_TESTS=OFF "${launcher[@]}"
fi
cmake --build "$host" --target mkdist des_sbox_circuits qzr_product_files
say "the build machine's tools in $host: $((SECONDS - start)) s"

start=$SECONDS
cmake -S . -B build-windows -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DQZR_WERROR=ON -DQZR_HOST_BUILD="$host" -DQZR_WINDOWS_DEPS="$deps" \
  -DQZR_DIST_DIR="$root/dist-windows" "${launcher[@]}"
cmake --build build-windows
say "the cross build: $((SECONDS - start)) s"

say "dist-windows/:"
for file in dist-windows/*; do
  say "  $(file -b "$file" | cut -d , -f 1): $file"
done
