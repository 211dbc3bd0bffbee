#include "tests/hostile/small_drive.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace hostile {

std::size_t PageSize() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TmpfsMount::TmpfsMount(const fs::path& folder, std::size_t bytes) : folder_(folder) {
  fs::create_directories(folder_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    reason_ = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
  }
}

TmpfsMount::~TmpfsMount() {
  if (mounted_) {
    umount2(folder_.c_str(), MNT_DETACH);
  }
}

void SmallDrive::SetUp() {
  HostileTest::SetUp();
  drive_ = std::make_unique<TmpfsMount>(tmp_.path() / "small", 256 * PageSize());
  if (!drive_->mounted()) {
    GTEST_SKIP() << drive_->reason();
  }
  ASSERT_TRUE(win::DriveRoot('C'));
  fs::create_directory_symlink(tmp_.path() / "small", prefix() / "dosdevices" / "d:");
}

void SmallDrive::FillLeaving(std::size_t pages) {
  const fs::path root = tmp_.path() / "small";
  struct statvfs info {};
  ASSERT_EQ(statvfs(root.c_str(), &info), 0);
  const std::size_t free = info.f_bavail * info.f_frsize;
  const std::size_t left = pages * PageSize();
  ASSERT_GT(free, left);
  testenv::WriteFile(root / "filler.bin", std::string(free - left, 'f'));
  ASSERT_EQ(statvfs(root.c_str(), &info), 0);
  ASSERT_EQ(info.f_bavail * info.f_frsize, left);
}

}  // namespace hostile
