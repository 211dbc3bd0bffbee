// What WinZip AES (winzip_aes.h) takes from the system's cryptography: PBKDF2 with HMAC-SHA1,
// AES over whole blocks (ECB: the counter blocks are made by the caller) and HMAC-SHA1. On
// Linux OpenSSL's EVP interface (winzip_aes_engine.cpp), which runs AES on the processor's AES
// instructions; on Windows the system's own CNG, bcrypt.dll (winzip_aes_engine_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace unzdll {

class AesEngine {
 public:
  AesEngine();
  ~AesEngine();
  AesEngine(const AesEngine&) = delete;
  AesEngine& operator=(const AesEngine&) = delete;

  // PBKDF2-HMAC-SHA1 of the password and the salt, `size` bytes into `keys`. False when the
  // library refuses (out of memory).
  static bool DeriveKeys(std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
                         int iterations, std::uint8_t* keys, std::size_t size);
  // Overwrites a secret in memory in a way that the compiler keeps.
  static void Cleanse(void* data, std::size_t size);

  // Sets up AES under `aesKey` and HMAC-SHA1 under `macKey`, both `keySize` bytes (16, 24 or
  // 32). False when the library refuses.
  bool Start(const std::uint8_t* aesKey, const std::uint8_t* macKey, std::size_t keySize);
  bool started() const { return state_ != nullptr; }

  // Enciphers `size` bytes, whole 16-byte blocks, in place.
  bool Encipher(std::uint8_t* blocks, std::size_t size);
  // Takes bytes into the HMAC.
  bool Authenticate(const std::uint8_t* data, std::size_t size);
  // Ends the HMAC: whether its first `size` bytes are `code`, compared in constant time.
  bool Matches(const std::uint8_t* code, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace unzdll
