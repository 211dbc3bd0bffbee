// Where a name's handle leads elsewhere than the name, on Windows' own calls. Windows shows a
// symbolic link as a reparse point of its own; Wine shows a Unix symbolic link to a file as the
// file itself, and its renames and deletions through such a name act on the file that the link
// leads to, outside the folder. Either way the entry is a link, and it is never renamed or
// deleted through that name.
#pragma once

#include <filesystem>

namespace win::detail {

// Whether `entry`, opened as itself, is another object's name: its final path is not the one
// that its folder's final path and its own name make.
bool LeadsElsewhere(const std::filesystem::path& entry);

}  // namespace win::detail
