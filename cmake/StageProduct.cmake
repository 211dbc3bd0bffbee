# Lays out the product that the archive is made from:
#   cmake -DFROM=<product folder> -DTO=<staging folder> -DSTANDINS=<name=file,...>
#         -DSTAMP=<file> -P StageProduct.cmake
# Every regular file of the product folder is copied; a stand-in is copied under its name only
# where the product folder holds no file of that name, so a vendor's real files always win.
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
file(GLOB files LIST_DIRECTORIES false ${FROM}/*)
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  file(COPY_FILE ${file} ${TO}/${name})
endforeach()
string(REPLACE "," ";" standins "${STANDINS}")
foreach(pair IN LISTS standins)
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${pair}" ${at} -1 built)
  if(NOT EXISTS ${FROM}/${name})
    file(COPY_FILE ${built} ${TO}/${name})
  endif()
endforeach()
file(TOUCH ${STAMP})
