// The Wine prefix and its drive letters.
//
// Drives are the dosdevices/<x>: symlinks, as Wine keeps them. A prefix without dosdevices/ is
// given the few folders a fresh Windows installation has and that the program expects, once a
// job writes into it, and reads as those until then; a prefix that has dosdevices/ is Wine's (or
// the user's) and is never altered.
#include "platform/prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "platform/internal.h"

namespace fs = std::filesystem;

namespace win {

namespace {

std::optional<fs::path>& PrefixSlot() {
  static std::optional<fs::path> prefix;
  return prefix;
}

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) {
    return home;
  }
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    return entry->pw_dir;
  }
  return "/";
}

fs::path DefaultPrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    return fs::absolute(prefix);
  }
  return HomeFolder() / ".wine";
}

// Creates what a first start of Wine would give the program. Failures are left to show
// themselves: a drive or folder that could not be made is reported by the call that needs it.
void MakeSkeleton(const fs::path& prefix) {
  const fs::path devices = prefix / "dosdevices";
  std::error_code ec;
  if (fs::exists(devices, ec) || fs::is_symlink(devices, ec)) {
    return;
  }
  const fs::path driveC = prefix / "drive_c";
  const fs::path user = driveC / "users" / UserName();
  for (const fs::path& folder :
       {devices, driveC / "windows" / "system32", driveC / "Program Files", user / "Temp",
        user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"}) {
    fs::create_directories(folder, ec);
  }
  fs::create_directory_symlink("../drive_c", devices / "c:", ec);
  fs::create_directory_symlink("/", devices / "z:", ec);
}

bool HasDevices(const fs::path& prefix) {
  std::error_code ec;
  const fs::path devices = prefix / "dosdevices";
  return fs::exists(devices, ec) || fs::is_symlink(devices, ec);
}

}  // namespace

const fs::path& Prefix() {
  auto& prefix = PrefixSlot();
  if (!prefix) {
    prefix = DefaultPrefix();
  }
  return *prefix;
}

bool PrefixMade() {
  return HasDevices(Prefix());
}

bool MakePrefix() {
  MakeSkeleton(Prefix());
  return DriveRoot('C').has_value();
}

void UsePrefix(const fs::path& prefix) {
  PrefixSlot() = fs::absolute(prefix);
  MakeSkeleton(*PrefixSlot());
  detail::ResetCurrentDirectory();
  detail::ForgetModulePath();
}

const std::string& UserName() {
  static const std::string name = [] {
    if (const char* user = std::getenv("USER"); user && *user) {
      return std::string(user);
    }
    if (const char* login = getlogin(); login && *login) {
      return std::string(login);
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name) {
      return std::string(entry->pw_name);
    }
    return std::string("user");
  }();
  return name;
}

std::optional<fs::path> DriveRoot(char letter) {
  const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (lower < 'a' || lower > 'z') {
    return std::nullopt;
  }
  std::error_code ec;
  // The skeleton's two drives, before it is made.
  if (!HasDevices(Prefix())) {
    if (lower != 'c' && lower != 'z') {
      return std::nullopt;
    }
    const fs::path root = fs::canonical(lower == 'c' ? Prefix() / "drive_c" : fs::path("/"), ec);
    return !ec && fs::is_directory(root, ec) ? std::optional<fs::path>(root) : std::nullopt;
  }
  const fs::path root = fs::canonical(Prefix() / "dosdevices" / std::string{lower, ':'}, ec);
  if (ec || !fs::is_directory(root, ec)) {
    return std::nullopt;
  }
  return root;
}

}  // namespace win
