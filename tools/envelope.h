// Envelopes as the setup program reads them: Crypto++'s legacy password-based encryptor with
// MAC (DES-EDE2, SHA-1), as hex text for the stored ciphertexts and as raw bytes for payloads.
#pragma once

#include <filesystem>
#include <string>

namespace mkdist {

// The upper-case hex envelope of a plain text under a pass phrase.
std::string HexEnvelope(const std::string& plain, const std::string& passPhrase);

// The MD5 digest of a file as 32 upper-case hex digits, read in pieces.
std::string Md5Hex(const std::filesystem::path& file);

// Writes the plain payload container: folder code, name length, name, digest length, digest
// text, then the body streamed from its file. A payload file is the envelope of these bytes.
void WriteContainer(const std::filesystem::path& body, const std::filesystem::path& out,
                    int folderCode, const std::string& name, const std::string& digestText);

// Writes the payload file: the raw envelope, under the pass phrase, of the container
// folder code, name length, name, digest length, digest text, body (the file's bytes).
// The body is streamed, never held whole.
void WritePayload(const std::filesystem::path& body, const std::filesystem::path& out,
                  const std::string& passPhrase, int folderCode, const std::string& name,
                  const std::string& digestText);

}  // namespace mkdist
