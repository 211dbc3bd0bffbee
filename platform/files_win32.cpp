// File and folder functions on Windows itself: Win32's own calls on the widened path, with
// Win32's own answers. Windows refuses itself what the prefix backend has to refuse by hand (a
// read-only file deleted, a name taken by a rename, a folder that is not empty removed); the
// attributes are the file system's own. A name-surrogate reparse point (a symbolic link or a
// junction) is the face's symbolic link: deleting removes the link, and its attributes are never
// changed through it. A device name ("C:\x\CON") is no file. Each change goes through the
// layer's changes (changes.h), which a running job records in its journal before it is made.
#include <cerrno>
#include <filesystem>

#include "platform/changes.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/step_log.h"

#include "platform/host_errno_win32.h"
#include "platform/host_file_win32.h"
#include "platform/system_api_win32.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// CreateDirectoryA's limit: MAX_PATH less room for an 8.3 name.
constexpr std::size_t kMaxDirectoryPath = MAX_PATH - 12;
constexpr ::DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes that the face speaks of; Windows' others (compressed, not indexed, ...) are
// the file system's business.
constexpr ::DWORD kFaceAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                    FILE_ATTRIBUTE_ARCHIVE;
constexpr ::DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// What a handle tells of an entry: followed to what a link leads to, or the entry itself.
struct Entry {
  BY_HANDLE_FILE_INFORMATION info{};
  ::DWORD reparseTag = 0;
  bool elsewhere = false;  // a name of another object (host_file_win32.h)
  bool NameSurrogate() const {
    return elsewhere || ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                         IsReparseTagNameSurrogate(reparseTag));
  }
  bool Folder() const { return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// The entry on the disk, or nothing (errno set) when there is none or it is a device or pipe.
std::optional<Entry> Describe(const fs::path& host, bool follow) {
  HANDLE handle = ::CreateFileW(
      host.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    detail::FailWithLastError();
    return std::nullopt;
  }
  Entry entry;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  const bool read = disk && ::GetFileInformationByHandle(handle, &entry.info) &&
                    ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag);
  if (!read && disk) {
    detail::FailWithLastError();
  } else if (!read) {
    errno = EINVAL;
  }
  ::CloseHandle(handle);
  if (!read) {
    return std::nullopt;
  }
  entry.reparseTag = tag.ReparseTag;
  entry.elsewhere = !follow && detail::LeadsElsewhere(host);
  return entry;
}

bool SameEntry(const Entry& a, const Entry& b) {
  return a.info.dwVolumeSerialNumber == b.info.dwVolumeSerialNumber &&
         a.info.nFileIndexHigh == b.info.nFileIndexHigh &&
         a.info.nFileIndexLow == b.info.nFileIndexLow;
}

DWORD FaceAttributes(::DWORD attributes) {
  const ::DWORD face = attributes & kFaceAttributes;
  return face == 0 ? FILE_ATTRIBUTE_NORMAL : face;
}

std::uint64_t Ticks(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

bool Logged(bool done, const std::string& line) {
  if (done) {
    LogStep(line);
  }
  return done;
}

}  // namespace

namespace detail {

// What a link leads to, as on the prefix; a link that leads nowhere has its own attributes.
DWORD HostAttributes(const fs::path& host) {
  const ::DWORD attributes = ::GetFileAttributesW(host.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return INVALID_FILE_ATTRIBUTES;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (const auto target = Describe(host, true)) {
      return FaceAttributes(target->info.dwFileAttributes);
    }
  }
  return FaceAttributes(attributes);
}

WriteSpot ExamineWriteSpot(const fs::path& host, struct stat& /*info*/) {
  // A folder's read-only attribute means nothing to Windows' file functions: a new file is made
  // in it all the same.
  const ::DWORD folder = ::GetFileAttributesW(host.parent_path().c_str());
  if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return WriteSpot::NoFolder;
  }
  const auto entry = Describe(host, false);
  if (!entry) {
    const ::DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return WriteSpot::Free;
    }
    return errno == EINVAL ? WriteSpot::NotAFile : WriteSpot::Unknown;
  }
  if (entry->NameSurrogate()) {
    return WriteSpot::Link;
  }
  if (entry->Folder()) {
    return WriteSpot::NotAFile;
  }
  return (entry->info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? WriteSpot::FileReadOnly
                                                                       : WriteSpot::File;
}

std::optional<LinkTarget> LinkTargetFacts(const fs::path& host) {
  const auto entry = Describe(host, true);
  if (!entry) {
    return std::nullopt;
  }
  LinkTarget target;
  // The link's header has 32 bits for the size, as Windows writes it: the low ones.
  target.size = entry->Folder() ? 0 : entry->info.nFileSizeLow;
  target.creationTime = Ticks(entry->info.ftCreationTime);
  target.accessTime = Ticks(entry->info.ftLastAccessTime);
  target.writeTime = Ticks(entry->info.ftLastWriteTime);
  return target;
}

}  // namespace detail

