// The Wine prefix that holds the Windows file namespace, and its drives.
//
// The prefix is $WINEPREFIX, or ~/.wine. Drive letters are the symlinks dosdevices/<x>: as Wine
// lays them out; a prefix without dosdevices/ gets a minimal skeleton on first use (c: and z:,
// the Windows, system, Program Files, Temp and Start-menu Programs folders). An existing prefix
// is used as it stands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace win {

// The prefix in use, made ready (skeleton created if missing) on first call.
const std::filesystem::path& Prefix();

// Points the layer at another prefix, for tests and tools. Resets the current folder to the
// drive root "C:\" and forgets the program path set by SetModulePath.
void UsePrefix(const std::filesystem::path& prefix);

// The Windows user name used under C:\users: $USER, else the login name, else "user".
const std::string& UserName();

// The host folder a drive letter points at, when the drive exists.
std::optional<std::filesystem::path> DriveRoot(char letter);

}  // namespace win
