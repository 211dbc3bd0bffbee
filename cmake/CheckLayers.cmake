# Names every include against the arrows before anything compiles, in words: a header of a
# folder above the includer's own, however the include spells it ("wizard/form.h",
# <wizard/form.h>, "../wizard/form.h", "engine/../wizard/form.h"), a Qt Widgets header below the
# front ends, any Qt header in the pages (the Win32 wizard builds them without Qt), or the test
# side in the program. The compiler refuses the same includes (cmake/Layers.cmake); this says
# why. The arrows: product <- platform <- protect, archive, desktop <- engine <- pages <- wizard;
# engine <- cli; wizard, cli <- setup; the builder (tools) reads the product's facts and
# the two primitives it shares with the program, the test kit the folders it makes inputs for.
# Run as a script: cmake -DSOURCE_DIR=... -P CheckLayers.cmake
set(allowed_product product)
set(allowed_platform product platform)
set(allowed_protect product platform protect)
set(allowed_archive product platform archive)
set(allowed_desktop product platform desktop)
set(allowed_engine product platform protect archive desktop engine)
set(allowed_cli product platform protect archive desktop engine cli)
set(allowed_pages product platform protect archive desktop engine pages)
set(allowed_wizard product platform protect archive desktop engine pages wizard)
set(allowed_setup product platform protect archive desktop engine pages cli wizard setup)
set(allowed_tools product platform protect tools)
set(allowed_kit product platform protect kit)
set(below_front_ends product platform protect archive desktop engine pages)
# Every folder of the tree: the test side (the test kit, tests, benchmarks, fuzzers) and the
# builder are never below a folder of the program, so none of those may include them.
set(project_folders product platform protect archive desktop engine pages cli wizard setup tools
                    kit tests bench fuzz)
set(widget_headers "QtWidgets|QWidget|QApplication|QLabel|QPushButton|QProgressBar|QMessageBox|QFrame|QLineEdit|QPlainTextEdit|QRadioButton|QFileDialog|QDialog|QLayout|QBoxLayout|QGroupBox")

set(faults "")
foreach(folder product platform protect archive desktop engine pages cli wizard setup tools kit)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  # The product folder's stand-in programs are Windows programs of their own.
  list(FILTER sources EXCLUDE REGEX "/product/standins/")
  foreach(source ${sources})
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    get_filename_component(own_dir "${relative}" DIRECTORY)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
        continue()
      endif()
      set(bracket "${CMAKE_MATCH_1}")
      set(named "${CMAKE_MATCH_2}")
      # A quoted name is looked for beside the includer first; either form then on the
      # include path. Both readings are checked, so no spelling gets past.
      set(readings "")
      if(bracket STREQUAL "\"")
        list(APPEND readings "${own_dir}/${named}")
      endif()
      list(APPEND readings "${named}")
      foreach(reading ${readings})
        cmake_path(NORMAL_PATH reading)
        string(REGEX MATCH "^[^/]+" target_folder "${reading}")
        if(target_folder STREQUAL "..")
          string(APPEND faults "${source}: an include that climbs out of its folder, which the "
                               "build does not find; name it from the source root: ${line}\n")
          break()
        endif()
        list(FIND project_folders "${target_folder}" known)
        list(FIND allowed_${folder} "${target_folder}" permitted)
        if(known GREATER -1 AND permitted EQUAL -1)
          string(APPEND faults
                 "${source}: ${folder}/ may not include ${target_folder}/: ${line}\n")
          break()
        endif()
      endforeach()
      list(FIND below_front_ends "${folder}" below)
      if(below GREATER -1 AND line MATCHES "<(${widget_headers})[>/]")
        string(APPEND faults "${source}: no Qt Widgets below the front ends: ${line}\n")
      elseif(folder STREQUAL "pages" AND line MATCHES "[<\"](Qt[A-Za-z]*/)?Q[A-Za-z]*(\\.h)?[>\"]")
        string(APPEND faults "${source}: no Qt in the pages, which the Win32 wizard shows: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  # Each on a line of its own, unwrapped, so that the file and the include read whole.
  message(NOTICE "Includes against the layers:\n${faults}")
  message(FATAL_ERROR "The includes above go against the layers (cmake/CheckLayers.cmake).")
endif()
