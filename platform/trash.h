// Where a file that a job replaced goes once the job has succeeded: the user's trash. On Linux,
// the desktop trash, where Wine keeps its Recycle Bin, by freedesktop.org's trash rules: a file
// goes to the user's home trash when it lies on the same file system, else to the trash at the
// top of its own file system; its .trashinfo says where it came from and when. Every step is
// tried a bounded number of times and gives up on the first error that another try would not
// mend, so a trash that cannot be written never holds the program up. On Windows, the Recycle
// Bin, through the shell (trash_win32.cpp), which keeps its own notes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace win {

// Moves `file` (a host path; a link is moved as the link) into the trash as the file the user
// knew at `original`. False when no trash could take it; `file` then stays.
//
// With `draftName`, the note is written first under that name in the trash's info folder
// (which trash readers pass over: it does not end in .trashinfo) and then linked to the free
// .trashinfo name that it takes; `noteInfo` is told each such name, with the draft's open
// descriptor, before the file moves, so that a run cut short can remove it again. A draft of
// that name that an earlier attempt left goes first, with every note linked from it. Windows
// has no such notes of ours: there both are passed over, and the file goes to the bin only when
// the bin takes it whole, never deleted for good in its place.
bool MoveToTrash(const std::filesystem::path& file, const std::filesystem::path& original,
                 const std::string& draftName = {},
                 const std::function<void(const std::filesystem::path&, int)>& noteInfo = {});

// Removes a note that a cut-short MoveToTrash made, with every other name that it has in its
// folder; only a regular file of this user's. Nothing on Windows.
void RemoveNote(const std::filesystem::path& note);

// Where no trash can take a file, it stays beside `original` as "<name>.bak" (".bak2" and so
// on when that is taken). The name it got, or none when none was free.
std::optional<std::filesystem::path> KeepAsBackup(const std::filesystem::path& file,
                                                  const std::filesystem::path& original);

}  // namespace win
