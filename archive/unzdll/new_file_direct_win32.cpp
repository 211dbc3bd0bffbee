// The extraction library's new files on Windows, made and renamed into place directly, as
// new_file_direct.cpp says: MoveFileExW replaces what stands at the name, a link included,
// which it never follows.
#include <windows.h>

#include "platform/host_errno_win32.h"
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
  DeleteFileW(temp.c_str());
}

bool PlaceNewFile(const fs::path& temp, const fs::path& target, Replace rule,
                  Disposal /*disposal*/) {
  if (rule == Replace::Never) {
    return RenameFileNoReplace(temp, target);
  }
  return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ||
         FailWithLastError();
}

}  // namespace win::detail
