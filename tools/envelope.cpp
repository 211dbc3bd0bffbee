#include "tools/envelope.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>

#include <optional>

#include "protect/container.h"
#include "tools/build_error.h"

namespace fs = std::filesystem;

namespace mkdist {

std::string HexEnvelope(const std::string& plain, const std::string& passPhrase) {
  std::string hex;
  CryptoPP::LegacyEncryptorWithMAC encryptor(
      reinterpret_cast<const CryptoPP::byte*>(passPhrase.data()), passPhrase.size(),
      new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
  encryptor.Put(reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
  encryptor.MessageEnd();
  return hex;
}

std::string Md5Hex(const fs::path& file) {
  std::string digest;
  try {
    CryptoPP::Weak::MD5 md5;
    CryptoPP::FileSource source(
        file.string().c_str(), true,
        new CryptoPP::HashFilter(md5,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), true)),
        true);
  } catch (const CryptoPP::Exception& e) {
    throw BuildError(file.string() + ": " + e.what());
  }
  return digest;
}

static std::string ContainerHeaderOf(const fs::path& out, int folderCode, const std::string& name,
                                     const std::string& digestText) {
  const std::optional<std::string> header = FormatContainerHeader({folderCode, name, digestText});
  if (!header) {
    throw BuildError(out.string() + ": the header does not fit a payload container");
  }
  return *header;
}

void WriteContainer(const fs::path& body, const fs::path& out, int folderCode,
                    const std::string& name, const std::string& digestText) {
  const std::string header = ContainerHeaderOf(out, folderCode, name, digestText);
  try {
    CryptoPP::FileSink sink(out.string().c_str(), true);
    sink.Put(reinterpret_cast<const CryptoPP::byte*>(header.data()), header.size());
    CryptoPP::FileSource source(body.string().c_str(), false,
                                new CryptoPP::Redirector(sink, CryptoPP::Redirector::DATA_ONLY),
                                true);
    source.PumpAll();
    sink.MessageEnd();
  } catch (const CryptoPP::Exception& e) {
    throw BuildError(body.string() + " -> " + out.string() + ": " + e.what());
  }
}

void WritePayload(const fs::path& body, const fs::path& out, const std::string& passPhrase,
                  int folderCode, const std::string& name, const std::string& digestText) {
  const std::string header = ContainerHeaderOf(out, folderCode, name, digestText);
  try {
    CryptoPP::LegacyEncryptorWithMAC encryptor(
        reinterpret_cast<const CryptoPP::byte*>(passPhrase.data()), passPhrase.size(),
        new CryptoPP::FileSink(out.string().c_str(), true));
    encryptor.Put(reinterpret_cast<const CryptoPP::byte*>(header.data()), header.size());
    CryptoPP::FileSource source(
        body.string().c_str(), false,
        new CryptoPP::Redirector(encryptor, CryptoPP::Redirector::DATA_ONLY), true);
    source.PumpAll();
    encryptor.MessageEnd();
  } catch (const CryptoPP::Exception& e) {
    throw BuildError(body.string() + " -> " + out.string() + ": " + e.what());
  }
}

}  // namespace mkdist
