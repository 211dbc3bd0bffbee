/*
 * Makes and reads payload envelopes through Crypto++'s legacy encryptor and decryptor with MAC,
 * wraps a body in a container header, and gives MD5 digests in hex. Envelope and ReadWithCryptoPP
 * are the two directions of one format. Container and Md5Hex build what an envelope encloses.
 */
#include "kit/envelope.h"

#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
// Set before md5.h so that Crypto++ declares MD5 in its Weak namespace, where Md5Hex names it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>

#include <optional>
#include <stdexcept>

#include "protect/container.h"

namespace kit {

std::string Envelope(const std::string& plain, const std::string& passPhrase) {
  std::string out;
  // The filter owns the sink it is given, and out is complete only after MessageEnd.
  CryptoPP::LegacyEncryptorWithMAC writer(passPhrase.c_str(), new CryptoPP::StringSink(out));
  writer.Put(reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
  writer.MessageEnd();
  return out;
}

Reading ReadWithCryptoPP(const std::string& bytes, const std::string& passPhrase) {
  Reading reading;
  try {
    // The last argument makes a failed MAC check throw. Any exception other than the three caught
    // below leaves this function.
    CryptoPP::LegacyDecryptorWithMAC reader(passPhrase.c_str(),
                                            new CryptoPP::StringSink(reading.plain), true);
    reader.Put(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    reader.MessageEnd();
  } catch (const CryptoPP::KeyBadErr&) {
    reading.verdict = envelope::Verdict::KeyBad;
  } catch (const CryptoPP::MACBadErr&) {
    reading.verdict = envelope::Verdict::MacBad;
  } catch (const CryptoPP::InvalidCiphertext&) {
    reading.verdict = envelope::Verdict::InvalidCiphertext;
  }
  return reading;
}

std::string Container(int folderCode, const std::string& name, const std::string& digest,
                      const std::string& body) {
  const std::optional<std::string> header = FormatContainerHeader({folderCode, name, digest});
  if (!header) {
    throw std::runtime_error("a container header cannot hold the name " + name);
  }
  return *header + body;
}

std::string Md5Hex(const std::string& bytes) {
  std::string digest;
  CryptoPP::Weak::MD5 md5;
  CryptoPP::StringSource source(
      bytes, true,
      new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest))));
  return digest;
}

}  // namespace kit
