# The Windows build: the tree cross-compiled with Debian's MinGW-w64 (cmake/mingw-w64-x86_64.cmake)
# over its dependencies built from Debian's sources (scripts/windows-deps.sh), as
# scripts/build-windows.sh configures it. It builds the distribution folder: setup.exe (the
# engine with the command line; the wizard is the Linux build's Qt module, and has no Windows
# counterpart yet), the extraction library UnzDll.dll and the archive, and the suites, which
# CTest runs under Wine. docs/windows.md tells the whole story.
#
# What runs during the build, the product builder and the S-box generator, is the build
# machine's: QZR_HOST_BUILD names a Linux build folder of this tree whose tools are used and
# whose product folder (stand-in programs included) the texts and the archive are made from.

# Windows 10 and 11 are the systems it is for (their API, Crypto++'s choice of CNG among them);
# windows.h's min and max macros would hide the standard library's; MinGW's runtime has POSIX's
# reentrant time functions (localtime_r) when asked.
add_compile_definitions(_WIN32_WINNT=0x0A00 NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

set(QZR_HOST_BUILD "" CACHE PATH
    "A Linux build folder of this tree whose mkdist and des_sbox_circuits the Windows build runs")
if(NOT EXISTS "${QZR_HOST_BUILD}/host-tools.cmake")
  message(FATAL_ERROR "The Windows build runs the tools of a Linux build: configure one and "
                      "build its targets mkdist, des_sbox_circuits and qzr_product_files, then "
                      "name it with -DQZR_HOST_BUILD (scripts/build-windows.sh does all of it)")
endif()
include(${QZR_HOST_BUILD}/host-tools.cmake)
set(QZR_PRODUCT_FILES ${QZR_HOST_BUILD}/product/files)
# The host build lays the product out; here it is only waited for by name.
add_custom_target(qzr_product_files)

# The dependencies, found through their pkg-config files in their own folders, each a static
# library target that names what it needs after it, so that the linker meets them in order:
# libzip what it was built on, and beneath its AES and its random numbers Windows' own CNG and
# CryptoAPI.
set(QZR_WINDOWS_DEPS "" CACHE STRING "The folders of the dependencies built for MinGW")
set(pkgconfig_dirs "")
foreach(dir IN LISTS QZR_WINDOWS_DEPS)
  list(APPEND pkgconfig_dirs ${dir}/lib/pkgconfig)
endforeach()
string(JOIN ":" pkgconfig_path ${pkgconfig_dirs})
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_path}")
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)
function(qzr_static_dependency target module)
  string(MAKE_C_IDENTIFIER ${target} found)
  pkg_check_modules(${found} REQUIRED ${module})
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${${found}_LINK_LIBRARIES}"
                        INTERFACE_INCLUDE_DIRECTORIES "${${found}_INCLUDE_DIRS}"
                        INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
find_library(QZR_BZIP2 bz2 REQUIRED)
find_path(QZR_BZIP2_INCLUDE bzlib.h REQUIRED)
add_library(qzr::bzip2 STATIC IMPORTED)
set_target_properties(qzr::bzip2 PROPERTIES IMPORTED_LOCATION ${QZR_BZIP2}
                      INTERFACE_INCLUDE_DIRECTORIES ${QZR_BZIP2_INCLUDE})
qzr_static_dependency(qzr::zlib zlib)
qzr_static_dependency(qzr::libzip libzip>=1.7 qzr::bzip2 qzr::zlib bcrypt advapi32)
qzr_static_dependency(qzr::cryptopp libcrypto++)

add_library(qzr_product INTERFACE)
qzr_layer(qzr_product product FLAT)

# The layer's face that the engine calls, on Windows' own calls: each file that needs the system
# has its _win32 twin (code page, paths and drives, files, search, folders, COM, one instance,
# the journal's steps on entries, the registry, the Recycle Bin, stop signals, helper programs,
# no XDG folders), and the rest is the same as on Linux (the path folding, the wildcards, the
# message boxes' gate, profiles and shell links over the host files, the journal, its records
# and the changes that it guards, registry files).
add_library(qzr_platform STATIC)
qzr_layer(qzr_platform platform)
qzr_view_files(platform_sources platform
  codepage.cpp codepage_tables.cpp path_folding.cpp paths.cpp prefix.cpp files.cpp wildcard.cpp
  search.cpp folders.cpp com.cpp instance.cpp msgbox.cpp message_box_win32.cpp step_log.cpp
  inifile.cpp shelllink.cpp host_file.cpp entry_state.cpp new_file_shared.cpp new_file_journal.cpp
  host_entries.cpp journal.cpp journal_records.cpp changes.cpp fault_seam.cpp registry_file.cpp
  wine_registry.cpp trash.cpp trash_shared.cpp stop_signals.cpp xdg_folders.cpp child_process.cpp
  child_process_shared.cpp)
