# Seeds for fuzz_member_names: a request pattern, a line feed, a stored member name.
# cmake -DOUT=<folder> -P names.cmake
set(cases
  "readme.cry|readme.cry"
  "README.CRY|readme.cry"
  "*.cry|qzr2_hlp.cry"
  "q?r2*.cry|sub\\qzr2t.cry"
  "*|manual/qzr2.hlp"
  "*.cry|../../outside.cry"
  "readme.cry|C:\\windows\\readme.cry"
  "*|folder/"
  "a*b*c|axxbyyc"
  "*|Müller €.txt")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 pattern)
  list(GET parts 1 name)
  math(EXPR index "${index} + 1")
  file(WRITE "${OUT}/names-${index}" "${pattern}\n${name}")
endforeach()
