// POSIX's setenv and unsetenv, with which the suites choose a decipherer's variant or its
// threads, over the Windows C runtime's _putenv_s (an empty value removes a variable there). The
// build includes this before each source of a suite that runs on Windows.
#pragma once

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) {
    return 0;
  }
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
  return _putenv_s(name, "") == 0 ? 0 : -1;
}
