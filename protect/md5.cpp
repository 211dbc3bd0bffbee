#include "protect/md5.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

struct Md5::State {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
};

Md5::Md5() : state_(std::make_unique<State>()) {
  if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_md5(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

Md5::~Md5() = default;

void Md5::Update(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && EVP_DigestUpdate(state_->context.get(), data, size) != 1) {
    throw std::runtime_error("OpenSSL failed to take an MD5 digest");
  }
}

std::string Md5::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->context.get(), digest, &size) != 1) {
    throw std::runtime_error("OpenSSL failed to take an MD5 digest");
  }
  return HexDigits(digest, size);
}
