// The host file primitives (host_file.h) on Windows itself. A descriptor is the C runtime's over
// a Win32 handle (_open_osfhandle), so that the callers' reads and writes stay as they are; the
// files are opened, made, dated and renamed with Win32's own calls on UTF-16 names. Windows'
// rules stand in for POSIX's: a link (a name-surrogate reparse point: a symbolic link or a
// junction) is opened as itself when it is not to be followed, and refused; a pipe or device is
// never taken for a file; a new file is made with CREATE_NEW and renamed with MoveFileExW,
// which refuses to replace a read-only file, as Windows does. The mode of a new file gives only
// its read-only attribute, and Windows has no umask.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/host_errno_win32.h"
#include "platform/host_file.h"
#include "platform/host_file_win32.h"

namespace win {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes that a file keeps when it is written anew.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A short name of our own, as on POSIX: it begins with "qzr", so that the removal's sweep of
// the installation folder also takes what a killed run left there.
std::string TempName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char name[48];
  std::snprintf(name, sizeof name, "qzr~%08x%05x%03x.tmp", seed,
                static_cast<unsigned>(GetCurrentProcessId()) & 0xFFFFF, counter++ & 0xFFF);
  return name;
}

// A path that the wide functions take at any length: a temporary name beside a target just
// short of MAX_PATH is longer than MAX_PATH, which Windows refuses unless the path is in its
// long form.
fs::path LongForm(const fs::path& path) {
  const std::wstring& text = path.native();
  if (text.size() < MAX_PATH || text.starts_with(L"\\\\?\\") || !path.is_absolute()) {
    return path;
  }
  return fs::path(L"\\\\?\\" + text);
}

HANDLE OpenForReading(const fs::path& host, DWORD flags) {
  return CreateFileW(host.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// OpenRegularFile, with the file's size for a caller that needs it.
FileHandle OpenRegular(const fs::path& host, LinkRule links, std::uint64_t& size) {
  const DWORD flags = links == LinkRule::DoNotFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  HANDLE handle = OpenForReading(host, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder cannot be opened as a file: say what it is, as POSIX does.
    const DWORD attributes = GetFileAttributesW(host.c_str());
    errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                ? EISDIR
                : detail::ErrnoFromWin32(error);
    return {};
  }
  FileHandle file = detail::AdoptHandle(handle, _O_RDONLY);
  if (!file) {
    return {};
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    errno = EINVAL;
    return {};
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    detail::FailWithLastError();
    return {};
  }
  if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    errno = EISDIR;
    return {};
  }
  if (flags != 0 && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (IsReparseTagNameSurrogate(tag.ReparseTag)) {
      errno = ELOOP;
      return {};
    }
    // A reparse point that stands for the file itself (a deduplicated or cloud file) is read
    // through its filter, as every program reads it.
    file = detail::AdoptHandle(OpenForReading(host, 0), _O_RDONLY);
    if (!file) {
      return {};
    }
    handle = HandleOf(file.get());
  }
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle, &length)) {
    detail::FailWithLastError();
    return {};
  }
  size = static_cast<std::uint64_t>(length.QuadPart);
  return file;
}

// Seconds since 1970 as Windows' hundreds of nanoseconds since 1601.
FILETIME FileTimeOf(time_t seconds) {
  constexpr std::int64_t kEpochDifference = 11644473600;
  const auto ticks = static_cast<std::uint64_t>(
      (static_cast<std::int64_t>(seconds) + kEpochDifference) * 10000000);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileHandle::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileHandle::Close() {
  const int fd = Release();
  return fd < 0 || _close(fd) == 0;
}

FileHandle OpenRegularFile(const fs::path& host, LinkRule links) {
  std::uint64_t size = 0;
  return OpenRegular(host, links, size);
}

ReadResult ReadRegularFile(const fs::path& host, std::size_t limit, std::string& text,
                           LinkRule links) {
  text.clear();
  std::uint64_t size = 0;
  FileHandle file = OpenRegular(host, links, size);
  if (!file) {
    return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing
           : errno == EACCES                   ? ReadResult::Failed
                                               : ReadResult::NotRegular;
  }
  text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(HandleOf(file.get()), buffer, sizeof buffer, &n, nullptr)) {
      detail::FailWithLastError();
      text.clear();
      return ReadResult::Failed;
    }
    if (n == 0) {
      return ReadResult::Read;
    }
    if (n > limit - text.size()) {
      text.clear();
      return ReadResult::TooLarge;
    }
    text.append(buffer, n);
  }
}

