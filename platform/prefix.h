// The Wine prefix that holds the Windows file namespace, and its drives.
//
// The prefix is $WINEPREFIX, or ~/.wine. Drive letters are the symlinks dosdevices/<x>: as Wine
// lays them out; a prefix without dosdevices/ gets a minimal skeleton when a job first writes
// into it (c: and z:, the Windows, system, Program Files, Temp and Start-menu Programs folders),
// and until then reads as that skeleton would: a user who looks at the wizard and leaves finds
// no new prefix. An existing prefix is used as it stands.
//
// On Windows there is no prefix (prefix_win32.cpp): DriveRoot gives the system's drives, and
// UsePrefix gives a test a drive C: of its own, in the prefix's drive_c, or gives the system's
// back for an empty path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace win {

// The prefix in use. Nothing is created.
const std::filesystem::path& Prefix();
// Whether the prefix has its drives (dosdevices/), Wine's or the skeleton's.
bool PrefixMade();
// Gives a prefix without dosdevices/ the skeleton, for a job that writes into it. False when the
// prefix still has no drive C: afterwards.
bool MakePrefix();

// Points the layer at another prefix, for tests and tools, with its skeleton made. Resets the
// current folder to the drive root "C:\" and forgets the program path set by SetModulePath.
void UsePrefix(const std::filesystem::path& prefix);

// Where a job keeps its journal and the files that the journal holds until the job's end: the
// prefix; on Windows, the setup program's folder among the machine's program data (a test's
// prefix when it has one), made when first asked for.
const std::filesystem::path& JobsFolder();

// The Windows user name used under C:\users: $USER, else the login name, else "user".
const std::string& UserName();

// The host folder a drive letter points at, when the drive exists.
std::optional<std::filesystem::path> DriveRoot(char letter);

}  // namespace win
