// Windows path strings and their meaning on the host file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace win {

// The process's current folder as a Windows path ("C:\users\me", "D:\").
std::string GetCurrentDirectory();
// Fails (false) when the path is not an existing folder.
bool SetCurrentDirectory(const std::string& path);

// The absolute, folded Windows form of a path: drive letter upper case, "\" separators,
// repeated separators collapsed, "." and ".." folded (never above the root), no trailing
// separator except on a drive root ("C:\"). Relative paths resolve against the current folder.
// Empty for what is not a local path: the empty text, UNC and device paths.
std::string GetFullPathName(const std::string& path);

// Whether a path is drive-absolute, "X:\..." or "X:/...": Windows' form of a full path, never
// relative to the current folder and never a path of the host.
bool IsDriveAbsolute(const std::string& path);

// The host path for a Windows path. Each existing component is matched without regard to
// letter case (exact match first); components that do not exist keep the case given. Empty
// when the drive does not exist, the text is not a local path (empty, UNC or device), or its
// full form has MAX_PATH characters or more, which no ANSI file function takes.
std::optional<std::filesystem::path> ToHost(const std::string& path);

// The Windows path of a host path: the drive whose target holds it most closely, else Z:.
std::string FromHost(const std::filesystem::path& host);
// A host path as the log names it: its Windows path on a drive of the prefix, and the host path
// itself where only Z: (the whole system) would hold it, as for the desktop's menus and trash.
std::string LogName(const std::filesystem::path& host);

// Text helpers with the class library's rules.
// "C:\a\b.txt" -> "C:\a\" (up to and including the last "\" or ":").
std::string ExtractFilePath(const std::string& path);
// "C:\a\b.txt" -> "C:\a"; a final backslash is kept after ":" or another "\" ("C:\x" -> "C:\").
std::string ExtractFileDir(const std::string& path);
// "C:\a\b.txt" -> "b.txt".
std::string ExtractFileName(const std::string& path);

}  // namespace win
