// UnzDll.dll loaded for one extraction: the module and its two entry points, freed when the
// object goes.
#pragma once

#include <filesystem>
#include <string>

#include "archive/unzdll/unzdll_api.h"

namespace zip {

class UnzDllModule {
 public:
  enum class Status { Loaded, NotLoadable, NoEntryPoints, UnknownVersion };

  explicit UnzDllModule(const std::filesystem::path& file);
  ~UnzDllModule();
  UnzDllModule(const UnzDllModule&) = delete;
  UnzDllModule& operator=(const UnzDllModule&) = delete;

  Status status() const { return status_; }
  int version() const { return version_; }
  // Only when status() is Loaded.
  int Exec(const UnzExecRequest& request) const { return exec_(&request); }

 private:
  void* handle_ = nullptr;
  UnzDllExecFn exec_ = nullptr;
  int version_ = 0;
  Status status_ = Status::NotLoadable;
};

}  // namespace zip
