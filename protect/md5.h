// The MD5 digest that a container carries for its body, taken as the body is written: with
// OpenSSL's on Linux, whose assembly runs about a fifth faster here than Crypto++'s (the tests
// hold its digests to Crypto++'s), and with Crypto++'s on Windows (md5_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const std::uint8_t* data, std::size_t size);
  // Once: 32 upper-case hex digits.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest's bytes as upper-case hex digits.
inline std::string HexDigits(const std::uint8_t* digest, std::size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}
