// Member folders on Windows itself, whose file systems match names without regard to letter
// case on their own: the spelling that an entry already has is what FindFirstFileExW tells of
// it, so that a member written again keeps its file's name as it stands.
#include <windows.h>

#include "archive/unzdll/host_io.h"
#include "archive/unzdll/member_folders.h"

namespace unzdll {

std::string ExistingSpelling(const std::filesystem::path& folder, const std::string& name) {
  // The member's name holds no wildcard (TargetForMember refuses them), so this finds the one
  // entry of that name, if any.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder / HostPath(name)).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    return name;
  }
  FindClose(search);
  return PathText(std::filesystem::path(found.cFileName));
}

std::optional<std::filesystem::path> MakeFolders(const std::filesystem::path& base,
                                                 const std::vector<std::string>& folders) {
  std::filesystem::path current = base;
  for (const auto& folder : folders) {
    current /= HostPath(ExistingSpelling(current, folder));
    if (!CreateDirectoryW(current.c_str(), nullptr)) {
      // A link (a symbolic link or a junction) in a folder's place leads elsewhere: refused.
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(current.c_str());
      if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
          !(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return std::nullopt;
      }
    }
  }
  return current;
}

}  // namespace unzdll
