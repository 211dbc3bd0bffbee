// The system's steps on single entries that a job's journal and the changes it guards are made
// of: POSIX calls on Linux (host_entries.cpp), Win32's on Windows (host_entries_win32.cpp), so
// that the journal, its records and its undo are one code on both. Each sets errno on failure,
// with the values that POSIX gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/host_file.h"

namespace win::host {

enum class EntryKind { File, Folder, Link, Other };

// What stands at a name.
struct EntryFacts {
  EntryKind kind = EntryKind::Other;
  bool ours = false;        // its owner is the user that the program runs as
  unsigned mode = 0;        // POSIX permission bits; on Windows 0444 or 0666 by the read-only bit
  std::uint64_t links = 1;  // the object's names (hard links)
};

// The entry at `path` (a link itself, not what it leads to); none, with errno, when nothing
// stands there or it cannot be looked at.
std::optional<EntryFacts> Examine(const std::filesystem::path& path);
// What `path` leads to.
std::optional<EntryFacts> ExamineFollowed(const std::filesystem::path& path);
// Nothing at all stands at the name, not even a link that leads nowhere.
bool Missing(const std::filesystem::path& path);
// "" when only this user may read and change the file; else why not, for a message.
std::string OpenToOthers(const EntryFacts& facts);

// A file or link (never what it leads to).
bool DeleteEntry(const std::filesystem::path& entry);
// A file that a program holds open is deleted when the system starts again, where the system
// can (Windows, for an administrator); false where it cannot.
bool DeleteAtRestart(const std::filesystem::path& file);
// A folder; ENOTEMPTY when something is in it.
bool RemoveEmptyFolder(const std::filesystem::path& folder);
bool MakeOneFolder(const std::filesystem::path& folder, unsigned mode);
// Renames over a file or link of that name, never following it.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// The file's data and size on the disk.
bool FlushFile(int fd);
// The entries of a folder (or a file's data) on the disk; one that is gone has nothing to flush.
bool FlushEntries(const std::filesystem::path& path);
bool CutFile(int fd, std::uint64_t size);
std::optional<std::uint64_t> SizeOf(int fd);
// A read at an offset; -1 with errno on failure, 0 at the end.
std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// Copies up to `size` bytes of `from` at `offset` (which it advances) to `to`, inside the
// kernel; -1 with errno (EXDEV, ENOSYS among them) where the system cannot, 0 at the end.
std::int64_t CopyInKernel(int from, off_t& offset, int to, std::size_t size);

// A new file that only this user may open, for appending; EEXIST when the name is taken, and
// never made through a link.
FileHandle CreatePrivateFile(const std::filesystem::path& file);
// An existing file for reading and appending, neither through a link nor blocking on a pipe.
FileHandle OpenForAppending(const std::filesystem::path& file);

// Who runs the program ("1000", "S-1-5-21-...") and which process this is, for a journal's
// header.
std::string UserId();
unsigned long ProcessId();

// An entry's DOS attributes as the text that Wine keeps them in ("0x21"), or none when it has
// no such text; and both its mode and that text set back as a change found them.
std::optional<std::string> DosAttributes(const std::filesystem::path& entry);
bool SetAttributes(const std::filesystem::path& entry, unsigned mode,
                   const std::optional<std::string>& dosAttributes);

}  // namespace win::host
