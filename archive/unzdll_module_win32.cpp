// UnzDll.dll loaded as the DLL that it is on Windows: LoadLibraryExW with the full path, its
// own imports looked for only beside it and in the system folder, so that no other folder on
// the search path can slip a DLL in.
#include <windows.h>

#include "archive/unzdll_module.h"

namespace zip {

namespace {

// The library versions whose request layout this component speaks.
bool IsKnownVersion(int version) {
  return version == UNZDLL_VERSION;
}

// An exported function as the type that the interface gives it.
template <class Function>
Function Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

UnzDllModule::UnzDllModule(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(file, ec);
  HMODULE module =
      ec ? nullptr
         : LoadLibraryExW(full.c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  handle_ = module;
  if (!module) {
    status_ = Status::NotLoadable;
    return;
  }
  auto version = Entry<GetUnzDllVersionFn>(module, "GetUnzDllVersion");
  exec_ = Entry<UnzDllExecFn>(module, "UnzDllExec");
  if (!version || !exec_) {
    status_ = Status::NoEntryPoints;
    return;
  }
  version_ = version();
  status_ = IsKnownVersion(version_) ? Status::Loaded : Status::UnknownVersion;
}

UnzDllModule::~UnzDllModule() {
  if (handle_) {
    FreeLibrary(static_cast<HMODULE>(handle_));
  }
}

}  // namespace zip
