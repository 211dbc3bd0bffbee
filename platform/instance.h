// One setup program at a time. In a prefix, as a named mutex in the prefix's one wineserver
// gives it to Windows programs: the lock is the kernel's, held on the prefix's folder, so that
// two paths to the same prefix (a link among them) meet the same lock (instance.cpp). On Windows
// itself, a named mutex of the whole machine (instance_win32.cpp). Either goes with the process
// however that ends, so a killed run leaves none behind.
#pragma once

#include <memory>

namespace win {

class InstanceLock {
 public:
  InstanceLock();
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result {
    Held,    // this object holds the lock until it goes
    Busy,    // another setup program holds it
    Failed,  // the lock could not be taken (errno says why): no job may run
  };
  Result TryAcquire();
  bool Held() const { return static_cast<bool>(hold_); }

 private:
  struct Hold;  // the system's object that holds the lock
  std::unique_ptr<Hold> hold_;
};

}  // namespace win
