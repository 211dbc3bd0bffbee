// What the program asks of an entry on the host's file system beyond its bytes: what it is, its
// size and date, and which object it is, so that two names of one file or folder (a link, a
// drive's other spelling) are told for one; and what it does with a descriptor besides reading
// and writing it. Each system answers with its own calls: stat and its descriptors on Linux,
// a handle's file information on Windows (host_entry_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/host_file.h"

namespace win {

enum class EntryKind { File, Folder, Link, Other };

struct EntryFacts {
  EntryKind kind = EntryKind::Other;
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

  bool SameObject(const EntryFacts& other) const {
    return device == other.device && object == other.object;
  }
};

// The entry at `host`: a link itself (Link) unless it is to be followed, to what it leads to.
// None (errno set) when nothing is there, or a followed link leads nowhere.
std::optional<EntryFacts> LookAt(const std::filesystem::path& host,
                                 LinkRule links = LinkRule::Follow);
// The file open at `fd`.
std::optional<EntryFacts> LookAtOpen(int fd);
// Whether both paths lead to one object, links followed.
bool SameObject(const std::filesystem::path& a, const std::filesystem::path& b);

// Opens a regular file for writing, made when missing and emptied when not: a pipe, device or
// folder at the name is refused (errno EINVAL or EISDIR) without waiting on it, and left as it
// is.
FileHandle OpenForWriting(const std::filesystem::path& host);

// Reads up to `size` bytes at `offset` without regard to the descriptor's position where the
// system can; the count, 0 at the end, or -1 with errno set.
std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// Puts what was written to `fd` on the disk.
bool FlushToDisk(int fd);
// Gives the copy open at `to` the dates of `source`, and on Linux its permissions, which keep a
// copied program runnable (Windows runs a program by its name).
bool TakeDatesAndMode(const EntryFacts& source, int to);

}  // namespace win
