#include "archive/unzdll/member_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/host_file.h"
namespace unzdll {

static std::string TempName(unsigned attempt) {
  static std::minstd_rand generator(static_cast<unsigned>(getpid()) ^
                                    static_cast<unsigned>(time(nullptr)));
  char name[40];
  std::snprintf(name, sizeof name, ".unzdll-%08x-%u.tmp", static_cast<unsigned>(generator()),
                attempt);
  return name;
}

MemberOutput::MemberOutput(const std::filesystem::path& folder) {
  for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = folder / TempName(attempt);
    // 0666 less the umask: the file ends up with the modes of any other new file.
    fd_ = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0 && errno != EEXIST) {
      break;
    }
  }
}

MemberOutput::~MemberOutput() {
  if (fd_ >= 0) {
    close(fd_);
  }
  if (!committed_ && !tempPath_.empty()) {
    unlink(tempPath_.c_str());
  }
}

bool MemberOutput::Write(const char* data, size_t size) {
  return win::WriteAll(fd_, data, size);
}

bool MemberOutput::Commit(const std::filesystem::path& target, bool overwrite,
                          std::optional<time_t> mtime) {
  if (mtime) {
    // The member's own date; a failure here costs the date only.
    timespec times[2] = {{0, UTIME_NOW}, {*mtime, 0}};
    futimens(fd_, times);
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    return false;
  }
  if (overwrite) {
    if (rename(tempPath_.c_str(), target.c_str()) != 0) {
      return false;
    }
  } else if (renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
             0) {
    if (errno != EINVAL && errno != ENOSYS) {
      return false;
    }
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name too.
    if (link(tempPath_.c_str(), target.c_str()) != 0) {
      return false;
    }
    unlink(tempPath_.c_str());
  }
  committed_ = true;
  return true;
}

std::optional<std::filesystem::path> MakeFolders(const std::filesystem::path& base,
                                                 const std::vector<std::string>& folders) {
  std::filesystem::path current = base;
  for (const auto& folder : folders) {
    current /= folder;
    if (mkdir(current.c_str(), 0777) != 0) {
      struct stat st;
      if (errno != EEXIST || lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
      }
    }
  }
  return current;
}

}  // namespace unzdll
