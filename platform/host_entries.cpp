// The entries' steps on POSIX calls. Identity lives here too: the kernel's inode number and
// birth time.
#include "platform/host_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/journal_records.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// Where Wine keeps a file's DOS attributes.
constexpr char kDosAttrib[] = "user.DOSATTRIB";

// A nonzero result means the stat call failed, and errno is left as that call set it for the
// caller.
std::optional<host::EntryFacts> Facts(int result, const struct stat& info) {
  if (result != 0) {
    return std::nullopt;
  }
  host::EntryFacts facts;
  // Anything that is not a regular file, folder or symbolic link, such as a pipe, socket or
  // device, counts as Other.
  facts.kind = S_ISREG(info.st_mode)   ? host::EntryKind::File
               : S_ISDIR(info.st_mode) ? host::EntryKind::Folder
               : S_ISLNK(info.st_mode) ? host::EntryKind::Link
                                       : host::EntryKind::Other;
  facts.ours = info.st_uid == ::geteuid();
  // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits,
  // so a private file reads 0600.
  facts.mode = info.st_mode & 07777;
  facts.links = info.st_nlink;
  return facts;
}

// Birth is in nanoseconds: 5 s and 7 ns give 5000000007. Where the file system reports no birth
// time, STATX_BTIME is absent from the mask and birth keeps its default, so the inode alone
// identifies the object.
std::optional<journal::Identity> FromStatx(int dirfd, const char* path, int flags) {
  struct statx info {};
  if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  journal::Identity identity;
  identity.inode = info.stx_ino;
  if ((info.stx_mask & STATX_BTIME) != 0) {
    identity.birth =
        static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec;
  }
  return identity;
}

}  // namespace

namespace host {

std::optional<EntryFacts> Examine(const fs::path& path) {
  struct stat info {};
  return Facts(::lstat(path.c_str(), &info), info);
}

std::optional<EntryFacts> ExamineFollowed(const fs::path& path) {
  struct stat info {};
  return Facts(::stat(path.c_str(), &info), info);
}

// Only ENOENT counts. A link that leads nowhere is still found by lstat, and any other error
// leaves open whether something stands there, so both answer false.
bool Missing(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Any mode but exactly 0600 gives a message. For example, 0644 yields "has the mode 0644, where a
// setup journal has 0600".
std::string OpenToOthers(const EntryFacts& facts) {
  if (facts.mode == 0600) {
    return "";
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", facts.mode);
  return std::string("has the mode ") + mode + ", where a setup journal has 0600";
}

bool DeleteEntry(const fs::path& entry) {
  return ::unlink(entry.c_str()) == 0;
}

// Nothing holds a file on POSIX: whoever has it open keeps it after the unlink.
bool DeleteAtRestart(const fs::path& /*file*/) {
  // ENOSYS tells the caller that the step does not exist here, not that it failed on this file.
  errno = ENOSYS;
  return false;
}

bool RemoveEmptyFolder(const fs::path& folder) {
  if (::rmdir(folder.c_str()) == 0) {
    return true;
  }
  // POSIX lets rmdir report a non-empty folder as EEXIST or ENOTEMPTY, so callers test only
  // ENOTEMPTY.
  if (errno == EEXIST) {
    errno = ENOTEMPTY;
  }
  return false;
}

bool MakeOneFolder(const fs::path& folder, unsigned mode) {
  return ::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool RenameOver(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FlushFile(int fd) {
  return ::fdatasync(fd) == 0;
}

bool FlushEntries(const fs::path& path) {
  // O_NOFOLLOW keeps the flush from going through a link, and O_NONBLOCK keeps a FIFO at the name
  // from blocking the open.
  FileHandle handle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!handle) {
    // A name that is gone, or that is a link, has nothing of its own to flush, so it counts as
    // success.
    return errno == ENOENT || errno == ELOOP;
  }
  return ::fsync(handle.get()) == 0;
}

bool CutFile(int fd, std::uint64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

std::optional<std::uint64_t> SizeOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

// The read is retried only when a signal interrupts it. A short read is returned as it is.
std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  ssize_t n = 0;
  do {
    n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

// The kernel advances offset by the bytes copied. A null output offset writes at the current file
// position of `to`.
std::int64_t CopyInKernel(int from, off_t& offset, int to, std::size_t size) {
  return ::copy_file_range(from, &offset, to, nullptr, size, 0);
}

FileHandle CreatePrivateFile(const fs::path& file) {
  FileHandle handle(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The mode is the promise of whose the file is, whatever the umask.
  if (handle && ::fchmod(handle.get(), 0600) != 0) {
    // errno is saved before Close and unlink can change it, so the caller sees why fchmod failed.
    // The half-made file is removed.
    const int error = errno;
    handle.Close();
    ::unlink(file.c_str());
    errno = error;
    return {};
  }
  return handle;
}

FileHandle OpenForAppending(const fs::path& file) {
  return FileHandle(::open(file.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

std::string UserId() {
  return std::to_string(::geteuid());
}

unsigned long ProcessId() {
  return static_cast<unsigned long>(::getpid());
}

// Reading at most one byte less than the buffer keeps the zero-filled array terminated. lgetxattr
// looks at a link itself, not its target.
std::optional<std::string> DosAttributes(const fs::path& entry) {
  char text[64] = {};
  const ssize_t size = ::lgetxattr(entry.c_str(), kDosAttrib, text, sizeof text - 1);
  if (size < 0) {
    return std::nullopt;
  }
  return std::string(text, static_cast<std::size_t>(size));
}

bool SetAttributes(const fs::path& entry, unsigned mode,
                   const std::optional<std::string>& dosAttributes) {
  // With no DOS text the attribute is removed, so the entry goes back to having none. Only chmod's
  // result decides the answer.
  if (dosAttributes) {
    ::setxattr(entry.c_str(), kDosAttrib, dosAttributes->data(), dosAttributes->size(), 0);
  } else {
    ::removexattr(entry.c_str(), kDosAttrib);
  }
  return ::chmod(entry.c_str(), static_cast<mode_t>(mode)) == 0;
}

}  // namespace host

namespace journal {

// This looks at a link itself. OfOpen looks at an open descriptor through an empty path, and
// OfFollowed at what a link leads to.
std::optional<Identity> Identity::Of(const fs::path& path) {
  return FromStatx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::optional<Identity> Identity::OfOpen(int fd) {
  return FromStatx(fd, "", AT_EMPTY_PATH);
}

std::optional<Identity> Identity::OfFollowed(const fs::path& path) {
  return FromStatx(AT_FDCWD, path.c_str(), 0);
}

}  // namespace journal

}  // namespace win
