#include "archive/unzdll/member_output.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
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

namespace {

// The characters of a UTF-8 name; a byte that starts no whole sequence stands for itself.
std::u32string CodePoints(std::string_view name) {
  std::u32string out;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    char32_t cp = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool whole = length > 1 && i + length <= name.size();
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      whole = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (whole) {
      out += cp;
      i += length;
    } else {
      out += lead;
      ++i;
    }
  }
  return out;
}

// Windows compares file names by the upper case of each character, Unicode's simple mapping.
class NameFolder {
 public:
  NameFolder() : unicode_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}
  ~NameFolder() {
    if (unicode_) {
      freelocale(unicode_);
    }
  }
  NameFolder(const NameFolder&) = delete;
  NameFolder& operator=(const NameFolder&) = delete;

  std::u32string Fold(std::string_view name) const {
    std::u32string folded = CodePoints(name);
    for (char32_t& c : folded) {
      if (unicode_) {
        c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode_));
      } else if (c >= U'a' && c <= U'z') {
        c -= U'a' - U'A';
      }
    }
    return folded;
  }

 private:
  locale_t unicode_;
};

}  // namespace

std::string ExistingSpelling(const std::filesystem::path& folder, const std::string& name) {
  struct stat info;
  if (lstat((folder / name).c_str(), &info) == 0) {
    return name;
  }
  const NameFolder names;
  const std::u32string wanted = names.Fold(name);
  std::optional<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (names.Fold(entry) != wanted) {
      continue;
    }
    // Several spellings can stand side by side on Linux; the program's layer takes the first
    // in order, and so the file written is the one that the program reads.
    if (!found || entry < *found) {
      found = entry;
    }
  }
  return found.value_or(name);
}

std::optional<std::filesystem::path> MakeFolders(const std::filesystem::path& base,
                                                 const std::vector<std::string>& folders) {
  std::filesystem::path current = base;
  for (const auto& folder : folders) {
    current /= ExistingSpelling(current, folder);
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
