/*
 * Finds a ZIP archive's central directory and a member's data offset by reading the file at
 * explicit offsets. ReadDirectory scans the file's tail backwards for end-record signatures and
 * hands each one to WalkDirectory. WalkDirectory follows a ZIP64 locator when one precedes the
 * record, then reads central headers one by one, and ReadExtraFields lifts ZIP64 values and the
 * AES version from each header's extra data. DataOffset uses an entry's local-header offset
 * afterwards. Every multi-byte field is little-endian.
 */
#include "archive/unzdll/archive_layout.h"

#include <algorithm>

#include "archive/unzdll/host_io.h"

namespace unzdll {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndRecord = 0x06064b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
// The end record's comment length is 16 bits, so the record lies within the last 22 + 65535 bytes.
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kAesField = 0x9901;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(Get16(p)) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16);
}

std::uint64_t Get64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}

void ReadExtraFields(const std::uint8_t* field, std::size_t size, DirectoryEntry& entry) {
  while (size >= 4) {
    const std::uint16_t id = Get16(field);
    const std::size_t length = Get16(field + 2);
    // A field that claims more bytes than remain ends the walk; values taken from earlier fields
    // stay.
    if (length > size - 4) {
      return;
    }
    const std::uint8_t* data = field + 4;
    if (id == kZip64Field) {
      // It holds, in this order, each of these whose 32-bit field is saturated.
      std::size_t at = 0;
      // The order is fixed: with compressed size and offset saturated but size not, compressed
      // size is at data+0 and offset at data+8. The position advances even past a short field, so
      // a later value never comes from an earlier one's slot.
      for (std::uint64_t* value : {&entry.size, &entry.compressedSize, &entry.localHeader}) {
        if (*value == kSaturated32) {
          if (at + 8 <= length) {
            *value = Get64(data + at);
          }
          at += 8;
        }
      }
    } else if (id == kAesField && length >= 7 && data[2] == 'A' && data[3] == 'E') {
      entry.aesVersion = Get16(data);
    }
    field += 4 + length;
    size -= 4 + length;
  }
}

// The directory that the end record read at `endOffset` names.
std::optional<Directory> WalkDirectory(int fd, std::uint64_t fileSize, const std::uint8_t* end,
                                       std::uint64_t endOffset) {
  std::uint64_t count = Get16(end + 10);
  std::uint64_t size = Get32(end + 12);
  std::uint64_t offset = Get32(end + 16);
  std::uint8_t locator[kZip64LocatorSize];
  // A ZIP64 locator sits directly before the end record and gives the ZIP64 end record's offset,
  // whose 64-bit count, size and offset replace the narrow ones.
  if (endOffset >= kZip64LocatorSize &&
      ReadAt(fd, endOffset - kZip64LocatorSize, locator, sizeof locator) &&
      Get32(locator) == kZip64Locator) {
    std::uint8_t end64[kZip64EndRecordSize];
    if (!ReadAt(fd, Get64(locator + 8), end64, sizeof end64) || Get32(end64) != kZip64EndRecord) {
      return std::nullopt;
    }
    count = Get64(end64 + 32);
    size = Get64(end64 + 40);
    offset = Get64(end64 + 48);
  }
  // Each header takes at least 46 bytes, so a count above size / 46 is refused before any header
  // is read.
  if (offset > fileSize || size > fileSize - offset || count > size / kCentralHeaderSize) {
    return std::nullopt;
  }
  // Header by header, so that what is held does not grow with a directory that claims much.
  Directory directory;
  std::uint64_t at = 0;
  std::vector<std::uint8_t> extra;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint8_t header[kCentralHeaderSize];
    if (size - at < kCentralHeaderSize || !ReadAt(fd, offset + at, header, sizeof header) ||
        Get32(header) != kCentralHeader) {
      return std::nullopt;
    }
    const std::size_t nameLength = Get16(header + 28);
    const std::size_t extraLength = Get16(header + 30);
    const std::size_t commentLength = Get16(header + 32);
    const std::uint64_t length = kCentralHeaderSize + nameLength + extraLength + commentLength;
    extra.resize(extraLength);
    // The name, extra field and comment must fit in what the directory's size leaves; only the
    // extra field is read.
    if (size - at < length ||
        !ReadAt(fd, offset + at + kCentralHeaderSize + nameLength, extra.data(), extra.size())) {
      return std::nullopt;
    }
    DirectoryEntry entry;
    entry.crc = Get32(header + 16);
    entry.compressedSize = Get32(header + 20);
    entry.size = Get32(header + 24);
    entry.localHeader = Get32(header + 42);
    ReadExtraFields(extra.data(), extra.size(), entry);
    directory.push_back(entry);
    at += length;
  }
  return directory;
}

}  // namespace

std::optional<Directory> ReadDirectory(int fd,
                                       const std::function<bool(const Directory&)>& accept) {
  const std::optional<std::uint64_t> fileSize = FileSize(fd);
  if (!fileSize || *fileSize < kEndRecordSize) {
    return std::nullopt;
  }
  const std::size_t tailSize = static_cast<std::size_t>(
      std::min<std::uint64_t>(*fileSize, kEndRecordSize + kLongestComment));
  const std::uint64_t tailOffset = *fileSize - tailSize;
  std::vector<std::uint8_t> tail(tailSize);
  if (!ReadAt(fd, tailOffset, tail.data(), tail.size())) {
    return std::nullopt;
  }
  // This starts where a whole record last fits and moves toward the file's start, so the record
  // nearest the end comes first; for a 100-byte file the first candidate is offset 78. A signature
  // inside a comment, or a directory that accept refuses, leads to the next candidate.
  for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
    if (Get32(tail.data() + at) != kEndRecord) {
      continue;
    }
    std::optional<Directory> directory =
        WalkDirectory(fd, *fileSize, tail.data() + at, tailOffset + at);
    if (directory && accept(*directory)) {
      return directory;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> DataOffset(int fd, const DirectoryEntry& entry) {
  const std::optional<std::uint64_t> fileSize = FileSize(fd);
  std::uint8_t header[kLocalHeaderSize];
  if (!fileSize || entry.localHeader > *fileSize ||
      !ReadAt(fd, entry.localHeader, header, sizeof header) || Get32(header) != kLocalHeader) {
    return std::nullopt;
  }
  // The local header's own name and extra lengths are used, since its extra field can differ from
  // the central one.
  const std::uint64_t data =
      entry.localHeader + kLocalHeaderSize + Get16(header + 26) + Get16(header + 28);
  if (data > *fileSize || entry.compressedSize > *fileSize - data) {
    return std::nullopt;
  }
  return data;
}

}  // namespace unzdll
