#include "archive/unzdll/winzip_aes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace unzdll {

namespace {

constexpr int kIterations = 1000;
constexpr std::size_t kBlockSize = 16;

const EVP_CIPHER* EcbCipher(std::size_t keySize) {
  switch (keySize) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    default:
      return EVP_aes_256_ecb();
  }
}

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
  EVP_CIPHER_CTX_free(cipher_);
  EVP_MAC_CTX_free(mac_);
  OPENSSL_cleanse(stream_, sizeof stream_);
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
  const std::size_t keysSize = 2 * keySize + kVerifierSize;
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                        static_cast<int>(keySize / 2), kIterations, EVP_sha1(),
                        static_cast<int>(keysSize), keys) != 1) {
    return Start::Failed;
  }
  Start start = Start::Ready;
  if (std::memcmp(keys + 2 * keySize, verifier, kVerifierSize) != 0) {
    start = Start::WrongPassword;
  } else {
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    char digest[] = "SHA1";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    cipher_ = EVP_CIPHER_CTX_new();
    mac_ = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    EVP_MAC_free(hmac);
    if (!cipher_ || !mac_ ||
        EVP_EncryptInit_ex(cipher_, EcbCipher(keySize), nullptr, keys, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(cipher_, 0) != 1 ||
        EVP_MAC_init(mac_, keys + keySize, keySize, parameters) != 1) {
      start = Start::Failed;
    }
  }
  OPENSSL_cleanse(keys, sizeof keys);
  return start;
}

bool WinZipAesDecipher::MakeKeyStream() {
  for (std::size_t block = 0; block < kBatchBlocks; ++block) {
    // The counter block is the count as a 128-bit little-endian number.
    std::uint8_t* counter = stream_ + block * kBlockSize;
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
  int made = 0;
  if (EVP_EncryptUpdate(cipher_, stream_, &made, stream_, static_cast<int>(sizeof stream_)) != 1 ||
      made != static_cast<int>(sizeof stream_)) {
    return false;
  }
  streamSize_ = sizeof stream_;
  streamUsed_ = 0;
  return true;
}

bool WinZipAesDecipher::Decipher(std::uint8_t* data, std::size_t size) {
  if (!Authenticate(data, size)) {
    return false;
  }
  while (size > 0) {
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
  return mac_ && (size == 0 || EVP_MAC_update(mac_, data, size) == 1);
}

bool WinZipAesDecipher::Authentic(const std::uint8_t* code) {
  std::uint8_t full[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  return mac_ && EVP_MAC_final(mac_, full, &size, sizeof full) == 1 && size >= kCodeSize &&
         CRYPTO_memcmp(full, code, kCodeSize) == 0;
}

}  // namespace unzdll
