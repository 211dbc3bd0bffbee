// Special folders on Windows itself, where Windows keeps them: the temporary folder from
// GetTempPathW, the Windows and system folders, the shell's folders from SHGetKnownFolderPath,
// and the running program's own path from GetModuleFileNameW. A folder whose name the code page
// cannot spell is out of reach of the program's 8-bit paths, and is not reported.
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/internal.h"
#include "platform/paths.h"

#include "platform/system_api_win32.h"

// The known folders' identifiers and SHGetKnownFolderPath.
#include <knownfolders.h>
#include <shlobj.h>

namespace fs = std::filesystem;

namespace win {

namespace {

std::optional<fs::path>& ModuleOverride() {
  static std::optional<fs::path> path;
  return path;
}

// The wide text in the code page, when the code page spells it.
std::optional<std::string> Spelt(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  std::string ansi = WideToAnsi(units);
  if (AnsiToWide(ansi) != units) {
    return std::nullopt;
  }
  return ansi;
}

// A folder that a Win32 call writes into a buffer, given its size, answering the length.
template <class Call>
std::string FolderFrom(Call call) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const ::UINT length = call(buffer.data(), static_cast<::UINT>(buffer.size()));
    if (length == 0) {
      return std::string();
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return Spelt(buffer).value_or(std::string());
    }
    buffer.resize(length + 1);
  }
}

}  // namespace

namespace detail {

void ForgetModulePath() {
  ModuleOverride().reset();
}

}  // namespace detail

std::string GetTempPath() {
  return FolderFrom([](wchar_t* buffer, ::UINT size) { return ::GetTempPathW(size, buffer); });
}

std::string GetWindowsDirectory() {
  return FolderFrom(
      [](wchar_t* buffer, ::UINT size) { return ::GetWindowsDirectoryW(buffer, size); });
}

std::string GetSystemDirectory() {
  return FolderFrom(
      [](wchar_t* buffer, ::UINT size) { return ::GetSystemDirectoryW(buffer, size); });
}

std::optional<std::string> GetSpecialFolderLocation(int csidl) {
  const KNOWNFOLDERID* id = nullptr;
  switch (csidl) {
    case CSIDL_PROGRAMS:
      id = &FOLDERID_Programs;
      break;
    case CSIDL_STARTMENU:
      id = &FOLDERID_StartMenu;
      break;
    case CSIDL_APPDATA:
      id = &FOLDERID_RoamingAppData;
      break;
    case CSIDL_PERSONAL:
      id = &FOLDERID_Documents;
      break;
    case CSIDL_DESKTOPDIRECTORY:
      id = &FOLDERID_Desktop;
      break;
    default:
      return std::nullopt;
  }
  PWSTR path = nullptr;
  // As the folder stands, without creating it: a missing Start menu is a broken profile, which
  // the program reports when it uses the folder.
  const ::HRESULT hr = ::SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::string> folder;
  if (SUCCEEDED(hr) && path) {
    folder = Spelt(path);
  }
  ::CoTaskMemFree(path);
  return folder;
}

std::string GetModuleFileName() {
  return FromHost(ModuleHostPath());
}

fs::path ModuleHostPath() {
  if (const auto& path = ModuleOverride()) {
    return *path;
  }
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const ::DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<::DWORD>(buffer.size()));
    if (length == 0) {
      return fs::path();
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

void SetModulePath(const fs::path& hostExecutable) {
  ModuleOverride() = fs::absolute(hostExecutable);
}

}  // namespace win
