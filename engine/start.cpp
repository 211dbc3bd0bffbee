#include "engine/start.h"

#include <optional>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/search.h"
#include "platform/types.h"

namespace engine {

std::string GetSpecialFolderPath(int csidl) {
  const std::optional<std::string> folder = win::GetSpecialFolderLocation(csidl);
  // The shell hands the path over in a MAX_PATH buffer; a longer one does not come back.
  if (!folder || folder->size() >= win::MAX_PATH) {
    return "";
  }
  return *folder;
}

Folders SettleFolders() {
  return {win::GetTempPath() + "qzrinst\\",
          GetSpecialFolderPath(win::CSIDL_PROGRAMS) + "\\Halvenor Player II\\"};
}

void EmptyWorkingFolder(const std::string& tempFolder) {
  // Before the folders are settled there is no working folder, and "*.*" alone would mean the
  // current one.
  if (tempFolder.empty() || win::IsSymbolicLink(tempFolder)) {
    return;
  }
  constexpr win::DWORD kFiles =
      win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE;
  win::FileSearch search(tempFolder + "*.*", kFiles);
  for (win::TSearchRec found; search.Next(found);) {
    win::SetFileAttributes(tempFolder + found.Name, 0);
    win::DeleteFile(tempFolder + found.Name);
  }
  win::RemoveDirectory(tempFolder);
}

}  // namespace engine
