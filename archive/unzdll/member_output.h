// A member's file while it is being written: a temporary file beside its target that becomes
// the target only when complete, so that a member that fails leaves neither a partial file
// nor a damaged earlier one. Symbolic links at the target are replaced, never followed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace unzdll {

class MemberOutput {
 public:
  // Creates the temporary file in folder; check ok() afterwards.
  explicit MemberOutput(const std::filesystem::path& folder);
  ~MemberOutput();  // removes the temporary file unless it was committed
  MemberOutput(const MemberOutput&) = delete;
  MemberOutput& operator=(const MemberOutput&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool Write(const char* data, size_t size);
  // Renames the complete file to target. Without overwrite an existing target is kept and
  // the commit fails with EEXIST in errno.
  bool Commit(const std::filesystem::path& target, bool overwrite, std::optional<time_t> mtime);

 private:
  std::filesystem::path tempPath_;
  int fd_ = -1;
  bool committed_ = false;
};

// The name under which `name` stands in folder as Windows finds it: the name itself when an
// entry of that spelling exists, else an entry that differs from it only in letter case (the
// same file on Windows), else `name` for a new entry.
std::string ExistingSpelling(const std::filesystem::path& folder, const std::string& name);

// Makes sure that every folder of `folders` exists below base as a real folder (not a link to
// somewhere else) and returns the innermost; nothing when one cannot be made. A folder whose
// name differs only in letter case is the folder asked for.
std::optional<std::filesystem::path> MakeFolders(const std::filesystem::path& base,
                                                 const std::vector<std::string>& folders);

}  // namespace unzdll
