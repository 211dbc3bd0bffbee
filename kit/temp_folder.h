// A folder of the caller's own under the system's temporary folder, for tests and benchmarks:
// made fresh, and removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace kit {

class TempFolder {
 public:
  // "<temp>/<stem>-XXXXXX"; throws std::runtime_error when it cannot be made.
  explicit TempFolder(const std::string& stem = "qzr-test");
  // Files and folders that a test marked read-only get the owner's write bits back first.
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kit
