// TZipBuilder::CopyFile: a copy that keeps the source's date and sends the file it replaces to
// the desktop trash (where Wine keeps its Recycle Bin), as the shell's undoable delete does.
// Unlike a plain copy over the destination, the new file is written under a temporary name
// beside it and renamed into place, so the destination is never a partial file: a copy that
// fails leaves the old destination as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include "archive/event_pump.h"
#include "archive/zipbuilder.h"
#include "platform/host_file.h"
#include "platform/paths.h"
#include "platform/step_log.h"

namespace fs = std::filesystem;

namespace zip {

namespace {

constexpr size_t kChunkSize = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

// The new file under a name of its own beside the destination; removed unless kept.
class TempCopy {
 public:
  explicit TempCopy(const fs::path& folder) {
    static std::minstd_rand generator(static_cast<unsigned>(getpid()) ^
                                      static_cast<unsigned>(time(nullptr)));
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[40];
      std::snprintf(name, sizeof name, ".qzrcopy-%08x.tmp", static_cast<unsigned>(generator()));
      path_ = folder / name;
      int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0 || errno != EEXIST) {
        file_.Reset(fd);
        break;
      }
    }
  }
  ~TempCopy() {
    file_.Close();
    if (!kept_) {
      unlink(path_.c_str());
    }
  }
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;

  int fd() const { return file_.get(); }
  bool Close() { return file_.Close(); }
  bool RenameTo(const fs::path& target) {
    kept_ = rename(path_.c_str(), target.c_str()) == 0;
    return kept_;
  }

 private:
  fs::path path_;
  Descriptor file_;
  bool kept_ = false;
};

// Streams source into the temporary file, pumping events between pieces. Returns 0 or a
// kCopy* code.
int CopyContents(int source, int target) {
  std::vector<char> buffer(kChunkSize);
  for (;;) {
    ssize_t n = read(source, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return kCopyReadError;
    }
    if (n == 0) {
      return 0;
    }
    if (!win::WriteAll(target, buffer.data(), static_cast<size_t>(n))) {
      return kCopyWriteError;
    }
    PumpEvents();
  }
}

int CopyReplacing(const std::string& source, const std::string& destination,
                  THowToDelete howToDelete) {
  std::optional<fs::path> from = win::ToHost(source);
  if (!from) {
    return kCopySourceMissing;
  }
  std::optional<fs::path> to = win::ToHost(destination);
  if (!to || to->filename().empty()) {
    return kCopyBadDestination;
  }
  // O_NONBLOCK: a pipe in the source's place would otherwise hold the copy for ever.
  Descriptor input(open(from->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat sourceStat;
  if (input.get() < 0 || fstat(input.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
    return kCopySourceMissing;
  }
  fcntl(input.get(), F_SETFL, O_RDONLY);
  struct stat targetStat;
  bool targetExists = lstat(to->c_str(), &targetStat) == 0;
  if (targetExists) {
    struct stat resolved;
    if (stat(to->c_str(), &resolved) == 0) {
      // The same file under another name (or through a link): copying it onto itself would
      // first send it to the trash; it is already where it should be.
      if (resolved.st_dev == sourceStat.st_dev && resolved.st_ino == sourceStat.st_ino) {
        return 0;
      }
      if (S_ISDIR(resolved.st_mode)) {
        return kCopyBadDestination;
      }
    }
  }

  TempCopy copy(to->parent_path());
  if (copy.fd() < 0) {
    return kCopyWriteError;
  }
  if (int result = CopyContents(input.get(), copy.fd()); result != 0) {
    return result;
  }
  // The source's permissions keep a copied program runnable; its dates are the file's date.
  // A date that cannot be set does not fail the copy.
  fchmod(copy.fd(), sourceStat.st_mode & 07777);
  const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
  futimens(copy.fd(), times);
  // A copy that replaces a file is on disk before the old one goes to the trash, so a crash
  // cannot leave neither. A new name has nothing to lose, and waiting there for the disk to
  // take the whole archive would cost an installation more than the copy itself.
  if ((targetExists && fsync(copy.fd()) != 0) || !copy.Close()) {
    return kCopyWriteError;
  }

  if (targetExists && howToDelete == THowToDelete::htdAllowUndo) {
    // Where no trash can take the file (a volume without one), the rename below replaces it
    // for good, as the shell deletes outright on a drive without a Recycle Bin.
    QFile::moveToTrash(QFile::decodeName(to->c_str()));
  }
  if (!copy.RenameTo(*to)) {
    return kCopyReplaceError;
  }
  return 0;
}

}  // namespace

int TZipBuilder::CopyFile(const std::string& source, const std::string& destination) {
  try {
    const int result = CopyReplacing(source, destination, HowToDelete);
    if (result == 0) {
      win::LogStep("Copied " + win::GetFullPathName(source) + " to " +
                   win::GetFullPathName(destination));
    }
    return result;
  } catch (const std::exception&) {
    return kCopyWriteError;
  }
}

}  // namespace zip