bool CreateDirectory(const std::string& path) {
  // A new folder must leave room for an 8.3 name below it.
  if (GetFullPathName(path).size() >= kMaxDirectoryPath) {
    return false;
  }
  const auto host = ToHost(path);
  return host && MakeFolder(*host);
}

bool RemoveDirectory(const std::string& path) {
  const auto host = ToHost(path);
  if (!host) {
    return false;
  }
  // Windows keeps the current folder open, so it cannot be removed while it is current; Wine
  // does not keep it open, and is told here.
  const auto target = Describe(*host, false);
  const auto current = ToHost(GetCurrentDirectory());
  const auto here = current ? Describe(*current, true) : std::nullopt;
  if (target && here && SameEntry(*target, *here)) {
    return false;
  }
  return RemoveFolder(*host);
}

bool IsSymbolicLink(const std::string& path) {
  if (GetFullPathName(path).size() <= 3) {
    return false;
  }
  const auto host = ToHost(path);
  const auto entry = host ? Describe(*host, false) : std::nullopt;
  return entry && entry->NameSurrogate();
}

bool DeleteFile(const std::string& path) {
  const auto host = ToHost(path);
  return host && DeleteFile(path, DisposalFor(*host));
}

bool DeleteFile(const std::string& path, Disposal disposal) {
  const auto host = ToHost(path);
  if (!host) {
    return false;
  }
  // As DeleteFileW refuses a read-only file and a folder, and removes a link itself; a link to a
  // folder is a folder's reparse point, which only RemoveDirectory takes away.
  const auto entry = Describe(*host, false);
  if (!entry) {
    return false;
  }
  if (entry->Folder()) {
    errno = EISDIR;
    return false;
  }
  if (!entry->NameSurrogate() && (entry->info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return false;
  }
  return RemoveEntry(*host, disposal);
}

bool MoveFile(const std::string& from, const std::string& to) {
  const auto source = ToHost(from);
  const auto target = ToHost(to);
  if (!source || !target) {
    return false;
  }
  const auto moved = Describe(*source, false);
  const auto taken = Describe(*target, false);
  if (moved && taken) {
    // A taken name refuses the move but for the one exception: a new name that only changes the
    // case of the old one. Wine 8 answers success to both, the second without renaming, and
    // to a hard link's other name as well; so the refusal is ours, and a change of case goes
    // through a name of the folder's own, which Windows does not need and does no harm.
    const bool sameName = SameEntry(*moved, *taken) &&
                          detail::EqualNoCase(GetFullPathName(from), GetFullPathName(to));
    if (!sameName) {
      errno = EEXIST;
      return false;
    }
    if (source->filename() == target->filename()) {
      return true;
    }
    fs::path between = *source;
    between += L".qzr~case";
    if (!RenameEntry(*source, between)) {
      return false;
    }
    if (!RenameEntry(between, *target)) {
      const int error = errno;
      RenameEntry(between, *source);
      errno = error;
      return false;
    }
    return true;
  }
  if (RenameEntry(*source, *target)) {
    return true;
  }
  // A file, though not a folder, moves to another volume by copying; a job's moves stay on their
  // volume, where the journal can take them back.
  if (errno != EXDEV || ActiveJournal()) {
    return false;
  }
  return Logged(::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_COPY_ALLOWED) ||
                    detail::FailWithLastError(),
                "Moved " + LogName(*source) + " to " + LogName(*target));
}

DWORD GetFileAttributes(const std::string& path) {
  const auto host = ToHost(path);
  return host ? detail::HostAttributes(*host) : INVALID_FILE_ATTRIBUTES;
}

bool SetFileAttributes(const std::string& path, DWORD attributes) {
  const auto host = ToHost(path);
  const auto entry = host ? Describe(*host, false) : std::nullopt;
  // What a link leads to is not the link's to change; nor is a file that has other names (hard
  // links) elsewhere, which share its attributes.
  if (!entry || entry->NameSurrogate() || (!entry->Folder() && entry->info.nNumberOfLinks > 1)) {
    return false;
  }
  if (!BeforeAttributeChange(*host)) {
    return false;
  }
  const ::DWORD settable = attributes & kSettable;
  return ::SetFileAttributesW(host->c_str(), settable == 0 ? FILE_ATTRIBUTE_NORMAL : settable) ||
         detail::FailWithLastError();
}

bool FileExists(const std::string& path) {
  const auto host = ToHost(path);
  const auto entry = host ? Describe(*host, true) : std::nullopt;
  return entry && !entry->Folder();
}

bool DirectoryExists(const std::string& path) {
  const auto host = ToHost(path);
  const auto entry = host ? Describe(*host, true) : std::nullopt;
  return entry && entry->Folder();
}

}  // namespace win
