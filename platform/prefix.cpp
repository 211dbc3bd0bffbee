// The Wine prefix and its drive letters.
//
// Drives are the dosdevices/<x>: symlinks, as Wine keeps them. A prefix without dosdevices/ is
// given the few folders a fresh Windows installation has and that the program expects, once a
// job writes into it, and reads as those until then; a prefix that has dosdevices/ is Wine's (or
// the user's) and is never altered.
#include "platform/prefix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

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

const fs::path& JobsFolder() {
  return Prefix();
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

// Each drive's resolved root, kept with the folder it led to: every path of the program maps
// through a drive, and resolving its link component by component each time was a storm of
// thousands of readlink calls in a short run. One stat of the link, which the kernel follows
// itself, and one of the root as resolved tell whether both still name the same folder; only a
// drive that now leads elsewhere, or that has come or gone, is resolved again.
struct KnownDrive {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  fs::path root;
};

struct KnownDrives {
  std::mutex mutex;
  fs::path prefix;
  KnownDrive drives[26];
};

std::optional<fs::path> DriveRoot(char letter) {
  const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (lower < 'a' || lower > 'z') {
    return std::nullopt;
  }
  // The skeleton's two drives, before it is made.
  if (!HasDevices(Prefix())) {
    if (lower != 'c' && lower != 'z') {
      return std::nullopt;
    }
    std::error_code ec;
    const fs::path root = fs::canonical(lower == 'c' ? Prefix() / "drive_c" : fs::path("/"), ec);
    return !ec && fs::is_directory(root, ec) ? std::optional<fs::path>(root) : std::nullopt;
  }
  const fs::path link = Prefix() / "dosdevices" / std::string{lower, ':'};
  struct stat info {};
  if (::stat(link.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  static KnownDrives known;
  std::lock_guard<std::mutex> lock(known.mutex);
  if (known.prefix != Prefix()) {
    known.prefix = Prefix();
    for (KnownDrive& drive : known.drives) {
      drive = KnownDrive{};
    }
  }
  KnownDrive& drive = known.drives[lower - 'a'];
  // The root as resolved must still name that folder too (a folder on the way renamed).
  struct stat root {};
  if (drive.known && drive.device == info.st_dev && drive.inode == info.st_ino &&
      ::stat(drive.root.c_str(), &root) == 0 && root.st_dev == info.st_dev &&
      root.st_ino == info.st_ino) {
    return drive.root;
  }
  std::error_code ec;
  const fs::path resolved = fs::canonical(link, ec);
  if (ec) {
    return std::nullopt;
  }
  drive = KnownDrive{true, info.st_dev, info.st_ino, resolved};
  return resolved;
}

}  // namespace win
