#include "archive/unzdll_module.h"

#include <dlfcn.h>

namespace zip {

// The library versions whose request layout this component speaks.
static bool IsKnownVersion(int version) {
  return version == UNZDLL_VERSION;
}

UnzDllModule::UnzDllModule(const std::filesystem::path& file) {
  // RTLD_LOCAL keeps the module's own libzip and helpers from resolving anybody else's symbols;
  // RTLD_NOW makes a module with missing dependencies fail here, not halfway through a request.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    status_ = Status::NotLoadable;
    return;
  }
  auto version = reinterpret_cast<GetUnzDllVersionFn>(dlsym(handle_, "GetUnzDllVersion"));
  exec_ = reinterpret_cast<UnzDllExecFn>(dlsym(handle_, "UnzDllExec"));
  if (!version || !exec_) {
    status_ = Status::NoEntryPoints;
    return;
  }
  version_ = version();
  status_ = IsKnownVersion(version_) ? Status::Loaded : Status::UnknownVersion;
}

UnzDllModule::~UnzDllModule() {
  if (handle_) {
    dlclose(handle_);
  }
}

}  // namespace zip
