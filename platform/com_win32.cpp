// The COM apartment on Windows itself: CoInitialize enters Windows' own single-threaded
// apartment (CoInitializeEx), whose answers are Windows' (S_OK, then S_FALSE when nested, or
// its failure), and CoUninitialize leaves it. The only class is still the in-process shell link
// of our own, so that a link file's bytes are the same on both systems.
#include <atomic>

#include "platform/com.h"
#include "platform/shelllink.h"

#include "platform/system_api_win32.h"

#include <objbase.h>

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
  const auto result = static_cast<HRESULT>(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (SUCCEEDED(result)) {
    ++apartmentUses;
  }
  return result;
}

void CoUninitialize() {
  // An unbalanced call is ignored, as Windows ignores it on a thread without COM.
  if (apartmentUses > 0) {
    --apartmentUses;
    ::CoUninitialize();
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
