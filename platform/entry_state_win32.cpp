// An entry's state (entry_state.h) on Windows itself: what a handle's file information says of
// the entry, opened with no access to its bytes and never waiting on it. A link is a
// name-surrogate reparse point (a symbolic link or a junction), as the face's files take it; a
// pipe or device is Other. The object is the volume's serial number and the file index.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/entry_state.h"
#include "platform/host_errno_win32.h"
#include "platform/host_file_win32.h"

namespace fs = std::filesystem;

namespace win {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Windows' hundreds of nanoseconds from 1601 to 1970.
constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::int64_t Nanoseconds(const FILETIME& time) {
  const auto ticks =
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
  return (ticks - kTicksTo1970) * 100;
}

FILETIME FileTimeOf(std::int64_t nanoseconds) {
  const auto ticks = static_cast<std::uint64_t>(nanoseconds / 100 + kTicksTo1970);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool Fail() {
  errno = detail::ErrnoFromWin32(GetLastError());
  return false;
}

std::optional<EntryState> FactsOf(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return EntryState{};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    Fail();
    return std::nullopt;
  }
  EntryState facts;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(tag.ReparseTag)) {
    facts.kind = host::EntryKind::Link;
  } else {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? host::EntryKind::Folder
                                                                         : host::EntryKind::File;
  }
  facts.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (facts.kind == host::EntryKind::File) {
    facts.size = (std::uintmax_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  }
  facts.mtime = Nanoseconds(info.ftLastWriteTime);
  facts.atime = Nanoseconds(info.ftLastAccessTime);
  facts.device = info.dwVolumeSerialNumber;
  facts.object = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return facts;
}

}  // namespace

std::optional<EntryState> LookAt(const fs::path& host, LinkRule links) {
  HANDLE handle = CreateFileW(
      host.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (links == LinkRule::Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail();
    return std::nullopt;
  }
  const std::optional<EntryState> facts = FactsOf(handle);
  CloseHandle(handle);
  return facts;
}

std::optional<EntryState> LookAtOpen(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return std::nullopt;
  }
  return FactsOf(handle);
}

bool SameObject(const fs::path& a, const fs::path& b) {
  const auto first = LookAt(a);
  const auto second = first ? LookAt(b) : std::nullopt;
  return second && first->kind != host::EntryKind::Other && first->SameObject(*second);
}

FileHandle OpenForWriting(const fs::path& host) {
  // Opened as it stands, made when missing, and emptied only once it is known for a file on a
  // disk: a hidden or system file keeps its attributes, as a file written in place does.
  HANDLE handle = CreateFileW(host.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail();
    return {};
  }
  if (GetFileType(handle) != FILE_TYPE_DISK || !SetEndOfFile(handle)) {
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    if (disk) {
      Fail();
    } else {
      errno = EINVAL;
    }
    CloseHandle(handle);
    return {};
  }
  return detail::AdoptHandle(handle, _O_WRONLY);
}

bool FlushWithDates(int fd) {
  return FlushFileBuffers(HandleOf(fd)) || Fail();
}

bool TakeDatesAndMode(const EntryState& source, int to) {
  const FILETIME access = FileTimeOf(source.atime);
  const FILETIME written = FileTimeOf(source.mtime);
  return SetFileTime(HandleOf(to), nullptr, &access, &written) || Fail();
}

}  // namespace win
