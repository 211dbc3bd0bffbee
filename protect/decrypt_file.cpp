// DecryptFile: an extracted payload file to its installed file. The payload is deciphered into
// a scratch container beside the destination, the container's header names the file and its
// folder, the body is written there, and the file as it stands on disk must match the digest.
// The envelope is deciphered on several cores (envelope_reader.h), and the body's digest is
// taken on a thread of its own as it goes into the container. Only once the container is
// complete and the envelope sound is the body copied from it into a new file for its target (by
// the kernel), which then takes the target's name; only when that copy fails is the file read
// back for its digest.
//
// A payload that fails its key check or its MAC is refused before anything is installed, and
// so is a header that is cut short or names a file outside its folder. The container and the
// target are each written as a new file renamed over their names, so a link, pipe or hard link
// found at either name is replaced and never written through; only a regular file is read.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/files.h>
#include <crypto++/md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/changes.h"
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

// Files are read back in large reads.
constexpr std::size_t kBlock = 64 * 1024;
// The longest header: folder code, two lengths, a name and a digest of 255 bytes each.
constexpr std::size_t kLongestHeader = 3 + 2 * 255;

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

// The payload file as the envelope's source; opened only when first read, so that the
// container stands before the payload is opened.
class PayloadFile {
 public:
  explicit PayloadFile(const std::string& path) : path_(path) {}

  std::size_t operator()(std::uint8_t* buffer, std::size_t size) {
    if (!file_) {
      file_ = win::OpenRegularFile(HostOrEmpty(path_), win::LinkRule::DoNotFollow);
      if (!file_) {
        throw CryptoPP::FileStore::OpenErr(path_);
      }
    }
    for (;;) {
      const ssize_t n = ::read(file_.get(), buffer, size);
      if (n >= 0) {
        return static_cast<std::size_t>(n);
      }
      if (errno != EINTR) {
        throw PayloadReadError(path_);
      }
    }
  }

 private:
  const std::string& path_;
  win::FileHandle file_;
};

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

// MD5 on a thread of its own: the program's thread, which writes the container, is the
// installation's critical path, and MD5 there took a quarter of all the processor time.
// Pieces are copied into a few large buffers, so that small ones go over together and the
// memory stays bounded; the feeder waits only when all of them wait to be hashed. Going
// without Finish, as an error leaves, it stops the thread and joins it, and what is still
// queued is not hashed.
class Md5Worker {
 public:
  Md5Worker() {
    thread_ = std::thread([this] { Work(); });
  }

  ~Md5Worker() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      work_.notify_one();
      thread_.join();
    }
  }

  Md5Worker(const Md5Worker&) = delete;
  Md5Worker& operator=(const Md5Worker&) = delete;

  // Raises what the thread raised, if anything.
  void Update(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      Buffer& buffer = buffers_[filling_];
      if (!buffer.bytes) {
        buffer.bytes.reset(new std::uint8_t[kBufferBytes]);
      }
      const std::size_t n = std::min(size, kBufferBytes - buffer.size);
      std::memcpy(buffer.bytes.get() + buffer.size, data, n);
      buffer.size += n;
      data += n;
      size -= n;
      if (buffer.size == kBufferBytes) {
        Hand();
      }
    }
  }

  // Once, after the last Update: the digest of all that was given, as HexDigest gives it.
  std::string Finish() {
    if (buffers_[filling_].size > 0) {
      Hand();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = true;
    }
    work_.notify_one();
    thread_.join();
    if (error_) {
      std::rethrow_exception(error_);
    }
    return HexDigest(md5_);
  }

 private:
  static constexpr std::size_t kBuffers = 3;
  static constexpr std::size_t kBufferBytes = 1024 * 1024;

  struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;  // made when first filled: most files are small
    std::size_t size = 0;
  };

  // Queues the buffer being filled and waits until the next one is free.
  void Hand() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++queued_;
    work_.notify_one();
    room_.wait(lock, [&] { return queued_ < kBuffers || error_; });
    if (error_) {
      std::rethrow_exception(error_);
    }
    filling_ = (filling_ + 1) % kBuffers;
    buffers_[filling_].size = 0;
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stop_ || finishing_ || queued_ > 0; });
      if (stop_ || queued_ == 0) {
        return;
      }
      const Buffer& buffer = buffers_[next_];
      lock.unlock();
      try {
        md5_.Update(buffer.bytes.get(), buffer.size);
      } catch (...) {
        lock.lock();
        error_ = std::current_exception();
        room_.notify_one();
        return;
      }
      lock.lock();
      next_ = (next_ + 1) % kBuffers;
      --queued_;
      room_.notify_one();
    }
  }

  CryptoPP::Weak::MD5 md5_;
  Buffer buffers_[kBuffers];
  std::size_t filling_ = 0;  // the feeder's alone until it is queued
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable room_;
  std::size_t next_ = 0;  // the oldest queued buffer
  std::size_t queued_ = 0;
  bool finishing_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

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

// The plain text after the container's header, hashed on its way into the container. The
// header is read once it is whole; the body's digest is then taken as it goes by, on a thread
// of its own.
class ContainerBody {
 public:
  ContainerBody(const std::string& containerPath, int container)
      : containerPath_(containerPath), container_(container) {}