NewFile::NewFile(const fs::path& target, mode_t mode) : target_(target) {
  Create(target.parent_path(), mode);
}

NewFile::NewFile(const InFolder& where, mode_t mode) {
  Create(where.folder, mode);
}

void NewFile::Create(const fs::path& folder, mode_t mode) {
  const DWORD attributes = (mode & 0222) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path temp = LongForm(folder / TempName());
    if (!detail::BeforeNewFile(temp)) {
      return;
    }
    // DELETE access and FILE_SHARE_DELETE: the file is renamed into place while it is open.
    file_ = detail::AdoptHandle(
        CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes, nullptr),
        _O_RDWR);
    if (file_) {
      temp_ = temp;
      return;
    }
    const int error = errno;
    detail::NewFileNotMade(temp);
    errno = error;
    // A name taken by another file is never ours to remove: try the next one.
    if (error != EEXIST) {
      return;
    }
  }
}

NewFile::~NewFile() {
  file_.Close();
  if (!committed_ && !temp_.empty()) {
    detail::RemoveNewFile(temp_);
  }
}

bool NewFile::Write(const void* data, std::size_t size) {
  return detail::BeforeNewFileWrite() && WriteAll(file_.get(), data, size);
}

bool NewFile::TakeAttributesOf(const fs::path& file, const struct stat& /*info*/) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return detail::FailWithLastError();
  }
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes =
      (attributes & kKeptAttributes) != 0 ? attributes & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(HandleOf(fd()), FileBasicInfo, &basic, sizeof basic) ||
         detail::FailWithLastError();
}

bool NewFile::SetModificationTime(time_t mtime) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const FILETIME written = FileTimeOf(mtime);
  return SetFileTime(HandleOf(fd()), nullptr, &now, &written) || detail::FailWithLastError();
}

bool NewFile::Commit() {
  // Only a file that stands there has anything to become.
  const Disposal disposal = GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES
                                ? DisposalFor(target_)
                                : Disposal::Delete;
  return Commit(target_, Replace::Existing, disposal);
}

namespace detail {

FileHandle AdoptHandle(void* handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) {
    FailWithLastError();
    return {};
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
    return {};
  }
  return FileHandle(fd);
}

namespace {

// The handle's path as the system resolves it, without the long form's prefix.
std::wstring FinalPath(const fs::path& path, DWORD flags) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {};
  }
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  final.resize(length < final.size() ? length : 0);
  if (final.starts_with(L"\\\\?\\")) {
    final.erase(0, 4);
  }
  return final;
}

}  // namespace

bool LeadsElsewhere(const fs::path& entry) {
  const std::wstring itself = FinalPath(entry, FILE_FLAG_OPEN_REPARSE_POINT);
  const std::wstring folder = FinalPath(entry.parent_path(), 0);
  if (itself.empty() || folder.empty()) {
    return false;
  }
  const std::wstring expected = (fs::path(folder) / entry.filename()).wstring();
  return CompareStringOrdinal(itself.c_str(), static_cast<int>(itself.size()), expected.c_str(),
                              static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace detail

bool RenameFileNoReplace(const fs::path& from, const fs::path& to) {
  if (detail::LeadsElsewhere(from)) {
    errno = ELOOP;
    return false;
  }
  // Without MOVEFILE_REPLACE_EXISTING any entry at the new name, a link included, refuses it.
  return MoveFileExW(from.c_str(), to.c_str(), 0) || detail::FailWithLastError();
}

bool ReplaceFileContents(const fs::path& target, std::string_view bytes, const struct stat* like) {
  NewFile file(target);
  if (!file.ok() || (like && !file.TakeAttributesOf(target, *like))) {
    return false;
  }
  return file.Write(bytes.data(), bytes.size()) &&
         (FlushFileBuffers(HandleOf(file.fd())) || detail::FailWithLastError()) && file.Commit();
}

}  // namespace win
