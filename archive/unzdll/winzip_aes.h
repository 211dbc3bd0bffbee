// WinZip's AES encryption of a ZIP member, deciphered with the system's cryptography
// (winzip_aes_engine.h: OpenSSL on Linux, CNG on Windows). A member's
// stored data is a salt, a 2-byte password verifier, the ciphertext and a 10-byte
// authentication code. PBKDF2-HMAC-SHA1 (1000 iterations) stretches the password and salt into
// the AES key, the HMAC key and the verifier; the ciphertext is AES in counter mode with a
// little-endian counter that starts at 1, and the code is the first 10 bytes of the
// HMAC-SHA1 of the ciphertext.
//
// OpenSSL's own CTR mode counts big-endian, and CNG has none, so the counter blocks are made
// here and enciphered in batches in ECB mode, which runs them through the processor's AES
// instructions several blocks at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/unzdll/winzip_aes_engine.h"

namespace unzdll {

class WinZipAesDecipher {
 public:
  static constexpr std::size_t kVerifierSize = 2;
  static constexpr std::size_t kCodeSize = 10;

  // The key size of each strength (1, 2, 3: AES-128, -192, -256), 0 for any other; the salt is
  // half as long.
  static std::size_t KeySize(int strength);

  WinZipAesDecipher() = default;
  ~WinZipAesDecipher();
  WinZipAesDecipher(const WinZipAesDecipher&) = delete;
  WinZipAesDecipher& operator=(const WinZipAesDecipher&) = delete;

  enum class Start { Ready, WrongPassword, Failed };
  // Derives the keys from the password and the member's salt (KeySize(strength) / 2 bytes)
  // and compares the verifier. Failed when the system's library refuses (out of memory).
  Start Begin(std::string_view password, int strength, const std::uint8_t* salt,
              const std::uint8_t* verifier);

  // Takes `size` bytes of ciphertext into the authentication code, then deciphers them in
  // place; the pieces follow one another through the member. False when the library fails.
  bool Decipher(std::uint8_t* data, std::size_t size);
  // Takes ciphertext into the authentication code only.
  bool Authenticate(const std::uint8_t* data, std::size_t size);
  // Whether the code of all the ciphertext taken matches the member's (kCodeSize bytes).
  bool Authentic(const std::uint8_t* code);

 private:
  // Counter blocks enciphered in one call: 4 KiB, which stays in the first-level cache.
  static constexpr std::size_t kBatchBlocks = 256;

  bool MakeKeyStream();

  AesEngine engine_;
  std::uint64_t counter_ = 0;  // of the last block made; a member never needs more than 64 bits
  std::uint8_t stream_[kBatchBlocks * 16];
  std::size_t streamUsed_ = 0;  // bytes of stream_ already applied
  std::size_t streamSize_ = 0;  // bytes of stream_ made
};

}  // namespace unzdll
