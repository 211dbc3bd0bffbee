// A whole buffer written to a file descriptor, through short and interrupted writes. Header
// only, so that the archive library and UnzDll.dll each build it into their own binary.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace fileio {

inline bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace fileio
