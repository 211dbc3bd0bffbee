#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

namespace win {

namespace fs = std::filesystem;

namespace {

// Extended attributes carry the file's hidden, system and archive bits; the new copy keeps them.
void CopyAttributes(const fs::path& from, int to) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) {
    return;
  }
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) {
    return;
  }
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t pos = 0; pos < names.size();) {
    const std::string name = names.c_str() + pos;
    pos += name.size() + 1;
    const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) {
      continue;
    }
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t read = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (read >= 0) {
      ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(read), 0);
    }
  }
}

}  // namespace

bool ReplaceFileContents(const fs::path& target, std::string_view text, const struct stat* like) {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  const fs::path folder = target.parent_path();
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = (folder / ("." + target.filename().string() + "." + std::to_string(seed()) + "." +
                      std::to_string(counter++) + ".tmp"))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      return false;
    }
  }
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  if (like) {
    // Ownership can only be kept when we may give it; a failure there changes nothing else.
    [[maybe_unused]] const int owner = ::fchown(fd, like->st_uid, like->st_gid);
    ok = ::fchmod(fd, like->st_mode & 07777) == 0;
    CopyAttributes(target, fd);
  }
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n > 0;
    done += ok ? static_cast<std::size_t>(n) : 0;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
  }
  return ok;
}

}  // namespace win
