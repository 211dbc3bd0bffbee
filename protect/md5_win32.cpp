#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>

#include "protect/md5.h"

struct Md5::State {
  CryptoPP::Weak::MD5 hash;
};

Md5::Md5() : state_(std::make_unique<State>()) {}

Md5::~Md5() = default;

void Md5::Update(const std::uint8_t* data, std::size_t size) {
  state_->hash.Update(data, size);
}

std::string Md5::HexDigest() {
  std::uint8_t digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  state_->hash.Final(digest);
  return HexDigits(digest, sizeof digest);
}
