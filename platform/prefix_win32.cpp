// On Windows there is no prefix: a drive is the system's own, and a Windows path names the file
// that Windows finds there. A test alone gives drive C: a folder of its own (UsePrefix; an empty
// path gives the drive back), as the prefix backend's tests give each test a prefix, so that no
// test writes to the real C:; the program never does. The prefix's skeleton (PrefixMade,
// MakePrefix) is the prefix backend's alone and does not exist here.
#include <cctype>
#include <mutex>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/prefix.h"
#include "product/product.h"

#include "platform/system_api_win32.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace fs = std::filesystem;

namespace win {

namespace {

struct TestDrive {
  std::mutex mutex;
  fs::path prefix;
  std::optional<fs::path> driveC;
};

TestDrive& Test() {
  static TestDrive test;
  return test;
}

}  // namespace

const fs::path& Prefix() {
  return Test().prefix;
}

void UsePrefix(const fs::path& prefix) {
  if (prefix.empty()) {
    // Drive C: is the system's again.
    TestDrive& test = Test();
    std::lock_guard lock(test.mutex);
    test.prefix.clear();
    test.driveC.reset();
    return;
  }
  const fs::path full = fs::absolute(prefix).lexically_normal();
  const fs::path driveC = full / "drive_c";
  // Laid out as a fresh prefix is, so that a test finds the same folders on both systems.
  const std::u16string user = AnsiToWide(UserName());
  const fs::path profile = driveC / L"users" / std::wstring(user.begin(), user.end());
  for (const fs::path& folder :
       {driveC / L"windows" / L"system32", driveC / L"Program Files", profile / L"Temp",
        profile / L"AppData" / L"Roaming" / L"Microsoft" / L"Windows" / L"Start Menu" /
            L"Programs"}) {
    fs::create_directories(folder);
  }
  {
    TestDrive& test = Test();
    std::lock_guard lock(test.mutex);
    test.prefix = full;
    test.driveC = driveC;
  }
  // As a fresh prefix starts at "C:\".
  ::SetCurrentDirectoryW(driveC.c_str());
  detail::ForgetModulePath();
}

// The machine's program data, as the installation is the machine's: the next setup program
// finds a killed run's journal whoever starts it. The journal's own checks answer for whose it
// is, as the folder lets every user make files in it.
const fs::path& JobsFolder() {
  if (!Prefix().empty()) {
    return Prefix();
  }
  static const fs::path folder = [] {
    PWSTR data = nullptr;
    fs::path found;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_CREATE, nullptr, &data)) &&
        data) {
      const std::u16string name = AnsiToWide(std::string(product::Name) + " Setup");
      found = fs::path(data) / std::wstring(name.begin(), name.end());
      ::CreateDirectoryW(found.c_str(), nullptr);
    }
    ::CoTaskMemFree(data);
    return found;
  }();
  return folder;
}

const std::string& UserName() {
  static const std::string name = [] {
    wchar_t buffer[257] = {};
    ::DWORD size = 257;
    if (::GetUserNameW(buffer, &size) && buffer[0]) {
      const std::wstring wide(buffer);
      return WideToAnsi(std::u16string(wide.begin(), wide.end()));
    }
    return std::string("user");
  }();
  return name;
}

std::optional<fs::path> DriveRoot(char letter) {
  const auto upper = static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(letter)));
  if (upper < L'A' || upper > L'Z') {
    return std::nullopt;
  }
  if (upper == L'C') {
    TestDrive& test = Test();
    std::lock_guard lock(test.mutex);
    if (test.driveC) {
      return test.driveC;
    }
  }
  const wchar_t root[] = {upper, L':', L'\\', L'\0'};
  const UINT type = ::GetDriveTypeW(root);
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) {
    return std::nullopt;
  }
  return fs::path(root);
}

}  // namespace win
