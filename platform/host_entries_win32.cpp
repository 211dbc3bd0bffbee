// The entries' steps on Windows itself. A name-surrogate reparse point (a symbolic link or a
// junction) is the link that POSIX's steps see; an object's identity is its NTFS file index,
// which is unique on its volume and stays across restarts. A folder needs no flush of its own:
// NTFS logs every change of its entries in order, and the journal's next flushed record takes
// the log up to it onto the disk.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/host_entries.h"
#include "platform/journal_records.h"

#include "platform/host_errno_win32.h"
#include "platform/host_file_win32.h"

namespace fs = std::filesystem;

namespace win {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The DOS attributes that a change of them takes and its undo gives back.
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (*this) {
      ::CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE OsHandle(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

HANDLE OpenEntry(const fs::path& path, DWORD access, bool follow) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
}

bool NameSurrogate(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

// The process's token's information of one class, or nothing.
std::vector<BYTE> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  const Handle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) {
    return {};
  }
  return buffer;
}

// The token's user (TokenUser) or the owner of its new objects (TokenOwner) as "S-1-5-...", or
// "" when the token does not say.
std::string SidText(TOKEN_INFORMATION_CLASS kind) {
  const std::vector<BYTE> information = TokenInformation(kind);
  if (information.empty()) {
    return "";
  }
  const PSID sid = kind == TokenUser
                       ? reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid
                       : reinterpret_cast<const TOKEN_OWNER*>(information.data())->Owner;
  LPSTR text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) {
    return "";
  }
  const std::unique_ptr<void, decltype(&::LocalFree)> freed(text, &::LocalFree);
  return text;
}

// The user's own, or the owner that the user's new files get (the Administrators for an
// elevated administrator).
bool OwnedByUser(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, decltype(&::LocalFree)> freed(descriptor, &::LocalFree);
  const std::vector<BYTE> user = TokenInformation(TokenUser);
  const std::vector<BYTE> defaultOwner = TokenInformation(TokenOwner);
  return (!user.empty() &&
          ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
         (!defaultOwner.empty() &&
          ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner));
}

std::optional<host::EntryFacts> Facts(const fs::path& path, bool follow) {
  const Handle handle(OpenEntry(path, FILE_READ_ATTRIBUTES | READ_CONTROL, follow));
  if (!handle) {
    detail::FailWithLastError();
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle.get()) == FILE_TYPE_DISK &&
      !::GetFileInformationByHandle(handle.get(), &info)) {
    detail::FailWithLastError();
    return std::nullopt;
  }
  host::EntryFacts facts;
  const DWORD attributes = info.dwFileAttributes;
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {
    facts.kind = host::EntryKind::Other;
  } else if (!follow && (NameSurrogate(handle.get(), attributes) || detail::LeadsElsewhere(path))) {
    facts.kind = host::EntryKind::Link;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = host::EntryKind::Folder;
  } else {
    facts.kind = host::EntryKind::File;
  }
  facts.ours = OwnedByUser(handle.get());
  facts.mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  facts.links = info.nNumberOfLinks;
  return facts;
}

std::optional<journal::Identity> IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    detail::FailWithLastError();
    return std::nullopt;
  }
  journal::Identity identity;
  identity.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return identity;
}

std::optional<journal::Identity> IdentityAt(const fs::path& path, bool follow) {
  const Handle handle(OpenEntry(path, FILE_READ_ATTRIBUTES, follow));
  if (!handle) {
    detail::FailWithLastError();
    return std::nullopt;
  }
  return IdentityOf(handle.get());
}

}  // namespace

