#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

namespace win {

namespace fs = std::filesystem;

namespace {

// Extended attributes carry the file's hidden, system and archive bits; the new copy keeps them.
void CopyExtendedAttributes(const fs::path& from, int to) {
  const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
  if (size <= 0) {
    return;
  }
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::llistxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) {
    return;
  }
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t pos = 0; pos < names.size();) {
    const std::string name = names.c_str() + pos;
    pos += name.size() + 1;
    const ssize_t length = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) {
      continue;
    }
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t read = ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (read >= 0) {
      ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(read), 0);
    }
  }
}

// A short name of our own: the target's name may already be as long as a name can be. It
// begins with "qzr", so that the removal's sweep of the installation folder also takes what a
// killed run left there.
std::string TempName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char name[48];
  std::snprintf(name, sizeof name, "qzr~%08x%05x%03x.tmp", seed,
                static_cast<unsigned>(getpid()) & 0xFFFFF, counter++ & 0xFFF);
  return name;
}

// OpenRegularFile, with what fstat says of the file for a caller that needs its size.
FileHandle OpenRegular(const fs::path& host, LinkRule links, struct stat& info) {
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer, for ever.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links == LinkRule::DoNotFollow) {
    flags |= O_NOFOLLOW;
  }
  FileHandle file(::open(host.c_str(), flags));
  if (!file || ::fstat(file.get(), &info) != 0) {
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return {};
  }
  // Reads of a regular file never wait; the flag only matters to what was refused above.
  ::fcntl(file.get(), F_SETFL, O_RDONLY);
  return file;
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
  return fd < 0 || ::close(fd) == 0;
}

FileHandle OpenRegularFile(const fs::path& host, LinkRule links) {
  struct stat info {};
  return OpenRegular(host, links, info);
}

ReadResult ReadRegularFile(const fs::path& host, std::size_t limit, std::string& text,
                           LinkRule links) {
  text.clear();
  struct stat info {};
  FileHandle file = OpenRegular(host, links, info);
  if (!file) {
    return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing
           : errno == EACCES                   ? ReadResult::Failed
                                               : ReadResult::NotRegular;
  }
  // Room for the whole file at once, so that a large one is not copied each time it grows.
  text.reserve(std::min(static_cast<std::size_t>(info.st_size), limit));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      text.clear();
      return ReadResult::Failed;
    }
    if (n == 0) {
      return ReadResult::Read;
    }
    if (static_cast<std::size_t>(n) > limit - text.size()) {
      text.clear();
      return ReadResult::TooLarge;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

NewFile::NewFile(const fs::path& target, mode_t mode) : target_(target) {
  Create(target.parent_path(), mode);
}

NewFile::NewFile(const InFolder& where, mode_t mode) {
  Create(where.folder, mode);
}

void NewFile::Create(const fs::path& folder, mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path temp = folder / TempName();
    if (!detail::BeforeNewFile(temp)) {
      return;
    }
    file_ =
        FileHandle(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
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

bool NewFile::TakeAttributesOf(const fs::path& file, const struct stat& info) {
  // Ownership can only be kept when we may give it; a failure there changes nothing else.
  [[maybe_unused]] const int owner = ::fchown(fd(), info.st_uid, info.st_gid);
  CopyExtendedAttributes(file, fd());
  return ::fchmod(fd(), info.st_mode & 07777) == 0;
}

bool NewFile::SetModificationTime(time_t mtime) {
  const timespec times[2] = {{0, UTIME_NOW}, {mtime, 0}};
  return ::futimens(fd(), times) == 0;
}

bool NewFile::Commit() {
  struct stat existing {};
  // Only a file that stands there has anything to become.
  const Disposal disposal =
      ::lstat(target_.c_str(), &existing) == 0 ? DisposalFor(target_) : Disposal::Delete;
  return Commit(target_, Replace::Existing, disposal);
}

bool RenameFileNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno != EPERM && errno != EOPNOTSUPP) {
      return false;
    }
    // A file system without hard links either: the name is checked, then taken.
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0) {
      errno = EEXIST;
      return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  // The file stands under both names: the old one goes, or the new one, so it keeps one.
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
  }
  return true;
}

bool ReplaceFileContents(const fs::path& target, std::string_view bytes, const struct stat* like) {
  NewFile file(target);
  if (!file.ok() || (like && !file.TakeAttributesOf(target, *like))) {
    return false;
  }
  return file.Write(bytes.data(), bytes.size()) && ::fsync(file.fd()) == 0 && file.Commit();
}

}  // namespace win
