# The program and the extraction library go to users without their debugging information, which
# is twenty times the code and would travel into every installation folder. It stays in the build
# folder, in debug/<file>.debug, which gdb reads with "symbol-file" or "add-symbol-file"; the
# shipped file names it through a debug link. Sanitized builds keep it in place for their reports.
function(qzr_split_debug target)
  if(QZR_SANITIZE OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  # A Windows binary's COFF symbol table is no part of what Windows loads, and half the file:
  # the debug file keeps the names.
  set(strip --strip-debug)
  if(WIN32)
    set(strip --strip-all)
  endif()
  set(debug_dir ${PROJECT_BINARY_DIR}/debug)
  set(debug_file ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} ${strip} --add-gnu-debuglink=${debug_file}
            $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
