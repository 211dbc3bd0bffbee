# The arrows between the program's folders, kept by the compiler. Each folder is a library
# whose include path holds a view of that folder alone: <build>/layers/<folder>/<folder>/, a
# link to each of its files in folders of their own. A library sees its own view and, through
# what it links, the views of the folders below it, and its files are compiled through its view.
# So a header of a folder above is found neither on the include path ("wizard/form.h",
# <wizard/form.h>) nor beside the file that names it ("../wizard/form.h"), and an include
# against the arrows does not compile, however it is spelt. cmake/CheckLayers.cmake says the
# same in words before anything compiles.
set(QZR_LAYER_VIEWS ${PROJECT_BINARY_DIR}/layers)

# Lays out the view of `folder`: a link for each C and C++ file, sub-folders included unless
# FLAT follows, and none for a file that has gone. Run at configuration; a file added to the
# folder configures again.
function(qzr_folder_view folder)
  set(source ${PROJECT_SOURCE_DIR}/${folder})
  set(view ${QZR_LAYER_VIEWS}/${folder}/${folder})
  set(glob GLOB_RECURSE)
  if("FLAT" IN_LIST ARGN)
    set(glob GLOB)
  endif()
  file(${glob} files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${source}
       ${source}/*.h ${source}/*.cpp ${source}/*.c)
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${view} ${view}/*)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST files)
      file(REMOVE ${view}/${file})
    endif()
  endforeach()
  foreach(file IN LISTS files)
    set(link ${view}/${file})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} target)
      if(target STREQUAL "${source}/${file}")
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    get_filename_component(dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${source}/${file} ${link} SYMBOLIC)
  endforeach()
endfunction()

# The files of `folder` that match the patterns (relative to the folder), as they are seen
# through its view. A source file of a system's own primitives has a twin for Windows beside it,
# foo.cpp and foo_win32.cpp: the Windows build takes the twin in its place, and only it does.
function(qzr_view_files out folder)
  set(patterns "")
  foreach(pattern IN LISTS ARGN)
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/${pattern})
  endforeach()
  file(GLOB matched CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${PROJECT_SOURCE_DIR}/${folder} ${patterns})
  set(files "")
  foreach(file IN LISTS matched)
    string(REGEX REPLACE "\\.cpp$" "_win32.cpp" twin "${file}")
    if(file MATCHES "_win32\\.cpp$")
      if(WIN32)
        list(APPEND files ${file})
      endif()
    elseif(WIN32 AND EXISTS ${PROJECT_SOURCE_DIR}/${folder}/${twin})
      list(APPEND files ${twin})
    else()
      list(APPEND files ${file})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(TRANSFORM files PREPEND ${QZR_LAYER_VIEWS}/${folder}/${folder}/)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The folder's library `target` (made before): its view on its own include path and on that of
# every target that links it. FLAT leaves the folder's sub-folders out of the view.
function(qzr_layer target folder)
  qzr_folder_view(${folder} ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${QZR_LAYER_VIEWS}/${folder})
  else()
    target_include_directories(${target} PUBLIC ${QZR_LAYER_VIEWS}/${folder})
    # The check says in words what the compiler would refuse.
    add_dependencies(${target} qzr_layers)
  endif()
endfunction()
