// WinZip AES's primitives through Windows' own CNG (bcrypt.dll), which the library imports
// rather than carrying a cryptographic library of its own; CNG runs AES on the processor's AES
// instructions where it has them.
#include <windows.h>

#include <bcrypt.h>

#include <climits>

#include "archive/unzdll/winzip_aes_engine.h"

namespace unzdll {

namespace {

constexpr std::size_t kSha1Size = 20;

// An algorithm provider, closed with its owner.
class Algorithm {
 public:
  Algorithm(const wchar_t* name, ULONG flags) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, flags))) {
      handle_ = nullptr;
    }
  }
  ~Algorithm() {
    if (handle_) {
      BCryptCloseAlgorithmProvider(handle_, 0);
    }
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;

  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

struct AesEngine::State {
  Algorithm aes{BCRYPT_AES_ALGORITHM, 0};
  Algorithm hmac{BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG};
  BCRYPT_KEY_HANDLE key = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  State() = default;
  ~State() {
    if (hash) {
      BCryptDestroyHash(hash);
    }
    if (key) {
      BCryptDestroyKey(key);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

AesEngine::AesEngine() = default;
AesEngine::~AesEngine() = default;

bool AesEngine::DeriveKeys(std::string_view password, const std::uint8_t* salt,
                           std::size_t saltSize, int iterations, std::uint8_t* keys,
                           std::size_t size) {
  const Algorithm hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!hmac.get() || password.size() > ULONG_MAX || iterations < 1) {
    return false;
  }
  // CNG takes the password and salt as writable buffers; it only reads them.
  auto* passwordBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(password.data()));
  return BCRYPT_SUCCESS(
      BCryptDeriveKeyPBKDF2(hmac.get(), passwordBytes, static_cast<ULONG>(password.size()),
                            const_cast<PUCHAR>(salt), static_cast<ULONG>(saltSize),
                            static_cast<ULONGLONG>(iterations), keys, static_cast<ULONG>(size), 0));
}

void AesEngine::Cleanse(void* data, std::size_t size) {
  SecureZeroMemory(data, size);
}

bool AesEngine::Start(const std::uint8_t* aesKey, const std::uint8_t* macKey, std::size_t keySize) {
  auto state = std::make_unique<State>();
  // The object buffers are left to CNG, which allocates them itself.
  if (!state->aes.get() || !state->hmac.get() ||
      !BCRYPT_SUCCESS(
          BCryptSetProperty(state->aes.get(), BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                            sizeof BCRYPT_CHAIN_MODE_ECB, 0)) ||
      !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(state->aes.get(), &state->key, nullptr, 0,
                                                 const_cast<PUCHAR>(aesKey),
                                                 static_cast<ULONG>(keySize), 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(state->hmac.get(), &state->hash, nullptr, 0,
                                       const_cast<PUCHAR>(macKey), static_cast<ULONG>(keySize),
                                       0))) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

bool AesEngine::Encipher(std::uint8_t* blocks, std::size_t size) {
  ULONG made = 0;
  return size <= ULONG_MAX &&
         BCRYPT_SUCCESS(BCryptEncrypt(state_->key, blocks, static_cast<ULONG>(size), nullptr,
                                      nullptr, 0, blocks, static_cast<ULONG>(size), &made, 0)) &&
         made == size;
}

bool AesEngine::Authenticate(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ULONG piece = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, const_cast<PUCHAR>(data), piece, 0))) {
      return false;
    }
    data += piece;
    size -= piece;
  }
  return true;
}

bool AesEngine::Matches(const std::uint8_t* code, std::size_t size) {
  std::uint8_t full[kSha1Size];
  if (size > sizeof full || !BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, full, sizeof full, 0))) {
    return false;
  }
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < size; ++i) {
    difference |= static_cast<std::uint8_t>(full[i] ^ code[i]);
  }
  return difference == 0;
}

}  // namespace unzdll
