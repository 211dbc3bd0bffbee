// The COM apartment and the few interfaces the program speaks: IUnknown, IShellLinkA and
// IPersistFile, created by CoCreateInstance from their published identifiers.
//
// As on Windows, CoInitialize is counted per thread: the first call answers S_OK, a nested
// one S_FALSE, and each successful call needs its CoUninitialize. Unlike Windows there is no
// registry and no marshalling: the only class is the in-process shell link.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace win {

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
  bool operator==(const GUID&) const = default;
};
using CLSID = GUID;
using IID = GUID;

// {00021401-0000-0000-C000-000000000046}
constexpr CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {000214EE-0000-0000-C000-000000000046}
constexpr IID IID_IShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000010B-0000-0000-C000-000000000046}
constexpr IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  // Objects go away through Release, never through delete on an interface.
  ~IUnknown() = default;
};

class IShellLinkA : public IUnknown {
 public:
  virtual HRESULT SetPath(const char* file) = 0;
  virtual HRESULT SetDescription(const char* name) = 0;
  virtual HRESULT SetArguments(const char* args) = 0;
  virtual HRESULT SetIconLocation(const char* iconPath, int icon) = 0;
  virtual HRESULT SetWorkingDirectory(const char* dir) = 0;

 protected:
  ~IShellLinkA() = default;
};

class IPersistFile : public IUnknown {
 public:
  // fileName is a terminated UTF-16 string; remember is the BOOL of the Windows call.
  virtual HRESULT Save(const char16_t* fileName, bool remember) = 0;
  virtual HRESULT SaveCompleted(const char16_t* fileName) = 0;

 protected:
  ~IPersistFile() = default;
};

// The reserved pointer must be null, as on Windows.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// CO_E_NOTINITIALIZED on a thread without COM; REGDB_E_CLASSNOTREG for an unknown class.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                         void** object);

// For tests: while an object lives, CoInitialize on any thread fails with the given result
// and counts nothing, as when the COM library cannot start.
class ScopedCoInitializeFailure {
 public:
  explicit ScopedCoInitializeFailure(HRESULT result = E_OUTOFMEMORY);
  ~ScopedCoInitializeFailure();
  ScopedCoInitializeFailure(const ScopedCoInitializeFailure&) = delete;
  ScopedCoInitializeFailure& operator=(const ScopedCoInitializeFailure&) = delete;

 private:
  HRESULT previous_;
};

// Releases an interface when it goes out of scope.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* operator->() const { return p_; }
  Interface* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For the out-parameter of CoCreateInstance and QueryInterface.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  void Reset() {
    if (p_) {
      p_->Release();
      p_ = nullptr;
    }
  }

 private:
  Interface* p_ = nullptr;
};

}  // namespace win
