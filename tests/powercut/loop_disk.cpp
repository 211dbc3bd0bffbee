#include "tests/powercut/loop_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "kit/run.h"
#include "tests/support/power_cut.h"

namespace fs = std::filesystem;

namespace powercut {

namespace {

constexpr char kImageStem[] = "qzr-powercut-";

// ext4 replaces a file renamed over another with its data first (auto_da_alloc), which would
// hide a missing flush before such a rename; the test asks for no such help. The log is
// committed only when asked (or after five minutes), so that nothing reaches the disk that the
// program did not put there: any state the disk can be left in at a real cut.
constexpr char kMountOptions[] = "noauto_da_alloc,commit=300";

void RunTool(const std::vector<std::string>& argv) {
  kit::RunOrThrow(argv);
}

// A free loop device, now holding the image.
std::string Attach(const fs::path& image) {
  std::string device = kit::RunOrThrow({"losetup", "--find", "--show", image.string()});
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) {
    device.pop_back();
  }
  if (!device.starts_with("/dev/")) {
    throw std::runtime_error("losetup named no device for " + image.string() + ": " + device);
  }
  return device;
}

// Lets go of the loop devices that hold an image of a folder whose test was killed; one still
// mounted goes once its mount does.
void DetachImagesOf(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string devices;
    if (kit::Run(
            {"losetup", "--noheadings", "--output", "NAME", "--associated", it->path().string()},
            &devices) != 0) {
      continue;
    }
    std::istringstream lines(devices);
    for (std::string device; std::getline(lines, device);) {
      if (device.starts_with("/dev/")) {
        kit::Run({"losetup", "--detach", device});
      }
    }
  }
}

}  // namespace

std::string WhyNoLoopMounts() {
  static const std::string why = []() -> std::string {
    if (::geteuid() != 0) {
      return "mounting a disk image needs root";
    }
    // The process's mounts are its own, and go with it.
    if (::unshare(CLONE_NEWNS) != 0) {
      return std::string("no mount namespace of the test's own: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    }
    return "";
  }();
  return why;
}

ImageFolder::ImageFolder() {
  std::error_code ec;
  const fs::path base =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  // Images of test processes that were killed before they could remove them hold memory.
  for (auto it = fs::directory_iterator(base, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kImageStem)) {
      continue;
    }
    const long pid = std::strtol(name.c_str() + sizeof kImageStem - 1, nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      DetachImagesOf(it->path());
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
  std::string pattern = (base / (kImageStem + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot create a folder under " + base.string());
  }
  path_ = pattern;
}

ImageFolder::~ImageFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

LoopDisk::LoopDisk(fs::path image, fs::path mountPoint)
    : image_(std::move(image)), mountPoint_(std::move(mountPoint)) {}

LoopDisk::~LoopDisk() {
  if (mounted_) {
    // A mount that something still holds goes once that lets go, and its device with it.
    if (kit::Run({"umount", mountPoint_.string()}) != 0) {
      kit::Run({"umount", "-l", mountPoint_.string()});
    }
  }
  if (!device_.empty()) {
    kit::Run({"losetup", "--detach", device_});
  }
}

void LoopDisk::Format(std::uintmax_t bytes) {
  if (!device_.empty()) {
    throw std::logic_error("a disk in use is not formatted");
  }
  fs::remove(image_);
  {
    const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
      const int error = errno;
      if (fd >= 0) {
        ::close(fd);
      }
      throw std::runtime_error("cannot make " + image_.string() + ": " + std::strerror(error));
    }
    ::close(fd);
  }
  // Blocks of 4 KiB, as a disk of any size has them (a small image would get 1 KiB).
  RunTool({"mkfs.ext4", "-q", "-F", "-b", "4096", "-E", "lazy_itable_init=0,lazy_journal_init=0",
           image_.string()});
}

void LoopDisk::Mount() {
  fs::create_directories(mountPoint_);
  if (device_.empty()) {
    device_ = Attach(image_);
  }
  RunTool({"mount", "-t", "ext4", "-o", kMountOptions, device_, mountPoint_.string()});
  mounted_ = true;
}

void LoopDisk::Unmount() {
  if (!mounted_) {
    return;
  }
  RunTool({"umount", mountPoint_.string()});
  mounted_ = false;
}

void LoopDisk::Sync() {
  const int fd = ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::syncfs(fd) == 0;
  const int error = errno;
  if (fd >= 0) {
    ::close(fd);
  }
  if (!synced) {
    throw std::runtime_error("cannot sync " + mountPoint_.string() + ": " + std::strerror(error));
  }
}

void LoopDisk::CutPower() {
  if (!powercut::CutPower(mountPoint_.c_str())) {
    throw std::runtime_error("cannot cut the power of " + mountPoint_.string() + ": " +
                             std::strerror(errno));
  }
}

void LoopDisk::SaveTo(const fs::path& copy) const {
  RunTool({"cp", "--sparse=always", image_.string(), copy.string()});
}

// The loop device reads the image through its file, which the copy rewrites in place; the device's
// own cache went with the last unmount.
void LoopDisk::RestoreFrom(const fs::path& copy) {
  if (mounted_) {
    throw std::logic_error("a mounted disk is not restored");
  }
  RunTool({"cp", "--sparse=always", copy.string(), image_.string()});
}

void LoopDisk::ChangeDevice() {
  if (mounted_) {
    throw std::logic_error("a mounted disk keeps its device");
  }
  // Taken while the old one still holds the image, so it cannot be the same.
  const std::string other = Attach(image_);
  if (!device_.empty()) {
    RunTool({"losetup", "--detach", device_});
  }
  device_ = other;
}

}  // namespace powercut
