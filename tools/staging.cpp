/*
 * Makes a uniquely named ".mkdist-XXXXXX" folder with mkdtemp in the destination's parent. Commit
 * renames finished files out of it, and the destructor removes it with anything left uncommitted.
 * Because staging and destination share one parent, each rename stays on one file system.
 */
#include "tools/staging.h"

#include <cstdlib>
#include <string>

#include "tools/build_error.h"

namespace fs = std::filesystem;

namespace mkdist {

StagingFolder::StagingFolder(const fs::path& destination) {
  fs::path parent = fs::absolute(destination).parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  std::string pattern = (parent / ".mkdist-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data())) {
    throw BuildError(parent.string() + ": cannot make a staging folder there");
  }
  path_ = pattern;
}

StagingFolder::~StagingFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void StagingFolder::Commit(const fs::path& staged, const fs::path& destination) {
  std::error_code ec;
  fs::rename(staged, destination, ec);
  if (ec) {
    throw BuildError(destination.string() + ": cannot be written: " + ec.message());
  }
}

}  // namespace mkdist
