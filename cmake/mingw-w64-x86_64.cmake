# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers, their posix-threads
# variant: std::thread and std::mutex work there (the win32 variant lacks them). Every binary
# is linked statically against libgcc, libstdc++ and winpthread, so that it imports only
# Windows' own DLLs and runs on a bare Windows as it is.
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QZR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QZR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QZR_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QZR_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QZR_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the cross compiler's own root and from the folders of the
# dependencies built for MinGW (scripts/windows-deps.sh), given as QZR_WINDOWS_DEPS, each a root
# of its own; programs that run during the build are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${QZR_MINGW_TRIPLET} ${QZR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take libwinpthread.a rather than its import library, besides the
# static libgcc and libstdc++.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()
