// Keys of the registry. On Linux, the prefix's, written through Wine's own `reg` (Wine is a black
// box here): only a prefix that Wine has booted (it has system.reg) has a registry, and only where
// Wine is installed can it be written; each call runs `wine reg` with a deadline. On Windows, the
// system's own, through the registry API (wine_registry_win32.cpp): it is always there, and no
// prefix is booted.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace win {

// Why the registry cannot be written here ("" when it can).
std::string WineRegistryMissing();

// Boots a prefix that Wine has not started in yet (it has no system.reg) with Wine's own
// `wineboot --init`, where Wine is installed, so that what a job puts there lands in a prefix
// that Wine runs programs in and lists them; within a deadline, and with the registry on the
// disk when it returns. Neither .NET nor the HTML engine is asked for, so Wine offers to fetch
// nothing. `what` says for the log what happened.
enum class Boot { NotNeeded, NoWine, Booted, Failed };
Boot BootPrefix(std::string& what);

// A value of a key: a text (REG_SZ) or a number (REG_DWORD).
struct RegistryValue {
  std::string name;
  std::string text;  // in the code page
  unsigned long number = 0;
  bool isNumber = false;
};

// A registry file (Windows Registry Editor 5.00, UTF-16) that sets the key's values.
std::string RegistryFile(const std::string& key, const std::vector<RegistryValue>& values);

// How long one call of Wine's `reg` may take: a wine server that is not running yet takes a few
// seconds to start, one that takes this long does not answer. While a job runs, a stop that the
// user asks for ends the call at once.
inline constexpr std::chrono::seconds kWineDeadline{20};

// Each false when Wine reports a failure or does not answer in time; `why` then says so.
bool ImportRegistryFile(const std::filesystem::path& file, std::string& why);
bool DeleteRegistryKey(const std::string& key, std::string& why);

// What became of a key that was to be kept in a file.
enum class KeyExport {
  Saved,    // the file holds it
  Missing,  // there is no such key
  Failed,   // Wine could not say or did not answer; `why` says so
};
KeyExport ExportRegistryKey(const std::string& key, const std::filesystem::path& file,
                            std::string& why);

}  // namespace win
