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

  // False when another setup program holds the prefix in use; otherwise true, and this object
  // holds it until it goes (a prefix that cannot be opened cannot be shared, and is not held).
  bool TryAcquire();
  bool Held() const { return static_cast<bool>(folder_); }

 private:
  FileHandle folder_;
};

}  // namespace win
