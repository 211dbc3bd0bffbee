// What the extraction library reads of an archive's layout itself, beside libzip. libzip keeps
// WinZip's AES extra field to itself, though its version (AE-1 or AE-2) decides whether a
// member's CRC is checked, and it hands out an encrypted member's stored bytes only through a
// CRC check over them, which a stored member fails. So the central directory is walked here
// too, and a WinZip AES member's stored bytes are read from the archive's file directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace unzdll {

// One member as its central header states it (the ZIP64 field's values where it has them).
struct DirectoryEntry {
  std::uint64_t compressedSize = 0;  // the stored bytes, with an encryption's own
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint64_t localHeader = 0;  // offset in the file
  std::uint16_t aesVersion = 0;   // of WinZip's AES field (1, 2); 0 without one
};

using Directory = std::vector<DirectoryEntry>;

// A central directory of the archive open as `fd`. End records are looked for from the end of
// the file backwards, past a comment, and the first directory read whole that `accept` takes
// is given; nothing when none is.
std::optional<Directory> ReadDirectory(int fd, const std::function<bool(const Directory&)>& accept);

// Where a member's stored bytes begin, past its local header; nothing when no local header
// stands at its offset or its bytes would run past the end of the file.
std::optional<std::uint64_t> DataOffset(int fd, const DirectoryEntry& entry);

}  // namespace unzdll
