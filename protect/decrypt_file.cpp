// DecryptFile: an extracted payload file to its installed file. The payload's plain text is a
// container: a header that names the file and its folder, then the body. The envelope is
// deciphered on several cores (envelope_reader.h); once the header has come, the body goes
// straight into a new file beside its target, written and digested on a thread of its own,
// and that file takes the target's name only once the envelope's MAC and the body's digest
// have both passed. So each byte is written once. The scratch container is still made beside
// the destination first, as the program has always made it, but holds nothing: a link, pipe
// or file found at its name is replaced and goes, and a failure to write the body names it.
//
// A payload that fails its key check or its MAC is refused before anything is installed, and
// so is a header that is cut short or names a file outside its folder. The container and the
// target are each written as a new file renamed over their names, so a link, pipe or hard link
// found at either name is replaced and never written through; only a regular file is read.
#include <crypto++/files.h>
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
#include "platform/entry_state.h"
#include "platform/fault_seam.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/host_file.h"
#include "platform/paths.h"
#include "platform/step_log.h"
#include "platform/stop_signals.h"
#include "protect/buffer_pool.h"
#include "protect/container.h"
#include "protect/decrypt.h"
#include "protect/envelope_reader.h"
#include "protect/md5.h"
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
  if (host.empty()) {
    return false;
  }
  const auto info = win::LookAt(host, win::LinkRule::DoNotFollow);
  if (!info) {
    return errno == ENOENT;
  }
  if (info->kind == win::host::EntryKind::Link) {
    return true;
  }
  return info->kind != win::host::EntryKind::Folder &&
         !(info->kind == win::host::EntryKind::File && info->readOnly);
}

// The MD5 digest of what a descriptor holds from its start.
std::string Md5Of(int fd, const std::string& path) {
  Md5 md5;
  std::vector<std::uint8_t> block(kBlock);
  for (std::uint64_t offset = 0;;) {
    const std::int64_t n = win::host::ReadAt(fd, block.data(), block.size(), offset);
    if (n < 0) {
      throw PayloadReadError(path);
    }
    if (n == 0) {
      break;
    }
    md5.Update(block.data(), static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return md5.HexDigest();
}

// The body written into the target's new file and digested, on a thread of its own: the
// program's thread, which takes the envelope's MAC and shares DES, is the installation's
// critical path, and writing and MD5 there took half of its time. Pieces are copied into a few
// large buffers, so that small ones go over together and the memory stays bounded; the feeder
// waits only when all of them wait to be written. A body of one buffer is written and
// digested by the feeder itself in Finish, with no thread. Going without Finish, as an error
// leaves, it stops the thread and joins it, and what is still queued is not written.
class BodyWriter {
 public:
  BodyWriter(int fd, const std::string& containerPath) : fd_(fd), containerPath_(containerPath) {}

  ~BodyWriter() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      work_.notify_one();
      thread_.join();
    }
  }

  BodyWriter(const BodyWriter&) = delete;
  BodyWriter& operator=(const BodyWriter&) = delete;

  // Raises a write failure, a stop, or what the thread raised.
  void Update(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      Buffer& buffer = buffers_[filling_];
      if (!buffer.bytes) {
        buffer.bytes = protect::TakeBuffer(kBufferBytes);
      }
      const std::size_t n = std::min(size, kBufferBytes - buffer.size);
      std::memcpy(buffer.bytes.data() + buffer.size, data, n);
      buffer.size += n;
      data += n;
      size -= n;
      if (buffer.size == kBufferBytes) {
        Hand();
      }
    }
  }

  // Once, after the last Update: the digest of all that was written, as Md5 gives it.
  std::string Finish() {
    Buffer& last = buffers_[filling_];
    if (!thread_.joinable()) {
      if (last.size > 0) {
        PassWritePoint();
        WriteAndDigest(last);
      }
      return md5_.HexDigest();
    }
    if (last.size > 0) {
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
    return md5_.HexDigest();
  }

 private:
  static constexpr std::size_t kBuffers = 3;
  static constexpr std::size_t kBufferBytes = 1024 * 1024;

  struct Buffer {
    protect::PooledBuffer bytes;  // taken when first filled: most files are small
    std::size_t size = 0;
  };

  // The layer's step before bytes go into a file (a stop asked for ends the job here, and the
  // tests' seam may fail it), taken on the feeder's thread, where the job runs.
  void PassWritePoint() const {
    win::ThrowIfStopped();
    if (!win::PassFaultPoint(win::FileOp::Write)) {
      throw ContainerWriteError(containerPath_);
    }
  }

  void WriteAndDigest(const Buffer& buffer) {
    if (!win::WriteAll(fd_, buffer.bytes.data(), buffer.size)) {
      throw ContainerWriteError(containerPath_);
    }
    md5_.Update(buffer.bytes.data(), buffer.size);
  }

  // Queues the buffer being filled and waits until the next one is free.
  void Hand() {
    PassWritePoint();
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { Work(); });
    }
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
        WriteAndDigest(buffer);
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

  const int fd_;
  const std::string& containerPath_;
  Md5 md5_;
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
  const auto a = win::LookAt(host, win::LinkRule::DoNotFollow);
  const auto b = a ? win::LookAtOpen(fd) : std::nullopt;
  return b && a->SameObject(*b);
}

