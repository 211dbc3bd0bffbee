// Special folders at the places Wine gives them, and the running program's own path.
//
// The answers are the names Windows would report; they are not created on demand. A fresh
// prefix gets the temporary and Start-menu folders with its skeleton; in an existing prefix
// Wine made them at its first start, and creating them behind its back could only hide a
// broken prefix, whose failure the program then reports when it uses the folder.
#include "platform/folders.h"

#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace win {

namespace {

std::optional<fs::path>& ModuleOverride() {
  static std::optional<fs::path> path;
  return path;
}

std::string UserProfile() {
  return "C:\\users\\" + UserName();
}

}  // namespace

namespace detail {

void ForgetModulePath() {
  ModuleOverride().reset();
}

}  // namespace detail

std::string GetTempPath() {
  return UserProfile() + "\\Temp\\";
}

std::string GetWindowsDirectory() {
  return "C:\\windows";
}

std::string GetSystemDirectory() {
  return "C:\\windows\\system32";
}

std::optional<std::string> GetSpecialFolderLocation(int csidl) {
  const std::string appData = UserProfile() + "\\AppData\\Roaming";
  const std::string startMenu = appData + "\\Microsoft\\Windows\\Start Menu";
  switch (csidl) {
    case CSIDL_PROGRAMS:
      return startMenu + "\\Programs";
    case CSIDL_STARTMENU:
      return startMenu;
    case CSIDL_APPDATA:
      return appData;
    case CSIDL_PERSONAL:
      return UserProfile() + "\\Documents";
    case CSIDL_DESKTOPDIRECTORY:
      return UserProfile() + "\\Desktop";
    default:
      return std::nullopt;
  }
}

std::string GetModuleFileName() {
  return FromHost(ModuleHostPath());
}

fs::path ModuleHostPath() {
  if (const auto& path = ModuleOverride()) {
    return *path;
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

void SetModulePath(const fs::path& hostExecutable) {
  ModuleOverride() = fs::absolute(hostExecutable);
}

}  // namespace win
