// DecryptFile: an extracted payload file to its installed file. The payload is deciphered into
// a scratch container beside the destination, the container's header names the file and its
// folder, the body is copied there, and the file as it stands on disk must match the digest.
//
// Unlike the envelope reader of old, which reported nothing, a payload that fails its key
// check or its MAC is refused before anything is installed, and so is a header that is cut
// short or names a file outside its folder.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "protect/container.h"
#include "protect/decrypt.h"
#include "protect/file_ptr.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace {

// The stdio buffers; the body still moves in pieces of 1024 bytes.
constexpr std::size_t kStreamBuffer = 64 * 1024;
constexpr std::size_t kPiece = 1024;

std::string HostPath(const std::string& path) {
  const std::optional<fs::path> host = win::ToHost(path);
  return host ? host->string() : std::string();
}

FilePtr OpenStream(const std::string& host, const char* mode) {
  FilePtr file(host.empty() ? nullptr : std::fopen(host.c_str(), mode));
  if (file) {
    std::setvbuf(file.get(), nullptr, _IOFBF, kStreamBuffer);
  }
  return file;
}

// Crypto++'s read and write errors do not say which file failed; these keep their classes and
// name it by its Windows path, as the open errors do.
class PayloadReadError : public CryptoPP::FileStore::Err {
 public:
  explicit PayloadReadError(const std::string& path)
      : Err("FileStore: error reading file: " + path) {}
};

class ContainerWriteError : public CryptoPP::FileSink::Err {
 public:
  explicit ContainerWriteError(const std::string& path)
      : Err("FileSink: error writing file: " + path) {}
};

// Deciphers the payload into the container. False when the envelope is damaged or foreign;
// the file errors of Crypto++ pass through, named by their Windows paths.
bool DecipherPayload(const std::string& payloadPath, const std::string& containerPath,
                     const char* passPhrase) {
  // The sink comes first, so the container is created or emptied before the payload is opened.
  std::unique_ptr<CryptoPP::FileSink> sink;
  try {
    sink = std::make_unique<CryptoPP::FileSink>(HostPath(containerPath).c_str(), true);
  } catch (const CryptoPP::FileSink::OpenErr&) {
    throw CryptoPP::FileSink::OpenErr(containerPath);
  }
  try {
    CryptoPP::FileSource source(
        HostPath(payloadPath).c_str(), true,
        new CryptoPP::LegacyDecryptorWithMAC(passPhrase, sink.release(), true), true);
  } catch (const CryptoPP::FileStore::OpenErr&) {
    throw CryptoPP::FileStore::OpenErr(payloadPath);
  } catch (const CryptoPP::FileStore::ReadErr&) {
    throw PayloadReadError(payloadPath);
  } catch (const CryptoPP::FileSink::WriteErr&) {
    throw ContainerWriteError(containerPath);
  } catch (const CryptoPP::DataDecryptorErr&) {
    return false;  // key check or MAC failed
  } catch (const CryptoPP::InvalidCiphertext&) {
    return false;  // bad padding or a length that is no whole number of blocks
  }
  return true;
}

std::string TargetFolder(int folderCode, const std::string& containerPath) {
  switch (folderCode) {
    case 1:
      return win::GetWindowsDirectory();
    case 2:
      return win::GetSystemDirectory();
    case 3:
      return win::ExtractFileDir(containerPath) + "\\manual";
    default:
      return win::ExtractFileDir(containerPath);
  }
}

// Creates the target as Windows would: never over a read-only file or a folder, and never
// creating a missing folder.
FilePtr CreateTarget(const std::string& targetPath) {
  const win::DWORD attributes = win::GetFileAttributes(targetPath);
  if (attributes != win::INVALID_FILE_ATTRIBUTES &&
      (attributes & (win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_DIRECTORY))) {
    return nullptr;
  }
  return OpenStream(HostPath(targetPath), "wb");
}

std::string Md5OfFile(const std::string& path) {
  std::string digest;
  CryptoPP::Weak::MD5 md5;
  const std::string host = HostPath(path);
  try {
    CryptoPP::FileSource source(
        host.c_str(), true,
        new CryptoPP::HashFilter(md5,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), true)),
        true);
  } catch (const CryptoPP::FileStore::OpenErr&) {
    throw CryptoPP::FileStore::OpenErr(path);
  }
  return digest;
}

bool SameDigest(const std::string& computed, const std::string& carried) {
  if (computed.size() != carried.size()) {
    return false;
  }
  for (std::size_t i = 0; i < computed.size(); ++i) {
    char c = carried[i];
    if (c >= 'a' && c <= 'f') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    if (c != computed[i]) {
      return false;
    }
  }
  return true;
}

bool SameHostFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

}  // namespace

bool DecryptFile(const std::string& payloadPath, const std::string& containerPath) {
  char passPhrase[1024];
  std::strncpy(passPhrase, DecryptText(StoredPayloadPassPhrase), sizeof passPhrase - 1);
  passPhrase[sizeof passPhrase - 1] = '\0';

  // The container is scratch: whatever happens, it does not stay behind.
  struct ContainerRemover {
    const std::string& path;
    ~ContainerRemover() { win::DeleteFile(path); }
  } removeContainer{containerPath};

  const bool sound = DecipherPayload(payloadPath, containerPath, passPhrase);
  std::memset(passPhrase, 0, sizeof passPhrase);
  win::DeleteFile(payloadPath);
  if (!sound) {
    return false;
  }

  std::string targetPath;
  std::string carriedDigest;
  {
    FilePtr container = OpenStream(HostPath(containerPath), "rb");
    if (!container) {
      return false;
    }
    const std::optional<ContainerHeader> header = ReadContainerHeader(container.get());
    if (!header) {
      return false;
    }
    targetPath = TargetFolder(header->folderCode, containerPath) + "\\" + header->name;
    carriedDigest = header->digest;
    if (SameHostFile(HostPath(targetPath), HostPath(containerPath))) {
      return false;  // the body would overwrite the container it is read from
    }

    // A target that cannot be created is passed over; the digest below then judges whatever
    // already stands at its path.
    if (FilePtr target = CreateTarget(targetPath)) {
      char piece[kPiece];
      std::size_t n;
      while ((n = std::fread(piece, 1, sizeof piece, container.get())) > 0) {
        if (std::fwrite(piece, 1, n, target.get()) != n) {
          break;  // a short file fails the digest
        }
      }
    }
  }
  win::DeleteFile(containerPath);

  return SameDigest(Md5OfFile(targetPath), carriedDigest);
}