// The container's plain text as it comes: the header is read once it is whole, and the body
// then goes into a new file for the target that the header names, when that may be created.
// The new file stays under its temporary name until Place.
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
      TakeRestOfHead();
    }
    if (writer_) {
      writer_->Update(data, size);
    }
  }

  // After a sound envelope: whether its header was whole and named a file that may be written.
  bool End() {
    if (!header_ && !rejected_ && ReadHeader()) {
      TakeRestOfHead();
    }
    return header_ && !rejected_;
  }

  const std::string& targetPath() const { return targetPath_; }
  const std::string& carriedDigest() const { return carriedDigest_; }

  // Whether the body went into a new file: else the target could not be created, and whatever
  // stands at its name is judged as it stands.
  bool Written() const { return writer_ != nullptr; }
  // After End, when Written: the digest of the body as written.
  std::string Digest() { return writer_->Finish(); }
  // Gives the new file the target's name; false when it cannot take it.
  bool Place() {
    writer_.reset();
    if (file_->Commit()) {
      win::LogStep("Wrote " + win::GetFullPathName(targetPath_));
      return true;
    }
    file_.reset();
    return false;
  }

 private:
  // False when the header is cut short or names no plain file, or when its target is the
  // container itself, whose place the body would take.
  bool ReadHeader() {
    std::optional<ContainerHeader> header = ReadContainerHeader(head_, headerSize_);
    if (!header) {
      rejected_ = true;
      return false;
    }
    targetPath_ = TargetFolder(header->folderCode, containerPath_) + "\\" + header->name;
    carriedDigest_ = header->digest;
    const fs::path targetHost = HostOrEmpty(targetPath_);
    if (!targetHost.empty() && SameEntry(targetHost, container_)) {
      rejected_ = true;
      return false;
    }
    header_ = std::move(header);
    // A target that cannot be created is passed over; the digest then judges whatever already
    // stands at its path.
    if (MayCreateTarget(targetHost)) {
      file_.emplace(targetHost);
      if (file_->ok()) {
        writer_ = std::make_unique<BodyWriter>(file_->fd(), containerPath_);
      } else {
        file_.reset();
      }
    }
    return true;
  }

  // The bytes that came with the header belong to the body.
  void TakeRestOfHead() {
    if (writer_) {
      writer_->Update(reinterpret_cast<const std::uint8_t*>(head_.data()) + headerSize_,
                      head_.size() - headerSize_);
    }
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
  std::optional<win::NewFile> file_;
  std::unique_ptr<BodyWriter> writer_;  // goes before the file it writes
};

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
  win::DeleteFile(payloadPath);
  if (!sound || !body.End()) {
    return false;
  }

  std::optional<bool> verdict;
  if (body.Written()) {
    // A body that does not match its digest is never placed: its file goes with the body.
    if (!SameDigest(body.Digest(), body.carriedDigest())) {
      verdict = false;
    } else if (body.Place()) {
      verdict = true;
    }
  }
  // Here as well as on the way out, so that a removal that fails once is tried again.
  win::DeleteFile(containerPath);
  if (verdict) {
    return *verdict;
  }
  win::FileHandle existing = win::OpenRegularFile(HostOrEmpty(body.targetPath()));
  if (!existing) {
    throw CryptoPP::FileStore::OpenErr(body.targetPath());
  }
  return SameDigest(Md5Of(existing.get(), body.targetPath()), body.carriedDigest());
}
