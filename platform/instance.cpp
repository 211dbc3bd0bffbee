/*
 * Takes the one-setup-at-a-time lock as an exclusive, non-blocking flock on a descriptor of the
 * prefix's folder; hold_ keeps that descriptor open for as long as the lock is held.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/host_file.h"
#include "platform/prefix.h"

namespace win {

struct InstanceLock::Hold {
  FileHandle folder;  // the prefix's folder, locked
};

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

InstanceLock::Result InstanceLock::TryAcquire() {
  if (Held()) {
    return Result::Held;
  }
  FileHandle folder(::open(Prefix().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    return Result::Failed;
  }
  // EINTR tries again; EWOULDBLOCK means another descriptor holds the lock, so Busy; any other
  // error is Failed.
  while (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return Result::Busy;
    }
    if (errno != EINTR) {
      return Result::Failed;
    }
  }
  hold_ = std::make_unique<Hold>(Hold{std::move(folder)});
  return Result::Held;
}

}  // namespace win
