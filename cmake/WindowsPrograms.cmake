# Small 64-bit Windows programs built from C with Debian's MinGW cross compiler: the product's
# stand-in programs and the test programs that run under Wine. They are not CMake targets of
# the host toolchain, so each is one custom command that compiles its resource script with
# windres and its sources with gcc.

find_program(QZR_MINGW_GCC x86_64-w64-mingw32-gcc)
find_program(QZR_MINGW_WINDRES x86_64-w64-mingw32-windres)
if(NOT QZR_MINGW_GCC OR NOT QZR_MINGW_WINDRES)
  message(FATAL_ERROR "The Windows programs need the MinGW cross compiler: install "
                      "gcc-mingw-w64-x86-64 and binutils-mingw-w64-x86-64 (scripts/setup.sh)")
endif()

# qzr_add_windows_program(<target> OUTPUT <file.exe> SOURCES <c files>...
#                         [RC <script.rc> RC_DEPENDS <files the script includes>...]
#                         [GUI] [LIBS <-lname>...])
# Builds <file.exe> and a custom target <target> for it. The resource script finds what it
# includes in its own folder and in the current binary folder, where generated icons go.
function(qzr_add_windows_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GUI" "OUTPUT;RC" "SOURCES;RC_DEPENDS;LIBS")
  set(flags -O2 -Wall -Wextra -std=c11 -s
            # The same sources give the same bytes, so the archive only changes when they do.
            -Wl,--no-insert-timestamp)
  if(QZR_WERROR)
    list(APPEND flags -Werror)
  endif()
  if(arg_GUI)
    list(APPEND flags -mwindows)
  else()
    list(APPEND flags -mconsole)
  endif()
  set(objects "")
  if(arg_RC)
    get_filename_component(rc_dir ${arg_RC} DIRECTORY)
    set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}.res.o)
    add_custom_command(
      OUTPUT ${res}
      COMMAND ${QZR_MINGW_WINDRES} --include-dir ${rc_dir}
              --include-dir ${CMAKE_CURRENT_BINARY_DIR} -i ${arg_RC} -o ${res}
      DEPENDS ${arg_RC} ${arg_RC_DEPENDS}
      COMMENT "Compiling the resources of ${target}"
      VERBATIM)
    list(APPEND objects ${res})
  endif()
  add_custom_command(
    OUTPUT ${arg_OUTPUT}
    COMMAND ${QZR_MINGW_GCC} ${flags} -o ${arg_OUTPUT} ${arg_SOURCES} ${objects} ${arg_LIBS}
    DEPENDS ${arg_SOURCES} ${objects}
    COMMENT "Building the Windows program ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${arg_OUTPUT})
endfunction()
