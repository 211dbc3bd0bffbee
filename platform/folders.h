// Special folders and the running program's own path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace win {

constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_STARTMENU = 0x000B;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;

// "C:\users\<user>\Temp\", with its trailing backslash, as GetTempPathA gives it.
std::string GetTempPath();
// "C:\windows".
std::string GetWindowsDirectory();
// "C:\windows\system32".
std::string GetSystemDirectory();
// The file-system path of a shell special folder, without a trailing backslash; empty when
// the number is unknown.
std::optional<std::string> GetSpecialFolderLocation(int csidl);

// The running program's full Windows path (GetModuleFileName of the executable).
std::string GetModuleFileName();
// The host path of the running program.
std::filesystem::path ModuleHostPath();
// Tests run the form as if it were a program in another folder.
void SetModulePath(const std::filesystem::path& hostExecutable);

}  // namespace win
