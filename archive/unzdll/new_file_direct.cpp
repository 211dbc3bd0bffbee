// The extraction library writes its members only into the working folder, the job's scratch,
// which no journal keeps: its new files are made and renamed into place directly.
#include <unistd.h>

#include <cerrno>

#include "platform/host_file.h"

namespace fs = std::filesystem;

namespace win::detail {

bool BeforeNewFile(const fs::path& /*temp*/) {
  return true;
}

void NewFileNotMade(const fs::path& /*temp*/) {}

bool BeforeNewFileWrite() {
  return true;
}

void FinishNewFile(int /*fd*/, const fs::path& /*temp*/) {}

void RemoveNewFile(const fs::path& temp) {
  ::unlink(temp.c_str());
}

bool PlaceNewFile(const fs::path& temp, const fs::path& target, Replace rule,
                  Disposal /*disposal*/) {
  return rule == Replace::Existing ? ::rename(temp.c_str(), target.c_str()) == 0
                                   : RenameFileNoReplace(temp, target);
}

}  // namespace win::detail
