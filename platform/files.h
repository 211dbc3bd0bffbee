// File and folder functions with the Win32 results that the program relies on.
#pragma once

#include <string>

#include "platform/host_file.h"
#include "platform/types.h"

namespace win {

// One level only: fails when the folder exists or its parent is missing, and for a folder path
// of 248 characters or more.
bool CreateDirectory(const std::string& path);
// Only an empty folder.
bool RemoveDirectory(const std::string& path);
// Refused for a read-only file and for folders. A symbolic link is removed itself. What is
// deleted goes as the running job's rule says (host_file.h), or as `disposal` says.
bool DeleteFile(const std::string& path);
bool DeleteFile(const std::string& path, Disposal disposal);
// Refused when the new name exists.
bool MoveFile(const std::string& from, const std::string& to);

// INVALID_FILE_ATTRIBUTES when nothing is there. Read-only is the owner's write bit; hidden,
// system and archive live in user.DOSATTRIB; folders carry FILE_ATTRIBUTE_DIRECTORY.
DWORD GetFileAttributes(const std::string& path);
// 0 and FILE_ATTRIBUTE_NORMAL both mean "no attributes". Refused for a symbolic link, whose
// target is not the link's to change, and for a change to a file that has other names (hard
// links), which would change them too.
bool SetFileAttributes(const std::string& path, DWORD attributes);

bool FileExists(const std::string& path);       // an existing regular file, not a pipe or device
bool DirectoryExists(const std::string& path);  // an existing folder
// The entry itself is a symbolic link (a reparse point to Windows), whatever it points at; a
// drive's root never is.
bool IsSymbolicLink(const std::string& path);

}  // namespace win
