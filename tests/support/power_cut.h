// A power cut, as ext4 can play it: the file system is shut down without flushing its log, so
// that what it holds is what its disk held at that moment, and only an unmount and a new mount
// bring it back. What a process had written but the disk had not yet been told to keep is gone,
// as after a real cut. Inline, so that the faulty setup.exe builds it without the test support.
#pragma once

#include <fcntl.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace powercut {

// ext4's shutdown request and its flag for "the log is not flushed either", which Debian 12's
// kernel headers do not export (f2fs and xfs share the request's number).
inline constexpr unsigned long kShutDown = _IOR('X', 125, __u32);
inline constexpr __u32 kNoLogFlush = 2;

// Cuts the power of the ext4 file system mounted at `mountPoint`. False (errno set) when it is
// not possible: not root, or not an ext4 mount.
inline bool CutPower(const char* mountPoint) {
  const int fd = ::open(mountPoint, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  __u32 flags = kNoLogFlush;
  const bool cut = ::ioctl(fd, kShutDown, &flags) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return cut;
}

}  // namespace powercut
