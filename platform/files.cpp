// File and folder functions with Win32's results on a POSIX file system.
//
// POSIX lets anyone with write access to a folder unlink a read-only file and lets rename()
// replace its target; Windows refuses both, and the program relies on that, so the checks are
// made here. Read-only is the owner's write bit; hidden, system and archive live in the
// extended attribute user.DOSATTRIB as the text "0x%x", which Wine and Samba read too.
//
// A symbolic link at the last component is the entry itself, as a reparse point is to
// Windows: deleting removes the link, and its attributes are never changed through it, so
// nothing outside the folder is touched. Links on the way to it are followed. Pipes, devices
// and sockets are not files to a Windows program: FileExists does not report them.
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/changes.h"
#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/step_log.h"

namespace fs = std::filesystem;

namespace win {

namespace {

constexpr const char* kDosAttrib = "user.DOSATTRIB";
// CreateDirectoryA's limit: MAX_PATH less room for an 8.3 name.
constexpr std::size_t kMaxDirectoryPath = MAX_PATH - 12;
constexpr DWORD kXattrBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

DWORD ReadDosAttrib(const fs::path& host) {
  char text[64] = {};
  const ssize_t size = getxattr(host.c_str(), kDosAttrib, text, sizeof text - 1);
  if (size < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return 0;  // absent, or Samba's binary form, which carries no text bits for us
  }
  return static_cast<DWORD>(std::strtoul(text + 2, nullptr, 16)) & kXattrBits;
}

// Stores the xattr-kept bits; false when the file system cannot hold them.
bool WriteDosAttrib(const fs::path& host, DWORD bits) {
  if (bits == 0) {
    if (removexattr(host.c_str(), kDosAttrib) == 0) {
      return true;
    }
    // Nothing stored, or a file system without extended attributes: nothing to clear either.
    return errno == ENODATA || errno == ENOTSUP;
  }
  char text[16];
  const int length = std::snprintf(text, sizeof text, "0x%x", bits);
  return setxattr(host.c_str(), kDosAttrib, text, static_cast<size_t>(length), 0) == 0;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// MoveFile moves a file, though not a folder, to another volume by copying it.
bool MoveAcrossVolumes(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::symlink_status(from, ec).type() != fs::file_type::regular) {
    return false;
  }
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
    fs::remove(to, ec);
    return false;
  }
  if (unlink(from.c_str()) != 0) {
    fs::remove(to, ec);
    return false;
  }
  return true;
}

std::uint64_t FileTimeOf(const struct timespec& t) {
  // FILETIME counts 100-ns ticks from 1601-01-01; the Unix epoch is 11644473600 s later.
  constexpr std::int64_t kEpochDelta = 11644473600LL;
  const std::int64_t seconds = static_cast<std::int64_t>(t.tv_sec) + kEpochDelta;
  if (seconds < 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(seconds) * 10000000ULL +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

}  // namespace

namespace detail {

// A file that carries no attribute at all reports FILE_ATTRIBUTE_NORMAL, as Windows does; a
// plain file on NTFS usually carries the archive bit, but we only report what was stored.
DWORD HostAttributes(const fs::path& host) {
  struct stat info;
  if (stat(host.c_str(), &info) != 0 && lstat(host.c_str(), &info) != 0) {
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = ReadDosAttrib(host);
  if (S_ISDIR(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  if ((info.st_mode & S_IWUSR) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

WriteSpot ExamineWriteSpot(const fs::path& host, struct stat& info) {
  struct stat folder {};
  if (::stat(host.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return WriteSpot::NoFolder;
  }
  // Read-only is the owner's write bit, for the folder as for the file, whoever runs us (root
  // included).
  if ((folder.st_mode & S_IWUSR) == 0) {
    return WriteSpot::FolderReadOnly;
  }
  if (::lstat(host.c_str(), &info) != 0) {
    return errno == ENOENT ? WriteSpot::Free : WriteSpot::Unknown;
  }
  if (S_ISLNK(info.st_mode)) {
    return WriteSpot::Link;
  }
  if (!S_ISREG(info.st_mode)) {
    return WriteSpot::NotAFile;
  }
  return (info.st_mode & S_IWUSR) == 0 ? WriteSpot::FileReadOnly : WriteSpot::File;
}

std::optional<LinkTarget> LinkTargetFacts(const fs::path& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    return std::nullopt;
  }
  LinkTarget target;
  target.size = S_ISREG(st.st_mode) ? static_cast<std::uint32_t>(st.st_size) : 0;
  target.writeTime = FileTimeOf(st.st_mtim);
  target.accessTime = FileTimeOf(st.st_atim);
  // The host keeps no creation time that every file system reports; the last change is the
  // nearest stand-in.
  target.creationTime = FileTimeOf(st.st_ctim);
  return target;
}

}  // namespace detail

bool CreateDirectory(const std::string& path) {
  // A new folder must leave room for an 8.3 name below it.
  if (GetFullPathName(path).size() >= kMaxDirectoryPath) {
    return false;
  }
  const auto host = ToHost(path);
  struct stat info;
  if (!host || lstat(host->c_str(), &info) == 0) {
    return false;
  }
  return MakeFolder(*host, 0777);
}

bool RemoveDirectory(const std::string& path) {
  const auto host = ToHost(path);
  const auto current = ToHost(GetCurrentDirectory());
  struct stat target;
  struct stat here;
  if (!host || lstat(host->c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
    return false;
  }
  // Windows keeps the current folder open, so it cannot be removed while it is current.
  if (current && stat(current->c_str(), &here) == 0 && SameEntry(target, here)) {
    return false;
  }
  return RemoveFolder(*host);
}

bool IsSymbolicLink(const std::string& path) {
  // A drive is itself a link in dosdevices/; its root is the drive, not a link in it.
  if (GetFullPathName(path).size() <= 3) {
    return false;
  }
  const auto host = ToHost(path);
  struct stat info;
  return host && lstat(host->c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool DeleteFile(const std::string& path) {
  const auto host = ToHost(path);
  return host && DeleteFile(path, DisposalFor(*host));
}

bool DeleteFile(const std::string& path, Disposal disposal) {
  const auto host = ToHost(path);
  struct stat info;
  if (!host || lstat(host->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    // A link to a folder is a folder's reparse point, which only RemoveDirectory takes away.
    struct stat target;
    if (stat(host->c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      return false;
    }
  } else if ((info.st_mode & S_IWUSR) == 0) {
    return false;
  }
  return RemoveEntry(*host, disposal);
}

bool MoveFile(const std::string& from, const std::string& to) {
  const auto source = ToHost(from);
  auto target = ToHost(to);
  struct stat sourceInfo;
  if (!source || !target || lstat(source->c_str(), &sourceInfo) != 0) {
    return false;
  }
  struct stat targetInfo;
  if (lstat(target->c_str(), &targetInfo) == 0) {
    // The one exception: a new name that only changes the case of the old one.
    const bool sameName = SameEntry(sourceInfo, targetInfo) &&
                          target->parent_path() == source->parent_path() &&
                          detail::EqualNoCase(Utf8ToAnsi(target->filename().string()),
                                              Utf8ToAnsi(source->filename().string()));
    if (!sameName) {
      return false;
    }
    const std::string wanted = ExtractFileName(GetFullPathName(to));
    target = target->parent_path() / AnsiToUtf8(wanted);
    if (*target == *source) {
      return true;
    }
  }
  if (RenameEntry(*source, *target)) {
    return true;
  }
  // A job's moves stay on their volume, where the journal can take them back.
  if (errno != EXDEV || ActiveJournal() || !MoveAcrossVolumes(*source, *target)) {
    return false;
  }
  LogStep("Moved " + LogName(*source) + " to " + LogName(*target));
  return true;
}

DWORD GetFileAttributes(const std::string& path) {
  const auto host = ToHost(path);
  return host ? detail::HostAttributes(*host) : INVALID_FILE_ATTRIBUTES;
}

bool SetFileAttributes(const std::string& path, DWORD attributes) {
  const auto host = ToHost(path);
  struct stat info;
  if (!host || lstat(host->c_str(), &info) != 0) {
    return false;
  }
  // What a link leads to is not the link's to change.
  if (S_ISLNK(info.st_mode)) {
    return false;
  }
  if (attributes == FILE_ATTRIBUTE_NORMAL) {
    attributes = 0;
  }
  // A folder's read-only mark means nothing to Windows' file functions; taking the write
  // bits from a host folder would stop files being created or deleted in it, so it is left.
  mode_t mode = info.st_mode & 07777;
  if (!S_ISDIR(info.st_mode)) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
      mode |= S_IWUSR;
    }
  }
  const DWORD stored = ReadDosAttrib(*host);
  if (mode == (info.st_mode & 07777) && stored == (attributes & kXattrBits)) {
    return true;
  }
  // A file with other names elsewhere shares its mode and attributes with them: changing them
  // here would change a file outside the folder.
  if (!S_ISDIR(info.st_mode) && info.st_nlink > 1) {
    return false;
  }
  // The extended attribute first: when it cannot be stored, nothing has changed yet.
  if (!BeforeAttributeChange(*host) || !WriteDosAttrib(*host, attributes & kXattrBits)) {
    return false;
  }
  return mode == (info.st_mode & 07777) || chmod(host->c_str(), mode) == 0;
}

bool FileExists(const std::string& path) {
  const auto host = ToHost(path);
  std::error_code ec;
  return host && fs::is_regular_file(*host, ec);
}

bool DirectoryExists(const std::string& path) {
  const auto host = ToHost(path);
  std::error_code ec;
  return host && fs::is_directory(*host, ec);
}

}  // namespace win
