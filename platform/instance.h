// One setup program at a time in a prefix, as a named mutex in the prefix's one wineserver
// gives it to Windows programs. The lock is the kernel's, held on the prefix's folder: it goes
// with the process however that ends, so a killed run leaves none behind, and two paths to the
// same prefix (a link among them) meet the same lock.
#pragma once

#include "platform/host_file.h"

namespace win {

class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result {
    Held,    // this object holds the prefix until it goes
    Busy,    // another setup program holds it
    Failed,  // the prefix could not be locked (errno says why): no job may run in it
  };
  Result TryAcquire();
  bool Held() const { return static_cast<bool>(folder_); }

 private:
  FileHandle folder_;
};

}  // namespace win
