// NewFile's steps in the program on Windows itself. No job's journal exists on Windows yet, so
// each new file is made and placed at once, as the prefix backend places one outside a job. A
// file that a commit would send to the Recycle Bin is not replaced (ENOSYS) until the Recycle
// Bin is the layer's: a user's file is never lost for want of it.
#include <cerrno>

#include "platform/host_file.h"

#include "platform/host_errno_win32.h"
#include "platform/system_api_win32.h"

namespace fs = std::filesystem;

namespace win::detail {

bool BeforeNewFile(const fs::path& /*temp*/) {
  return true;
}

void NewFileNotMade(const fs::path& /*temp*/) {}

bool BeforeNewFileWrite() {
  return true;
}

// ReplaceFileContents flushes what it writes itself; the rest is flushed with its job's, once
// jobs have a journal here.
void FinishNewFile(int /*fd*/, const fs::path& /*temp*/) {}

void RemoveNewFile(const fs::path& temp) {
  ::DeleteFileW(temp.c_str());
}

bool PlaceNewFile(const fs::path& temp, const fs::path& target, Replace rule, Disposal disposal) {
  const ::DWORD existing = ::GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (rule == Replace::Never) {
      errno = EEXIST;
      return false;
    }
    // A link to a folder is a folder's reparse point, which no file replaces either.
    if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
      return false;
    }
    if (disposal == Disposal::Trash) {
      errno = ENOSYS;
      return false;
    }
  }
  if (rule == Replace::Never) {
    return RenameFileNoReplace(temp, target);
  }
  // MOVEFILE_REPLACE_EXISTING replaces a file or a link of that name, and never follows a link;
  // it refuses a read-only file, as Windows does.
  return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ||
         FailWithLastError();
}

}  // namespace win::detail
