// An archive's bytes as the tests change them: where one member's headers, stored bytes and
// WinZip AES field lie, and the fields that both its headers repeat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ziptest {

struct MemberSpan {
  std::size_t centralHeader = 0;
  std::size_t localHeader = 0;
  std::size_t data = 0;  // the stored bytes
  std::size_t compressedSize = 0;
  // The data of WinZip's AES field in each header; npos without one.
  std::size_t centralAes = std::string::npos;
  std::size_t localAes = std::string::npos;
};

// Found through the central directory; throws std::runtime_error when the name is not there.
MemberSpan FindMember(const std::string& archive, const std::string& name);

// Both headers: the compressed size, the CRC, and the version of WinZip's AES field.
void SetCompressedSize(std::string& archive, const MemberSpan& span, std::uint32_t size);
void SetCrc(std::string& archive, const MemberSpan& span, std::uint32_t crc);
void SetAesVersion(std::string& archive, const MemberSpan& span, std::uint16_t version);
std::uint32_t Crc(const std::string& archive, const MemberSpan& span);

// zlib's CRC-32 of the bytes.
std::uint32_t Crc32(const std::string& bytes);

}  // namespace ziptest
