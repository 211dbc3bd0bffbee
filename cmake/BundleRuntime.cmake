# Lays out <dist>/runtime: the wizard's module, the Qt plugins that the program loads by name,
# and every library that setup.exe, UnzDll.dll, the module and those plugins load, found from the
# binaries' own dependencies, less those that the user's desktop has (DesktopLibraries.cmake).
#   cmake -DDIST=<dist folder> -DPLUGINS=<type/file,...> -DWIZARD=<module> -DPATCHELF=<patchelf>
#         -DSTAMP=<file> -P BundleRuntime.cmake
#
#   runtime/lib/<soname>                 each library under the name that its users ask for,
#                                        with the run path $ORIGIN
#   runtime/lib/libqzrwizard.so          the wizard, which setup.exe loads to show it; run path
#                                        $ORIGIN
#   runtime/plugins/<type>/<plugin>.so   run path $ORIGIN/../../lib
#
# setup.exe and UnzDll.dll carry the run path $ORIGIN/runtime/lib from the link, and the program
# adds runtime/plugins to Qt's plugin folders, so a copy of the three files with runtime/ beside
# them runs wherever it is put.
include(${CMAKE_CURRENT_LIST_DIR}/DesktopLibraries.cmake)

set(runtime ${DIST}/runtime)
set(staging ${DIST}/runtime.new)
# A previous runtime/ would answer the program's run path; the dependencies are found from the
# machine's own libraries instead, and the new folder takes its place at the end.
file(REMOVE_RECURSE ${runtime} ${staging})
file(MAKE_DIRECTORY ${staging}/lib)

function(set_run_path file path)
  execute_process(COMMAND ${PATCHELF} --set-rpath ${path} ${file} RESULT_VARIABLE failed
                  ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "patchelf cannot set the run path of ${file}: ${why}")
  endif()
endfunction()

set(plugins "")
string(REPLACE "," ";" plugin_list "${PLUGINS}")
foreach(plugin IN LISTS plugin_list)
  get_filename_component(type_dir ${plugin} DIRECTORY)
  get_filename_component(type ${type_dir} NAME)
  get_filename_component(name ${plugin} NAME)
  file(MAKE_DIRECTORY ${staging}/plugins/${type})
  file(COPY_FILE ${plugin} ${staging}/plugins/${type}/${name})
  list(APPEND plugins ${staging}/plugins/${type}/${name})
endforeach()

get_filename_component(wizard_name ${WIZARD} NAME)
file(COPY_FILE ${WIZARD} ${staging}/lib/${wizard_name})
set(wizard ${staging}/lib/${wizard_name})

set(desktop_names "")
foreach(name IN LISTS QZR_DESKTOP_LIBRARIES)
  string(REPLACE "." "\\." name "${name}")
  string(REPLACE "+" "\\+" name "${name}")
  list(APPEND desktop_names "^${name}$")
endforeach()

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM linux+elf)
file(GET_RUNTIME_DEPENDENCIES
     EXECUTABLES ${DIST}/setup.exe
     MODULES ${DIST}/UnzDll.dll ${wizard} ${plugins}
     RESOLVED_DEPENDENCIES_VAR resolved
     UNRESOLVED_DEPENDENCIES_VAR unresolved
     CONFLICTING_DEPENDENCIES_PREFIX conflicting
     PRE_EXCLUDE_REGEXES ${desktop_names})
if(unresolved)
  message(FATAL_ERROR "No library on this machine answers: ${unresolved}")
endif()

# /lib and /usr/lib are one folder on a merged system, so a name can resolve twice to one file.
foreach(name IN LISTS conflicting_FILENAMES)
  set(real "")
  foreach(path IN LISTS conflicting_${name})
    file(REAL_PATH ${path} one)
    list(APPEND real ${one})
  endforeach()
  list(REMOVE_DUPLICATES real)
  list(LENGTH real count)
  if(count GREATER 1)
    message(FATAL_ERROR "${name} resolves to different files: ${real}")
  endif()
  list(GET conflicting_${name} 0 first)
  list(APPEND resolved ${first})
endforeach()

foreach(path IN LISTS resolved)
  get_filename_component(name ${path} NAME)
  file(REAL_PATH ${path} real)
  file(COPY_FILE ${real} ${staging}/lib/${name})
  set_run_path(${staging}/lib/${name} "$ORIGIN")
endforeach()
foreach(plugin IN LISTS plugins)
  set_run_path(${plugin} "$ORIGIN/../../lib")
endforeach()
set_run_path(${wizard} "$ORIGIN")

file(RENAME ${staging} ${runtime})
file(TOUCH ${STAMP})
