// The Recycle Bin, through the shell's own file operation (IFileOperation) with no interface
// shown. The bin names an item by the name it had and the folder it was in: the file that a
// job set aside lies under a name of the journal's beside its successor, which holds the
// original name. So a second name of the file (a hard link) is made under the original name in a
// folder of ours beside it, "<set-aside name>.bin", and that name is recycled: the bin shows the
// file as the user knew it, and restoring it puts it back in that folder, never over its
// successor. The set-aside name goes only once the shell has reported the item in the bin. Where
// the bin cannot take it (too large, a drive without a bin), the shell would delete it for
// good: its progress sink is told so before it happens, and aborts it; the set-aside name keeps
// the file either way, for the caller to keep as "<name>.bak". A killed run leaves at most the
// folder of ours, which the next attempt for the same file clears, or, with the file in the bin
// already, the set-aside name, which goes to the bin a second time.
#include "platform/trash.h"

#include <thread>

#include "platform/system_api_win32.h"

#include <shlobj.h>
#include <shobjidl.h>

namespace fs = std::filesystem;

namespace win {

namespace {

// What the shell reported of the one item it was given.
class Verdict : public IFileOperationProgressSink {
 public:
  bool Recycled() const { return recyclable_ && deleted_ && inBin_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack for the whole operation.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // A deletion that the bin cannot take is told without TSF_DELETE_RECYCLE_IF_POSSIBLE: it
  // never happens.
  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    recyclable_ = (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) != 0;
    return recyclable_ ? S_OK : HRESULT_FROM_WIN32(ERROR_CANCELLED);
  }
  // The item in the bin, or none when it was deleted for good.
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result,
                                           IShellItem* newlyCreated) override {
    deleted_ = SUCCEEDED(result);
    inBin_ = newlyCreated != nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  bool recyclable_ = false;
  bool deleted_ = false;
  bool inBin_ = false;
};

template <typename T>
class Com {
 public:
  ~Com() {
    if (p_) {
      p_->Release();
    }
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  void** Out() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// The shell's file operation wants an apartment of its own kind; the caller's thread may have
// another, so the operation runs on a thread of its own.
bool Recycle(const fs::path& item) {
  bool recycled = false;
  std::thread worker([&] {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
      return;
    }
    {
      Com<IFileOperation> operation;
      Com<IShellItem> shellItem;
      Verdict verdict;
      BOOL aborted = TRUE;
      recycled = SUCCEEDED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL,
                                            IID_IFileOperation, operation.Out())) &&
                 SUCCEEDED(operation->SetOperationFlags(
                     FOF_NO_UI | FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE)) &&
                 SUCCEEDED(SHCreateItemFromParsingName(item.c_str(), nullptr, IID_IShellItem,
                                                       shellItem.Out())) &&
                 SUCCEEDED(operation->DeleteItem(shellItem.get(), &verdict)) &&
                 SUCCEEDED(operation->PerformOperations()) &&
                 SUCCEEDED(operation->GetAnyOperationsAborted(&aborted)) && !aborted &&
                 verdict.Recycled() && GetFileAttributesW(item.c_str()) == INVALID_FILE_ATTRIBUTES;
    }
    CoUninitialize();
  });
  worker.join();
  return recycled;
}

struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileId&) const = default;
};

// The file itself, not what a link at the name leads to.
std::optional<FileId> IdOf(const fs::path& path) {
  const HANDLE handle = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known =
      GetFileInformationByHandle(handle, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  CloseHandle(handle);
  if (!known) {
    return std::nullopt;
  }
  return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

bool MoveToTrash(const fs::path& file, const fs::path& original, const std::string&,
                 const std::function<void(const fs::path&, int)>&) {
  const auto id = IdOf(file);
  if (!id || !original.has_filename()) {
    return false;
  }
  fs::path folder = file;
  folder += L".bin";
  const fs::path item = folder / original.filename();
  // What an attempt that was cut short left: a name of this same file, and nothing else.
  if (const auto there = IdOf(item)) {
    if (!(*there == *id) || !DeleteFileW(item.c_str())) {
      return false;
    }
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return false;
  }
  // A file system without hard links (FAT, on drives that have no bin either) keeps the file.
  if (!CreateHardLinkW(item.c_str(), file.c_str(), nullptr)) {
    RemoveDirectoryW(folder.c_str());
    return false;
  }
  if (!Recycle(item)) {
    DeleteFileW(item.c_str());
    RemoveDirectoryW(folder.c_str());
    return false;
  }
  RemoveDirectoryW(folder.c_str());
  // The file is in the bin; its set-aside name is only a second one.
  DeleteFileW(file.c_str());
  return true;
}

void RemoveNote(const fs::path&) {}

}  // namespace win
