// The changes that the program makes to the file system, on host paths. Each one passes the
// test seam, and while a job runs it is written into the job's journal before it is made:
// deleting an entry sets it aside until the job has succeeded, and removing a folder waits
// for the same moment. Outside a job each is made at once. New files are NewFile's
// (host_file.h), which records them the same way.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/journal.h"
#include "platform/wine_registry.h"

namespace win {

// One folder level; false with errno as mkdir gives it.
bool MakeFolder(const std::filesystem::path& folder, mode_t mode = 0777);
// Every missing level up to the folder; true when it is a folder afterwards.
bool MakeFolders(const std::filesystem::path& folder, mode_t mode = 0777);
// A file, link or other entry that is not a folder. A link is removed itself.
bool RemoveEntry(const std::filesystem::path& entry, Disposal disposal = Disposal::Delete);
// An empty folder. While a job runs, one that holds nothing but what the job set aside counts
// as empty, and goes when the job has succeeded.
bool RemoveFolder(const std::filesystem::path& folder);
// Renames an entry to a name that nothing stands at.
bool RenameEntry(const std::filesystem::path& from, const std::filesystem::path& to);
// Notes the entry's mode and DOS attributes before they change, so that an undo restores them.
// False (errno set) when the change is not to be made.
bool BeforeAttributeChange(const std::filesystem::path& entry);
// Runs a program of ours now, or, while a job runs, once the job has succeeded; either way with
// a deadline, its failure written to the log and passed over.
void RunAfterSuccess(journal::Program program);

// Sets these values of a key of the prefix's registry (wine_registry.h). While a job runs, the
// key as it was is kept first, and comes back when the job fails; a key that exists but cannot
// be kept is not changed. False, and `why`, when Wine could not write it.
bool SetRegistryKey(const std::string& key, const std::vector<RegistryValue>& values,
                    std::string& why);
// Deletes a key of the prefix's registry; while a job runs, it is kept first, as above.
bool RemoveRegistryKey(const std::string& key, std::string& why);

// Writes the whole buffer into a file that the program is writing (the seam may fail it, and
// a stop asked for ends the job here).
bool WriteFile(int fd, const void* data, std::size_t size);
// Copies what `from` holds after `offset` to the end of `to`, inside the kernel where it can,
// in large pieces with `between` called after each. On a failure `to` holds what was copied and
// errno says why.
enum class CopyResult { Copied, ReadFailed, WriteFailed };
CopyResult CopyFileRange(int from, off_t offset, int to, const std::function<void()>& between = {});

}  // namespace win
