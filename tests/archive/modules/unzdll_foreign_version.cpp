// A library with the right entry points but a version the component does not know. Its request
// writes a marker file, so a test can tell if the component ever called it.
#include <cstdio>
#include <string>

#include "archive/unzdll/unzdll_api.h"

extern "C" {

int GetUnzDllVersion(void) {
  return 999;
}

int UnzDllExec(const UnzExecRequest* request) {
  std::string marker = std::string(request->baseDir) + "/foreign-called";
  if (FILE* file = std::fopen(marker.c_str(), "w")) {
    std::fclose(file);
  }
  return 1;
}
}
