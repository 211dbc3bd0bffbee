/*
 * POSIX host: paths are the interface's bytes unchanged, and the archive is read by pread at
 * explicit offsets on a close-on-exec duplicate descriptor.
 */
#include "archive/unzdll/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace unzdll {

std::filesystem::path HostPath(std::string_view text) {
  return std::filesystem::path(text);
}

std::string PathText(const std::filesystem::path& path) {
  return path.string();
}

win::FileHandle ReopenForReading(const win::FileHandle& file) {
  return win::FileHandle(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
}

std::optional<std::uint64_t> FileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    // A duplicate shares its file position with the original, and pread moves no position, so
    // these reads leave the original's reads undisturbed.
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A return of 0 means the file ended before size bytes came.
    if (n <= 0) {
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace unzdll
