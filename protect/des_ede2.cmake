# The decipherer's sources (des_ede2.h) in `dir` (the protect folder, or its view), added to
# `target`. On x86-64 its vector variants are built too, each file alone compiled for its
# instruction set, and the processor is asked at run time which one it runs; elsewhere only the
# portable variant is built.
function(qzr_des_sources target dir)
  set(sources ${dir}/des_ede2.cpp ${dir}/des_ede2_portable.cpp)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND sources ${dir}/des_ede2_x86.cpp ${dir}/des_ede2_avx2.cpp
         ${dir}/des_ede2_avx512.cpp)
    set_source_files_properties(${dir}/des_ede2_avx2.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS -mavx2)
    set_source_files_properties(${dir}/des_ede2_avx512.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS -mavx512f)
  else()
    list(APPEND sources ${dir}/des_ede2_other.cpp)
  endif()
  target_sources(${target} PRIVATE ${sources})
  add_dependencies(${target} qzr_des_sboxes)
endfunction()