target_sources(qzr_platform PRIVATE ${platform_sources})
target_link_libraries(qzr_platform PUBLIC qzr_product PRIVATE qzr::zlib shell32 ole32 uuid advapi32)

add_library(qzr_protect STATIC)
qzr_layer(qzr_protect protect)
target_link_libraries(qzr_protect PUBLIC qzr_platform qzr::cryptopp)
add_subdirectory(protect)

# The archive component, as on Linux: its loader of the extraction library and its event pump
# have their Windows twins (the thread's own messages in place of Qt's).
add_library(qzr_archive STATIC)
qzr_layer(qzr_archive archive)
qzr_view_files(archive_sources archive *.cpp unzdll/member_names.cpp)
target_sources(qzr_archive PRIVATE ${archive_sources})
target_link_libraries(qzr_archive PUBLIC qzr_platform PRIVATE qzr::libzip)

# The engine, the wizard's pages (no widgets: the native wizard is to show them) and the command
# line, from the same files as on Linux. The desktop's menu entries are Linux's: the engine's
# twin (menu_entries_win32.cpp) leaves them to the Start menu, and desktop/ stays out.
add_library(qzr_engine STATIC)
qzr_layer(qzr_engine engine)
target_link_libraries(qzr_engine PUBLIC qzr_platform qzr_protect qzr_archive)
add_subdirectory(engine)
add_library(qzr_pages STATIC)
qzr_layer(qzr_pages pages)
target_link_libraries(qzr_pages PUBLIC qzr_engine)
add_subdirectory(pages)
add_library(qzr_cli STATIC)
qzr_layer(qzr_cli cli)
target_link_libraries(qzr_cli PUBLIC qzr_engine)
add_subdirectory(cli)

# setup.exe: a program of the GUI subsystem whose entry point takes Windows' own command line
# (main_win32.cpp); SetupMain's twin runs the command line as on Linux. Linked statically, it
# imports only Windows' own DLLs.
add_library(qzr_setup STATIC)
qzr_layer(qzr_setup setup)
qzr_view_files(setup_sources setup setup_main.cpp)
target_sources(qzr_setup PRIVATE ${setup_sources})
target_link_libraries(qzr_setup PUBLIC qzr_cli qzr_pages)
qzr_view_files(main_source setup main.cpp)
add_executable(setup WIN32 ${main_source})
target_link_libraries(setup PRIVATE qzr_setup shell32)
target_link_options(setup PRIVATE -municode)
set_target_properties(setup PROPERTIES OUTPUT_NAME "setup" SUFFIX ".exe"
                                       RUNTIME_OUTPUT_DIRECTORY "${QZR_DIST_DIR}")

# UnzDll.dll: the same sources as the Linux module, each system's primitives in their twins
# (cmake/Layers.cmake). It exports its two entry points alone (unzdll_api.h) and imports only
# Windows' own DLLs.
add_library(UnzDll MODULE)
set_target_properties(UnzDll PROPERTIES PREFIX "" OUTPUT_NAME "UnzDll" SUFFIX ".dll"
                                        LIBRARY_OUTPUT_DIRECTORY "${QZR_DIST_DIR}")
qzr_view_files(unzdll_sources archive unzdll/*.cpp)
qzr_view_files(new_file platform host_file.cpp new_file_shared.cpp)
target_sources(UnzDll PRIVATE ${unzdll_sources} ${new_file})
target_include_directories(UnzDll PRIVATE ${QZR_LAYER_VIEWS}/archive ${QZR_LAYER_VIEWS}/platform)
target_link_libraries(UnzDll PRIVATE qzr::libzip qzr::zlib qzr::bzip2 bcrypt)
add_dependencies(UnzDll qzr_layers)
include(cmake/SplitDebug.cmake)
qzr_split_debug(UnzDll)
qzr_split_debug(setup)

# The install archive, made by the host's builder from the same product as the Linux build's.
option(QZR_TRADITIONAL_ZIP "Encrypt qzrinst.ilb with traditional PKWARE encryption" OFF)
set(encryption "")
if(QZR_TRADITIONAL_ZIP)
  set(encryption "--traditional")
endif()
add_custom_command(
  OUTPUT ${QZR_DIST_DIR}/qzrinst.ilb
  COMMAND mkdist archive --product ${QZR_PRODUCT_FILES} --out ${QZR_DIST_DIR}/qzrinst.ilb
          ${encryption}
  DEPENDS ${QZR_PRODUCT_FILES}.stamp
  COMMENT "Building the install archive qzrinst.ilb from ${QZR_PRODUCT_FILES}"
  VERBATIM)
add_custom_target(qzr_dist ALL DEPENDS ${QZR_DIST_DIR}/qzrinst.ilb UnzDll setup)

if(QZR_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
