/*
 * Finds one named member in a ZIP archive held as a byte string, so that tests can damage or alter
 * that member. FindMember reads the end record, walks the central headers until the name matches,
 * and then follows the local header offset. It returns a MemberSpan whose offsets let the setters
 * patch the fields that both headers repeat, writing each one into both headers. Read and Write
 * are little-endian and index through at(), so an offset past the end throws std::out_of_range.
 */
#include "tests/archive/zip_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace ziptest {

namespace {

// The extra field ID that marks the WinZip AES field.
constexpr std::uint16_t kAesField = 0x9901;

// The lowest byte comes first: the bytes 50 4B 05 06 read with size 4 give 0x06054B50.
std::uint32_t Read(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  }
  return value;
}

void Write(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// The data of the AES field among the extra fields at `at`, npos without one.
std::size_t FindAesField(const std::string& bytes, std::size_t at, std::size_t size) {
  // Each extra field is a 2-byte ID and a 2-byte length, followed by its data; the walk stops once
  // fewer than 4 bytes remain.
  for (std::size_t end = at + size; at + 4 <= end;) {
    const std::uint32_t length = Read(bytes, at + 2, 2);
    if (Read(bytes, at, 2) == kAesField) {
      return at + 4;
    }
    at += 4 + length;
  }
  return std::string::npos;
}

}  // namespace

MemberSpan FindMember(const std::string& archive, const std::string& name) {
  // The end record is sought from the back.
  const std::size_t end = archive.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) {
    throw std::runtime_error("no end record");
  }
  // Offset 16 of the end record gives the directory's start, and offset 10 gives the entry count.
  std::size_t at = Read(archive, end + 16, 4);
  for (std::uint32_t i = 0, count = Read(archive, end + 10, 2); i < count; ++i) {
    if (Read(archive, at, 4) != 0x02014b50u) {
      throw std::runtime_error("no central header where the directory says");
    }
    // The name starts at 46; the name, extra and comment lengths sit at 28, 30 and 32.
    const std::size_t nameLength = Read(archive, at + 28, 2);
    const std::size_t extraLength = Read(archive, at + 30, 2);
    if (archive.compare(at + 46, nameLength, name) == 0) {
      MemberSpan span;
      span.centralHeader = at;
      span.localHeader = Read(archive, at + 42, 4);
      span.compressedSize = Read(archive, at + 20, 4);
      span.centralAes = FindAesField(archive, at + 46 + nameLength, extraLength);
      // A local header's fixed part is 30 bytes, with its own name and extra lengths at 26 and 28.
      const std::size_t localName = Read(archive, span.localHeader + 26, 2);
      const std::size_t localExtra = Read(archive, span.localHeader + 28, 2);
      span.localAes = FindAesField(archive, span.localHeader + 30 + localName, localExtra);
      span.data = span.localHeader + 30 + localName + localExtra;
      return span;
    }
    at += 46 + nameLength + extraLength + Read(archive, at + 32, 2);
  }
  throw std::runtime_error(name + " is not in the archive");
}

void SetCompressedSize(std::string& archive, const MemberSpan& span, std::uint32_t size) {
  // Each field sits 2 bytes earlier in the local header, which has no "version made by" field.
  Write(archive, span.centralHeader + 20, size, 4);
  Write(archive, span.localHeader + 18, size, 4);
}

void SetCrc(std::string& archive, const MemberSpan& span, std::uint32_t crc) {
  Write(archive, span.centralHeader + 16, crc, 4);
  Write(archive, span.localHeader + 14, crc, 4);
}

void SetAesVersion(std::string& archive, const MemberSpan& span, std::uint16_t version) {
  // Throws before writing, so the two headers never disagree.
  if (span.centralAes == std::string::npos || span.localAes == std::string::npos) {
    throw std::runtime_error("the member has no WinZip AES field");
  }
  Write(archive, span.centralAes, version, 2);
  Write(archive, span.localAes, version, 2);
}

// Reads only the central header's copy.
std::uint32_t Crc(const std::string& archive, const MemberSpan& span) {
  return Read(archive, span.centralHeader + 16, 4);
}

std::uint32_t Crc32(const std::string& bytes) {
  // Starting from 0 gives the standard CRC-32 of all the bytes.
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace ziptest