  void Take(const std::uint8_t* data, std::size_t size) {
    if (rejected_) {
      return;
    }
    if (!header_) {
      const std::size_t n = std::min(size, kLongestHeader - head_.size());
      head_.append(reinterpret_cast<const char*>(data), n);
      data += n;
      size -= n;
      if (head_.size() < kLongestHeader || !ReadHeader()) {
        return;
      }
      HashRestOfHead();
    }
    digest_.Update(data, size);
  }

  // After a sound envelope: whether its header was whole and named a file that may be written.
  bool End() {
    if (!header_ && !rejected_ && ReadHeader()) {
      HashRestOfHead();
    }
    return header_ && !rejected_;
  }

  std::size_t headerSize() const { return headerSize_; }
  const std::string& targetPath() const { return targetPath_; }
  const std::string& carriedDigest() const { return carriedDigest_; }
  std::string Digest() { return digest_.Finish(); }

 private:
  // False when the header is cut short or names no plain file, or when its target is the
  // container itself, whose place the body would take.
  bool ReadHeader() {
    FilePtr stream(head_.empty() ? nullptr : ::fmemopen(head_.data(), head_.size(), "rb"));
    std::optional<ContainerHeader> header =
        stream ? ReadContainerHeader(stream.get()) : std::nullopt;
    if (!header) {
      rejected_ = true;
      return false;
    }
    headerSize_ = static_cast<std::size_t>(std::ftell(stream.get()));
    targetPath_ = TargetFolder(header->folderCode, containerPath_) + "\\" + header->name;
    carriedDigest_ = header->digest;
    const fs::path targetHost = HostOrEmpty(targetPath_);
    if (!targetHost.empty() && SameEntry(targetHost, container_)) {
      rejected_ = true;
      return false;
    }
    header_ = std::move(header);
    return true;
  }

  // The bytes that came with the header belong to the body.
  void HashRestOfHead() {
    digest_.Update(reinterpret_cast<const std::uint8_t*>(head_.data()) + headerSize_,
                   head_.size() - headerSize_);
    head_.clear();
  }

  const std::string& containerPath_;
  const int container_;
  std::string head_;
  std::size_t headerSize_ = 0;
  std::optional<ContainerHeader> header_;
  bool rejected_ = false;
  std::string targetPath_;
  std::string carriedDigest_;
  Md5Worker digest_;
};

// The body, from the container's copy, into a new file for the target; it takes the target's
// name even when it came out short, and then only a digest of the file itself says what it
// holds. None when the target may not be created.
struct WrittenTarget {
  std::optional<win::NewFile> file;
  bool whole = false;
};

void WriteTarget(const std::string& targetPath, int container, std::size_t headerSize,
                 WrittenTarget& target) {
  const fs::path host = HostOrEmpty(targetPath);
  // A target that cannot be created is passed over; the digest then judges whatever already
  // stands at its path.
  if (!MayCreateTarget(host)) {
    return;
  }
  target.file.emplace(host);
  if (!target.file->ok()) {
    target.file.reset();
    return;
  }
  target.whole = win::CopyFileRange(container, static_cast<off_t>(headerSize), target.file->fd()) ==
                 win::CopyResult::Copied;
  if (target.file->Commit()) {
    win::LogStep("Wrote " + win::GetFullPathName(targetPath));
  } else {
    target.file.reset();
  }
}

}  // namespace

bool DecryptFile(const std::string& payloadPath, const std::string& containerPath) {
  PayloadFile payload(payloadPath);
  return DecryptFile(payloadPath, containerPath, std::ref(payload));
}

bool DecryptFile(const std::string& payloadPath, const std::string& containerPath,
                 const envelope::Source& payload) {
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

  ContainerBody body(containerPath, container.fd());
  const envelope::Sink sink = [&](const std::uint8_t* data, std::size_t size) {
    if (!win::WriteFile(container.fd(), data, size)) {
      throw ContainerWriteError(containerPath);
    }
    body.Take(data, size);
  };
  bool sound = false;
  try {
    sound = envelope::ReadEnvelope(passPhrase, payload, sink) == envelope::Verdict::Sound;
  } catch (...) {
    std::memset(passPhrase, 0, sizeof passPhrase);
    throw;
  }
  std::memset(passPhrase, 0, sizeof passPhrase);
  // The payload goes before the target is written, so that the disk holds no more than two
  // of the three at any moment.
  win::DeleteFile(payloadPath);
  if (!sound || !body.End()) {
    return false;
  }

  WrittenTarget target;
  WriteTarget(body.targetPath(), container.fd(), body.headerSize(), target);
  win::DeleteFile(containerPath);

  if (target.file) {
    return SameDigest(target.whole ? body.Digest() : Md5Of(target.file->fd(), body.targetPath()),
                      body.carriedDigest());
  }
  win::FileHandle existing = win::OpenRegularFile(HostOrEmpty(body.targetPath()));
  if (!existing) {
    throw CryptoPP::FileStore::OpenErr(body.targetPath());
  }
  return SameDigest(Md5Of(existing.get(), body.targetPath()), body.carriedDigest());
}
