#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/prefix.h"

namespace win {

bool InstanceLock::TryAcquire() {
  if (Held()) {
    return true;
  }
  FileHandle folder(::open(Prefix().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A prefix that cannot be opened cannot be shared either; the work reports what it cannot do.
  if (!folder) {
    return true;
  }
  if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    return false;
  }
  folder_ = std::move(folder);
  return true;
}

}  // namespace win
