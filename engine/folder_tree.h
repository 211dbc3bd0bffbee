// Whole folders that an installation copies: the runtime that the distribution brings beside its
// files (the libraries and plugins that setup.exe and UnzDll.dll load where the user's machine
// lacks them), which the installed copy needs to remove the product. The removal deletes them
// by the record of what the installation placed (placed_files.h).
#pragma once

#include <string>

#include "archive/zipbuilder.h"

namespace engine {

// Copies a file (Windows paths) with the archive component, what it replaces going as the
// running job's rule says (platform/host_file.h): a file that the product placed itself goes,
// a user's goes to the trash. The component's result.
int CopyReplacing(zip::TZipBuilder& zip, const std::string& from, const std::string& to);

// Copies the folder `from` into `to` (Windows paths, no final "\"), its folders first, each
// file as CopyReplacing copies it. True when there was nothing to copy; false when a folder or
// file could not be made.
bool CopyFolderTree(zip::TZipBuilder& zip, const std::string& from, const std::string& to);

}  // namespace engine
