// One setup program at a time on Windows itself: a named mutex in the global namespace, so that
// two users of one machine, each in a session of their own, do not install at once. The mutex
// is made without being owned: that it exists is the lock, and it goes with the last handle,
// however the process that held it ended.
#include <string>

#include "platform/instance.h"
#include "product/product.h"

#include "platform/host_errno_win32.h"
#include "platform/system_api_win32.h"

namespace win {

struct InstanceLock::Hold {
  HANDLE mutex = nullptr;
  ~Hold() { ::CloseHandle(mutex); }
};

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

InstanceLock::Result InstanceLock::TryAcquire() {
  if (Held()) {
    return Result::Held;
  }
  const std::string name = std::string("Global\\") + product::Name + " setup";
  const std::wstring wide(name.begin(), name.end());
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wide.c_str());
  if (!mutex) {
    detail::FailWithLastError();
    return Result::Failed;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return Result::Busy;
  }
  hold_ = std::make_unique<Hold>();
  hold_->mutex = mutex;
  return Result::Held;
}

}  // namespace win
