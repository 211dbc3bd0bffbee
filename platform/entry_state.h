// What the program asks of an entry on the host's file system beyond what a job's steps ask
// (host_entries.h): its size and dates, and which object it is, so that two names of one file
// or folder (a link, a drive's other spelling) are told for one; a regular file opened for
// writing without waiting on what stands at its name; and a copy's dates. Each system answers
// with its own calls: stat on Linux, a handle's file information on Windows
// (entry_state_win32.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/host_entries.h"
#include "platform/host_file.h"

namespace win {

struct EntryState {
  host::EntryKind kind = host::EntryKind::Other;
  // No write for its owner: the owner's write bit, or Windows' read-only attribute.
  bool readOnly = false;
  std::uintmax_t size = 0;
  std::int64_t mtime = 0;  // nanoseconds since 1970
  std::int64_t atime = 0;
  // The permission bits on Linux; none on Windows.
  std::uint32_t permissions = 0;
  // The object: the device and inode, or the volume's serial number and the file index.
  std::uint64_t device = 0;
  std::uint64_t object = 0;

  bool SameObject(const EntryState& other) const {
    return device == other.device && object == other.object;
  }
};

// The entry at `host`: a link itself (Link) unless it is to be followed, to what it leads to.
// None (errno set) when nothing is there, or a followed link leads nowhere.
std::optional<EntryState> LookAt(const std::filesystem::path& host,
                                 LinkRule links = LinkRule::Follow);
// The file open at `fd`.
std::optional<EntryState> LookAtOpen(int fd);
// Whether both paths lead to one object, links followed.
bool SameObject(const std::filesystem::path& a, const std::filesystem::path& b);

// Opens a regular file for writing, made when missing and emptied when not: a pipe, device or
// folder at the name is refused (errno EINVAL or EISDIR) without waiting on it, and left as it
// is.
FileHandle OpenForWriting(const std::filesystem::path& host);

// Puts the file's data and its dates on the disk (host::FlushFile may leave the dates behind).
bool FlushWithDates(int fd);
// Gives the copy open at `to` the dates of `source`, and on Linux its permissions, which keep a
// copied program runnable (Windows runs a program by its name).
bool TakeDatesAndMode(const EntryState& source, int to);

}  // namespace win