namespace host {

std::optional<EntryFacts> Examine(const fs::path& path) {
  return Facts(path, false);
}

std::optional<EntryFacts> ExamineFollowed(const fs::path& path) {
  return Facts(path, true);
}

bool Missing(const fs::path& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The file's access list is its own and names its owner alone (CreatePrivateFile), which only
// its owner can change.
std::string OpenToOthers(const EntryFacts& /*facts*/) {
  return "";
}

// As unlink does: a read-only file goes as well, since the face refuses one before it asks (a
// job's steps delete only what it placed or set aside).
bool DeleteEntry(const fs::path& entry) {
  if (detail::LeadsElsewhere(entry)) {
    errno = ELOOP;
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(entry.c_str());
  // A link to a folder is the folder's reparse point, which only RemoveDirectoryW takes away.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return ::RemoveDirectoryW(entry.c_str()) || detail::FailWithLastError();
  }
  const bool readOnly =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) {
    const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
    ::SetFileAttributesW(entry.c_str(), writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable);
  }
  if (::DeleteFileW(entry.c_str())) {
    return true;
  }
  detail::FailWithLastError();
  if (readOnly) {
    const int error = errno;
    ::SetFileAttributesW(entry.c_str(), attributes);
    errno = error;
  }
  return false;
}

bool DeleteAtRestart(const fs::path& file) {
  return ::MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ||
         detail::FailWithLastError();
}

// Windows keeps the process's current folder open, and the extraction works in the folder that
// it makes current: a folder that goes is no one's current folder any longer, and the process
// moves to its parent first.
bool RemoveEmptyFolder(const fs::path& folder) {
  if (::RemoveDirectoryW(folder.c_str())) {
    return true;
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    std::wstring current(MAX_PATH, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    current.resize(length < current.size() ? length : 0);
    const auto here = current.empty() ? std::nullopt : IdentityAt(current, true);
    if (here && here == IdentityAt(folder, true) &&
        ::SetCurrentDirectoryW(folder.parent_path().c_str())) {
      if (::RemoveDirectoryW(folder.c_str())) {
        return true;
      }
      error = ::GetLastError();
      ::SetCurrentDirectoryW(current.c_str());
    }
  }
  if (error == ERROR_DIR_NOT_EMPTY) {
    errno = ENOTEMPTY;
    return false;
  }
  errno = detail::ErrnoFromWin32(error);
  return false;
}

bool MakeOneFolder(const fs::path& folder, unsigned /*mode*/) {
  return ::CreateDirectoryW(folder.c_str(), nullptr) || detail::FailWithLastError();
}

bool RenameOver(const fs::path& from, const fs::path& to) {
  if (detail::LeadsElsewhere(from)) {
    errno = ELOOP;
    return false;
  }
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ||
         detail::FailWithLastError();
}

bool FlushFile(int fd) {
  return ::FlushFileBuffers(OsHandle(fd)) || detail::FailWithLastError();
}

bool FlushEntries(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return true;
  }
  const Handle handle(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND || detail::FailWithLastError();
  }
  return ::FlushFileBuffers(handle.get()) || detail::FailWithLastError();
}

bool CutFile(int fd, std::uint64_t size) {
  const errno_t error = _chsize_s(fd, static_cast<long long>(size));
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

std::optional<std::uint64_t> SizeOf(int fd) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(OsHandle(fd), &size)) {
    detail::FailWithLastError();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  const auto piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(OsHandle(fd), buffer, piece, &read, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) {
      return 0;
    }
    detail::FailWithLastError();
    return -1;
  }
  return read;
}

std::int64_t CopyInKernel(int /*from*/, off_t& /*offset*/, int /*to*/, std::size_t /*size*/) {
  errno = ENOSYS;
  return -1;
}

FileHandle CreatePrivateFile(const fs::path& file) {
  // Full control for the user and for the owner that the user's files get, for no one else, and
  // nothing inherited from the folder. (Windows' "owner rights" would say the same in one entry,
  // but Wine does not know it.)
  std::string sddl = "D:P";
  for (const std::string& sid : {SidText(TokenUser), SidText(TokenOwner)}) {
    if (!sid.empty() && sddl.find(sid) == std::string::npos) {
      sddl += "(A;;FA;;;" + sid + ")";
    }
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (sddl == "D:P" || !::ConvertStringSecurityDescriptorToSecurityDescriptorA(
                           sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    detail::FailWithLastError();
    return {};
  }
  const std::unique_ptr<void, decltype(&::LocalFree)> freed(descriptor, &::LocalFree);
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  // CREATE_NEW fails on any entry of the name, a link that leads nowhere included.
  return detail::AdoptHandle(
      ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &security,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
      _O_WRONLY | _O_APPEND);
}

FileHandle OpenForAppending(const fs::path& file) {
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      ::CloseHandle(handle);
      errno = ELOOP;
      return {};
    }
  }
  return detail::AdoptHandle(handle, _O_RDWR | _O_APPEND);
}

std::string UserId() {
  const std::string sid = SidText(TokenUser);
  return sid.empty() ? "-" : sid;
}

unsigned long ProcessId() {
  return ::GetCurrentProcessId();
}

std::optional<std::string> DosAttributes(const fs::path& entry) {
  const DWORD attributes = ::GetFileAttributesW(entry.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(attributes & kDosBits));
  return std::string(text);
}

bool SetAttributes(const fs::path& entry, unsigned mode,
                   const std::optional<std::string>& dosAttributes) {
  DWORD attributes = (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
  if (dosAttributes) {
    attributes = static_cast<DWORD>(std::strtoul(dosAttributes->c_str(), nullptr, 16)) & kDosBits;
  }
  return ::SetFileAttributesW(entry.c_str(),
                              attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) ||
         detail::FailWithLastError();
}

}  // namespace host

namespace journal {

std::optional<Identity> Identity::Of(const fs::path& path) {
  return IdentityAt(path, false);
}

std::optional<Identity> Identity::OfOpen(int fd) {
  return IdentityOf(OsHandle(fd));
}

std::optional<Identity> Identity::OfFollowed(const fs::path& path) {
  return IdentityAt(path, true);
}

}  // namespace journal

}  // namespace win
