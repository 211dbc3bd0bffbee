#include "engine/registration.h"

#include <filesystem>
#include <vector>

#include "platform/changes.h"
#include "platform/codepage.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/step_log.h"
#include "platform/wine_registry.h"
#include "product/product.h"
#include "protect/product_defaults.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// What the installation folder holds, in KiB, as Windows reckons an installation's size.
unsigned long SizeInKiB(const std::string& folder) {
  std::uintmax_t bytes = 0;
  // What the running job has set aside goes when it ends: no part of the product's size.
  const win::Journal* journal = win::ActiveJournal();
  if (const auto host = win::ToHost(folder)) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(*host, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (journal && journal->IsSetAside(it->path().filename().string())) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
        bytes += it->file_size(ec);
      }
    }
  }
  return static_cast<unsigned long>((bytes + 1023) / 1024);
}

}  // namespace

std::string UninstallKey() {
  return std::string(
             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
         product::Name;
}

void RegisterUninstaller(const std::string& destination) {
  if (const std::string missing = win::WineRegistryMissing(); !missing.empty()) {
    win::LogStep("Not registered in Wine's list of installed programs: " + missing);
    return;
  }
  const std::string folder = win::GetFullPathName(destination);
  // "Remove" opens the installed copy's wizard at its removal page, as an uninstaller shows
  // itself; a deployment tool asks for the quiet one.
  const std::string setup = "\"" + folder + "\\" + product::SetupProgram + "\" /UNINSTALL";
  std::vector<win::RegistryValue> values = {
      {"DisplayName", product::Name},
      {"DisplayVersion", product::Version},
      {"DisplayIcon", folder + "\\" + product::PlayerProgram + ",0"},
      {"InstallLocation", folder},
      {"UninstallString", setup},
      {"QuietUninstallString", setup + " /VERYSILENT"},
      {"EstimatedSize", "", SizeInKiB(destination), true},
      {"NoModify", "", 1, true},
      {"NoRepair", "", 1, true},
  };
  if (*ProductPublisher) {
    values.push_back({"Publisher", win::Utf8ToAnsi(ProductPublisher)});
  }
  if (*ProductAboutUrl) {
    values.push_back({"URLInfoAbout", win::Utf8ToAnsi(ProductAboutUrl)});
  }
  std::string why;
  if (!win::SetRegistryKey(UninstallKey(), values, why)) {
    win::LogStep("Not registered in Wine's list of installed programs: " + why);
  }
}

void UnregisterUninstaller() {
  if (const std::string missing = win::WineRegistryMissing(); !missing.empty()) {
    win::LogStep("Nothing to take out of Wine's list of installed programs: " + missing);
    return;
  }
  std::string why;
  if (!win::RemoveRegistryKey(UninstallKey(), why)) {
    win::LogStep("Could not take the product out of Wine's list of installed programs: " + why);
  }
}

}  // namespace engine
