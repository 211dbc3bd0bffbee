// Drive D: on a small file system of its own, so that a test can fill it: a tmpfs mounted on
// a folder of the test's, when the system lets the test mount one; otherwise the test skips
// and says why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/hostile/hostile_fixture.h"

namespace hostile {

// tmpfs counts its room in pages, and every small file takes one.
std::size_t PageSize();

// A small tmpfs mounted on a folder for the lifetime of the object.
class TmpfsMount {
 public:
  TmpfsMount(const std::filesystem::path& folder, std::size_t bytes);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string reason_;
};

class SmallDrive : public HostileTest {
 protected:
  void SetUp() override;

  // The host folder of D:\Halvenor.
  std::filesystem::path destination() const { return tmp_.path() / "small" / "Halvenor"; }
  // Takes all but `pages` of the drive's free room with a file of the user's.
  void FillLeaving(std::size_t pages);

 private:
  std::unique_ptr<TmpfsMount> drive_;
};

}  // namespace hostile
