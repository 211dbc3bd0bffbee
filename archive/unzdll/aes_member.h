// A WinZip AES member read by the library itself: its stored bytes from the archive's file,
// deciphered with the system's AES (winzip_aes.h), and expanded by the method that libzip would use
// for the same member without encryption: stored, deflated (zlib) or BZip2 (libbz2). libzip
// deciphers these one AES block a call with table-driven AES, which made it the slowest stage
// of an installation, and it checks a CRC that AE-2 does not state, which made it refuse
// 7-Zip's AE-2 members that it did not inflate itself. The answers are libzip's: a missing or
// wrong password, damaged data or authentication code, and a CRC that AE-1 states and the data
// does not match. AE-2 states no CRC (the authentication code stands in for it), as WinZip's
// format has it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "archive/unzdll/member_source.h"
#include "archive/unzdll/winzip_aes.h"

namespace unzdll {

class AesMember final : public MemberSource {
 public:
  // The compression methods read here, by their numbers in the ZIP format.
  enum class Method : std::uint16_t { Stored = 0, Deflated = 8, Bzip2 = 12 };
  static bool Reads(std::uint16_t method);

  struct Layout {
    int fd = -1;                   // the archive's file, read at offsets only (ReadAt)
    std::uint64_t data = 0;        // where the stored bytes begin
    std::uint64_t storedSize = 0;  // salt, verifier, ciphertext and authentication code
    int strength = 3;              // 1, 2, 3: AES-128, -192, -256
    Method method = Method::Stored;
    std::optional<std::uint32_t> crc;  // the CRC to check (AE-1)
  };

  // A compressed stream's expansion: zlib's raw inflate or libbz2's decompression.
  class Expander;

  explicit AesMember(const Layout& layout);
  ~AesMember() override;
  AesMember(const AesMember&) = delete;
  AesMember& operator=(const AesMember&) = delete;

  // Reads the salt, checks the password against the verifier and sets up the reading; false
  // on a failure, which result() and text() tell. `password` is NULL when none was given.
  bool Open(const char* password);

  std::int64_t Read(char* buffer, std::size_t size) override;
  bool Finish() override;

 private:
  // The next `size` bytes of ciphertext, deciphered into `buffer`.
  bool TakeCiphertext(std::uint8_t* buffer, std::size_t size);
  // Once all the ciphertext is taken: whether its authentication code matches.
  bool Authenticated();
  std::int64_t ReadStored(std::uint8_t* buffer, std::size_t size);
  std::int64_t ReadCompressed(std::uint8_t* buffer, std::size_t size);

  Layout layout_;
  WinZipAesDecipher decipher_;
  std::uint8_t code_[WinZipAesDecipher::kCodeSize] = {};
  std::uint64_t next_ = 0;  // offset of the next ciphertext byte in the file
  std::uint64_t left_ = 0;  // ciphertext bytes not yet taken
  bool codeChecked_ = false;
  std::uint32_t crc_ = 0;
  std::unique_ptr<Expander> expander_;  // for a compressed member, once open
  bool streamEnded_ = false;
  std::vector<std::uint8_t> input_;  // compressed: deciphered bytes for the expander
  const std::uint8_t* inputNext_ = nullptr;
  std::size_t inputLeft_ = 0;
};

}  // namespace unzdll
