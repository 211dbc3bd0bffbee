// The desktop trash, where Wine keeps its Recycle Bin, by freedesktop.org's trash rules: a
// file goes to the user's home trash when it lies on the same file system, else to the trash
// at the top of its own file system; its .trashinfo says where it came from and when. Every
// step is tried a bounded number of times and gives up on the first error that another try
// would not mend, so a trash that cannot be written never holds the program up.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace win {

// Moves `file` (a host path; a link is moved as the link) into the trash as the file the user
// knew at `original`. `noteInfo` is told each .trashinfo file, with its open descriptor, as
// soon as it has made it, and before the file moves, so that a run cut short can remove it
// again. False when no trash could take it; `file` then stays.
bool MoveToTrash(const std::filesystem::path& file, const std::filesystem::path& original,
                 const std::function<void(const std::filesystem::path&, int)>& noteInfo = {});

// Where no trash can take a file, it stays beside `original` as "<name>.bak" (".bak2" and so
// on when that is taken). The name it got, or none when none was free.
std::optional<std::filesystem::path> KeepAsBackup(const std::filesystem::path& file,
                                                  const std::filesystem::path& original);

}  // namespace win
