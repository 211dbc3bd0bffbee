#include "archive/unzdll/winzip_aes_engine.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace unzdll {

struct AesEngine::State {
  EVP_CIPHER_CTX* cipher = nullptr;
  EVP_MAC_CTX* mac = nullptr;

  ~State() {
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(mac);
  }
};

namespace {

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

}  // namespace

AesEngine::AesEngine() = default;
AesEngine::~AesEngine() = default;

bool AesEngine::DeriveKeys(std::string_view password, const std::uint8_t* salt,
                           std::size_t saltSize, int iterations, std::uint8_t* keys,
                           std::size_t size) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                           static_cast<int>(saltSize), iterations, EVP_sha1(),
                           static_cast<int>(size), keys) == 1;
}

void AesEngine::Cleanse(void* data, std::size_t size) {
  OPENSSL_cleanse(data, size);
}

bool AesEngine::Start(const std::uint8_t* aesKey, const std::uint8_t* macKey, std::size_t keySize) {
  auto state = std::make_unique<State>();
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  char digest[] = "SHA1";
  const OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
  state->cipher = EVP_CIPHER_CTX_new();
  state->mac = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
  EVP_MAC_free(hmac);
  if (!state->cipher || !state->mac ||
      EVP_EncryptInit_ex(state->cipher, EcbCipher(keySize), nullptr, aesKey, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(state->cipher, 0) != 1 ||
      EVP_MAC_init(state->mac, macKey, keySize, parameters) != 1) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

bool AesEngine::Encipher(std::uint8_t* blocks, std::size_t size) {
  int made = 0;
  return EVP_EncryptUpdate(state_->cipher, blocks, &made, blocks, static_cast<int>(size)) == 1 &&
         made == static_cast<int>(size);
}

bool AesEngine::Authenticate(const std::uint8_t* data, std::size_t size) {
  return EVP_MAC_update(state_->mac, data, size) == 1;
}

bool AesEngine::Matches(const std::uint8_t* code, std::size_t size) {
  std::uint8_t full[EVP_MAX_MD_SIZE];
  std::size_t made = 0;
  return EVP_MAC_final(state_->mac, full, &made, sizeof full) == 1 && made >= size &&
         CRYPTO_memcmp(full, code, size) == 0;
}

}  // namespace unzdll
