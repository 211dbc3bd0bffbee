#include "platform/com.h"

#include <atomic>

#include "platform/shelllink.h"

namespace win {

namespace {

// How many successful CoInitialize calls of this thread are not yet balanced.
thread_local unsigned apartmentUses = 0;
std::atomic<HRESULT> forcedInitializeResult{S_OK};

}  // namespace

HRESULT CoInitialize(void* reserved) {
  if (reserved) {
    return E_INVALIDARG;
  }
  const HRESULT forced = forcedInitializeResult.load();
  if (FAILED(forced)) {
    return forced;
  }
  return apartmentUses++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // An unbalanced call is ignored, as Windows ignores it on a thread without COM.
  if (apartmentUses > 0) {
    --apartmentUses;
  }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                         void** object) {
  if (!object) {
    return E_POINTER;
  }
  *object = nullptr;
  if (apartmentUses == 0) {
    return CO_E_NOTINITIALIZED;
  }
  if (!(context & CLSCTX_INPROC_SERVER) || !(clsid == CLSID_ShellLink)) {
    return REGDB_E_CLASSNOTREG;
  }
  if (outer) {
    return CLASS_E_NOAGGREGATION;
  }
  return CreateShellLink(iid, object);
}

ScopedCoInitializeFailure::ScopedCoInitializeFailure(HRESULT result)
    : previous_(forcedInitializeResult.exchange(result)) {}

ScopedCoInitializeFailure::~ScopedCoInitializeFailure() {
  forcedInitializeResult.store(previous_);
}

}  // namespace win
