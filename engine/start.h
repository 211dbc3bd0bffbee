// What every front end settles before a job: the working folder and the program group, and
// the working folder emptied when the program ends.
#pragma once

#include <string>

#include "engine/installation.h"

namespace engine {

// Where the product goes unless the user chooses otherwise.
inline constexpr char DefaultDestination[] = "C:\\Program Files\\Halvenor Player II";

// A special folder's path, or "" when the shell has none or it does not fit in MAX_PATH.
std::string GetSpecialFolderPath(int csidl);

// The working folder "qzrinst\" under the Windows Temp folder and the program group
// "Halvenor Player II\" under the Start menu's Programs.
Folders SettleFolders();

// Empties the working folder of its files and tries to remove it. A link in its place was
// never the program's working folder: what it leads to stays.
void EmptyWorkingFolder(const std::string& tempFolder);

}  // namespace engine
