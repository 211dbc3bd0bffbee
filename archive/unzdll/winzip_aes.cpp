/*
 * Deciphers a WinZip AES member's data. Begin must come first: it derives the keys, checks the
 * verifier and starts the engine. Each later piece goes through Decipher, which feeds the
 * ciphertext to the HMAC and then XORs it with a keystream made a batch of counter blocks at a
 * time. Authentic compares the finished code. Until Begin returns Ready, the engine is not
 * started, so Decipher, Authenticate and Authentic all return false.
 */
#include "archive/unzdll/winzip_aes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace unzdll {

namespace {

constexpr int kIterations = 1000;
constexpr std::size_t kBlockSize = 16;

// XORs eight bytes at a time through memcpy, which needs no alignment, then byte by byte for the
// rest; a size of 13 takes one 8-byte step and 5 single bytes.
void Xor(std::uint8_t* data, const std::uint8_t* stream, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, stream + i, 8);
    a ^= b;
    std::memcpy(data + i, &a, 8);
  }
  for (; i < size; ++i) {
    data[i] ^= stream[i];
  }
}

}  // namespace

std::size_t WinZipAesDecipher::KeySize(int strength) {
  switch (strength) {
    case 1:
      return 16;
    case 2:
      return 24;
    case 3:
      return 32;
    default:
      return 0;
  }
}

WinZipAesDecipher::~WinZipAesDecipher() {
  AesEngine::Cleanse(stream_, sizeof stream_);
}

WinZipAesDecipher::Start WinZipAesDecipher::Begin(std::string_view password, int strength,
                                                  const std::uint8_t* salt,
                                                  const std::uint8_t* verifier) {
  const std::size_t keySize = KeySize(strength);
  if (keySize == 0) {
    return Start::Failed;
  }
  // The AES key, the HMAC key and the verifier, in that order.
  std::uint8_t keys[2 * 32 + kVerifierSize];
  // For strength 3 this is 2 * 32 + 2 = 66 bytes, the full array; weaker strengths use a prefix of
  // it.
  const std::size_t keysSize = 2 * keySize + kVerifierSize;
  if (!AesEngine::DeriveKeys(password, salt, keySize / 2, kIterations, keys, keysSize)) {
    return Start::Failed;
  }
  Start start = Start::Ready;
  // On a wrong verifier the engine is not started.
  if (std::memcmp(keys + 2 * keySize, verifier, kVerifierSize) != 0) {
    start = Start::WrongPassword;
  } else if (!engine_.Start(keys, keys + keySize, keySize)) {
    start = Start::Failed;
  }
  AesEngine::Cleanse(keys, sizeof keys);
  return start;
}

bool WinZipAesDecipher::MakeKeyStream() {
  for (std::size_t block = 0; block < kBatchBlocks; ++block) {
    // The counter block is the count as a 128-bit little-endian number.
    std::uint8_t* counter = stream_ + block * kBlockSize;
    // Pre-increment makes the first block's count 1.
    std::uint64_t count = ++counter_;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(counter, &count, 8);
    } else {
      for (std::size_t i = 0; i < 8; ++i) {
        counter[i] = static_cast<std::uint8_t>(count >> (8 * i));
      }
    }
    std::memset(counter + 8, 0, 8);
  }
  if (!engine_.Encipher(stream_, sizeof stream_)) {
    return false;
  }
  streamSize_ = sizeof stream_;
  streamUsed_ = 0;
  return true;
}

bool WinZipAesDecipher::Decipher(std::uint8_t* data, std::size_t size) {
  // The HMAC must take the ciphertext before it is overwritten in place.
  if (!Authenticate(data, size)) {
    return false;
  }
  while (size > 0) {
    // streamSize_ starts at 0, so the first call makes a batch. With 5000 bytes, 4096 come from
    // one batch and 904 from the next.
    if (streamUsed_ == streamSize_ && !MakeKeyStream()) {
      return false;
    }
    const std::size_t n = std::min(size, streamSize_ - streamUsed_);
    Xor(data, stream_ + streamUsed_, n);
    streamUsed_ += n;
    data += n;
    size -= n;
  }
  return true;
}

bool WinZipAesDecipher::Authenticate(const std::uint8_t* data, std::size_t size) {
  return engine_.started() && (size == 0 || engine_.Authenticate(data, size));
}

bool WinZipAesDecipher::Authentic(const std::uint8_t* code) {
  return engine_.started() && engine_.Matches(code, kCodeSize);
}

}  // namespace unzdll
