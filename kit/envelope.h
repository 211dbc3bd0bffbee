// Payload files made and read by Crypto++ itself, the reference that the program's own readers
// are held against: the raw envelope of LegacyEncryptorWithMAC around a plain text, the
// verdict and plain text of LegacyDecryptorWithMAC, and the container a payload enciphers.
#pragma once

#include <string>

#include "protect/envelope_reader.h"

namespace kit {

// The envelope of a plain text under a pass phrase, as the product builder writes a payload.
std::string Envelope(const std::string& plain, const std::string& passPhrase);

// What Crypto++'s LegacyDecryptorWithMAC makes of an envelope: its exceptions told apart, and
// the plain text when it accepts the envelope.
struct Reading {
  envelope::Verdict verdict = envelope::Verdict::Sound;
  std::string plain;
};
Reading ReadWithCryptoPP(const std::string& bytes, const std::string& passPhrase);

// A payload container: folder code, name length, name, digest length, digest text, body.
std::string Container(int folderCode, const std::string& name, const std::string& digest,
                      const std::string& body);

// The MD5 digest of bytes as 32 upper-case hex digits, as a container states it.
std::string Md5Hex(const std::string& bytes);

}  // namespace kit
