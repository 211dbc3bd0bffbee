// DecryptFile: an extracted payload file to its installed file. The payload is deciphered into
// a scratch container beside the destination, the container's header names the file and its
// folder, the body is copied there, and the file as it stands on disk must match the digest.
// The envelope is deciphered on several cores (envelope_reader.h), and the body's digest is
// taken as it is written; only when a write fails is the file read back from disk instead.
//
// Unlike the envelope reader of old, which reported nothing, a payload that fails its key
// check or its MAC is refused before anything is installed, and so is a header that is cut
// short or names a file outside its folder. The container and the target are each written as
// a new file renamed over their names, so a link, pipe or hard link found at either name is
// replaced and never written through; only a regular file is read.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/files.h>
#include <crypto++/md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/host_file.h"
#include "platform/paths.h"
#include "platform/step_log.h"
#include "protect/container.h"
#include "protect/decrypt.h"
#include "protect/envelope_reader.h"
#include "protect/file_ptr.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace {

// Files move in large reads and writes; the body still moves in pieces of 1024 bytes.
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kPiece = 1024;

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

fs::path HostOrEmpty(const std::string& path) {
  const std::optional<fs::path> host = win::ToHost(path);
  return host ? *host : fs::path();
}

// Deciphers the payload into the container, on several cores. False when the envelope is
// damaged or foreign; file errors leave as Crypto++'s, named by their Windows paths.
bool DecipherPayload(const std::string& payloadPath, int container,
                     const std::string& containerPath, const char* passPhrase) {
  win::FileHandle payload =
      win::OpenRegularFile(HostOrEmpty(payloadPath), win::LinkRule::DoNotFollow);
  if (!payload) {
    throw CryptoPP::FileStore::OpenErr(payloadPath);
  }
  const envelope::Source source = [&](std::uint8_t* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(payload.get(), buffer, size);
      if (n >= 0) {
        return static_cast<std::size_t>(n);
      }
      if (errno != EINTR) {
        throw PayloadReadError(payloadPath);
      }
    }
  };
  const envelope::Sink sink = [&](const std::uint8_t* data, std::size_t size) {
    if (!win::WriteAll(container, data, size)) {
      throw ContainerWriteError(containerPath);
    }
  };
  return envelope::ReadEnvelope(passPhrase, source, sink) == envelope::Verdict::Sound;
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

// As Windows creates it: never over a read-only file or a folder, and never creating a missing
// folder. Anything else at the name (a link among them) is replaced when the file is complete.
bool MayCreateTarget(const fs::path& host) {
  struct stat info {};
  if (host.empty()) {
    return false;
  }
  if (::lstat(host.c_str(), &info) != 0) {
    return errno == ENOENT;
  }
  if (S_ISLNK(info.st_mode)) {
    return true;
  }
  return !S_ISDIR(info.st_mode) && !(S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0);
}

std::string HexDigest(CryptoPP::Weak::MD5& md5) {
  CryptoPP::byte digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  md5.Final(digest);
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const CryptoPP::byte b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  return text;
}

// Copies the rest of the container into the new target in pieces of 1024 bytes, and returns
// the MD5 digest of what it wrote, which is then what the file holds. Nothing when a write
// fails: the file is short, and only a digest of the file itself can say what it holds.
std::optional<std::string> CopyBody(std::FILE* container, int target) {
  const int fd = ::dup(target);
  FilePtr out(fd < 0 ? nullptr : ::fdopen(fd, "wb"));
  if (!out) {
    if (fd >= 0) {
      ::close(fd);
    }
    return std::nullopt;
  }
  std::setvbuf(out.get(), nullptr, _IOFBF, kBlock);
  CryptoPP::Weak::MD5 md5;
  char piece[kPiece];
  std::size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, container)) > 0) {
    if (std::fwrite(piece, 1, n, out.get()) != n) {
      std::fflush(out.get());
      return std::nullopt;
    }
    md5.Update(reinterpret_cast<const CryptoPP::byte*>(piece), n);
  }
  if (std::fflush(out.get()) != 0) {
    return std::nullopt;
  }
  return HexDigest(md5);
}

// The MD5 digest of what a descriptor holds from its start, as 32 upper-case hex digits.
std::string Md5Of(int fd, const std::string& path) {
  CryptoPP::Weak::MD5 md5;
  std::vector<CryptoPP::byte> block(kBlock);
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      throw PayloadReadError(path);
    }
    if (n == 0) {
      break;
    }
    md5.Update(block.data(), static_cast<std::size_t>(n));
    offset += n;
  }
  return HexDigest(md5);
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

bool SameEntry(const fs::path& host, int fd) {
  struct stat a {};
  struct stat b {};
  return ::lstat(host.c_str(), &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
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

  // Created first, so the container stands before the payload is opened; a new file renamed
  // over the name at once, so whatever stood there is replaced, not written into.
  const fs::path containerHost = HostOrEmpty(containerPath);
  win::NewFile container(containerHost);
  if (containerHost.empty() || !container.ok() || !container.Commit()) {
    throw CryptoPP::FileSink::OpenErr(containerPath);
  }

  bool sound = false;
  try {
    sound = DecipherPayload(payloadPath, container.fd(), containerPath, passPhrase);
  } catch (...) {
    std::memset(passPhrase, 0, sizeof passPhrase);
    throw;
  }
  std::memset(passPhrase, 0, sizeof passPhrase);
  win::DeleteFile(payloadPath);
  if (!sound) {
    return false;
  }

  std::string targetPath;
  std::string carriedDigest;
  std::optional<win::NewFile> target;
  std::optional<std::string> writtenDigest;
  {
    const int fd = ::dup(container.fd());
    FilePtr reader(fd < 0 ? nullptr : ::fdopen(fd, "rb"));
    if (!reader) {
      if (fd >= 0) {
        ::close(fd);
      }
      return false;
    }
    std::rewind(reader.get());
    std::setvbuf(reader.get(), nullptr, _IOFBF, kBlock);
    const std::optional<ContainerHeader> header = ReadContainerHeader(reader.get());
    if (!header) {
      return false;
    }
    targetPath = TargetFolder(header->folderCode, containerPath) + "\\" + header->name;
    carriedDigest = header->digest;
    const fs::path targetHost = HostOrEmpty(targetPath);
    if (!targetHost.empty() && SameEntry(targetHost, container.fd())) {
      return false;  // the body would take the place of the container it is read from
    }

    // A target that cannot be created is passed over; the digest below then judges whatever
    // already stands at its path.
    if (MayCreateTarget(targetHost)) {
      target.emplace(targetHost);
      if (target->ok()) {
        writtenDigest = CopyBody(reader.get(), target->fd());
      }
      if (!target->Commit()) {
        target.reset();
      } else {
        win::LogStep("Wrote " + win::GetFullPathName(targetPath));
      }
    }
  }
  win::DeleteFile(containerPath);

  if (target) {
    return SameDigest(writtenDigest ? *writtenDigest : Md5Of(target->fd(), targetPath),
                      carriedDigest);
  }
  win::FileHandle existing = win::OpenRegularFile(HostOrEmpty(targetPath));
  if (!existing) {
    throw CryptoPP::FileStore::OpenErr(targetPath);
  }
  return SameDigest(Md5Of(existing.get(), targetPath), carriedDigest);
}
