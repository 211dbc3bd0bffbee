// DecryptText: a stored ciphertext (hex envelope under the text pass phrase) to plain text.
#include <crypto++/default.h>
#include <crypto++/hex.h>

#include <algorithm>

#include "protect/decrypt.h"
#include "protect/stored.h"

namespace {

// The one result buffer: every call overwrites it, and callers copy the text at once.
char resultBuffer[1024];

}  // namespace

const char* DecryptText(const char* cipher) {
  char local[1024];
  std::size_t length = 0;
  while (cipher && length < sizeof local - 1 && cipher[length] != '\0') {
    local[length] = cipher[length];
    ++length;
  }
  local[length] = '\0';

  std::size_t n = 0;
  try {
    // The reader checks the key and the MAC; a text that fails either, or is no envelope at
    // all, is not ours, and its bytes are worth nothing to a caller: it gets the empty text.
    CryptoPP::HexDecoder chain(new CryptoPP::LegacyDecryptorWithMAC(TextPassPhrase, nullptr, true));
    chain.Put(reinterpret_cast<const CryptoPP::byte*>(local), length);
    chain.MessageEnd();
    n = static_cast<std::size_t>(
        std::min<CryptoPP::lword>(chain.MaxRetrievable(), sizeof resultBuffer - 1));
    chain.Get(reinterpret_cast<CryptoPP::byte*>(resultBuffer), n);
  } catch (...) {
    n = 0;
  }
  resultBuffer[n] = '\0';
  return resultBuffer;
}
