#include "archive/extraction_stream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "archive/event_pump.h"
#include "archive/library_request.h"
#include "platform/stop_signals.h"

namespace zip {

namespace {

// Enough for the reader to find data whenever it asks, and little beside a large member.
constexpr std::size_t kBufferBytes = 2 * 1024 * 1024;
// How often a reader that waits for data lets window events through.
constexpr auto kPumpInterval = std::chrono::milliseconds(20);

}  // namespace

// The library's request on a thread of its own, and the bytes it has written and the reader
// has not yet taken.
class ExtractionStream::Pipe {
 public:
  explicit Pipe(std::unique_ptr<LibraryRequest> request) : request_(std::move(request)) {
    if (request_) {
      thread_ = std::thread([this] { Produce(); });
    } else {
      ended_ = true;
    }
  }

  ~Pipe() { Join(); }

  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool WaitForStart() {
    std::unique_lock<std::mutex> lock(mutex_);
    data_.wait(lock, [&] { return bytes_ > 0 || ended_; });
    return bytes_ > 0 || result_ > 0;
  }

  std::size_t Read(std::uint8_t* buffer, std::size_t size) {
    PumpEvents();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (bytes_ > 0) {
        return TakeLocked(buffer, size);
      }
      if (ended_) {
        if (result_ > 0) {
          return 0;
        }
        throw ExtractionFailed();
      }
      if (!data_.wait_for(lock, kPumpInterval, [&] { return bytes_ > 0 || ended_; })) {
        lock.unlock();
        win::ThrowIfStopped();
        PumpEvents();
        lock.lock();
      }
    }
  }

  // Lets go of what was not read, waits for the request's end and returns its result. A job
  // that is being stopped stops the library too, rather than wait for the rest of the member.
  int Join() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abandoned_ = true;
      stopping_ = win::StopRequested() != 0;
      start_ = 0;
      bytes_ = 0;
    }
    room_.notify_all();
    if (thread_.joinable()) {
      thread_.join();
    }
    return result_;
  }

  LibraryRequest* request() const { return request_.get(); }
  // Frees the library once the request is over, as Extract does.
  void Release() { request_.reset(); }

 private:
  void Produce() {
    int result = UNZ_E_INTERNAL;
    try {
      result = request_->Run(false, &Pipe::Put, this);
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A piece that could not be kept leaves a gap: the data is not the member's.
    result_ = lost_ && result >= 0 ? UNZ_E_INTERNAL : result;
    ended_ = true;
    data_.notify_all();
  }

  // Runs inside the library's C frames: nothing may unwind. Nonzero stops the request. The
  // bytes are copied into the ring with the lock let go: only this thread adds to it, and the
  // reader takes only what was added before.
  static int Put(void* context, const void* data, size_t size) {
    auto* self = static_cast<Pipe*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
      std::unique_lock<std::mutex> lock(self->mutex_);
      if (!self->ring_) {
        self->ring_.reset(new std::uint8_t[kBufferBytes]);
      }
      while (size > 0) {
        self->room_.wait(lock, [&] { return self->abandoned_ || self->bytes_ < kBufferBytes; });
        if (self->abandoned_) {
          return self->stopping_ ? 1 : 0;
        }
        const std::size_t end = (self->start_ + self->bytes_) % kBufferBytes;
        const std::size_t n = std::min({size, kBufferBytes - self->bytes_, kBufferBytes - end});
        lock.unlock();
        std::memcpy(self->ring_.get() + end, bytes, n);
        lock.lock();
        self->bytes_ += n;
        bytes += n;
        size -= n;
        self->data_.notify_one();
      }
    } catch (...) {
      self->lost_ = true;
    }
    return 0;
  }

  std::size_t TakeLocked(std::uint8_t* buffer, std::size_t size) {
    std::size_t taken = 0;
    while (taken < size && bytes_ > 0) {
      const std::size_t n = std::min({size - taken, bytes_, kBufferBytes - start_});
      std::memcpy(buffer + taken, ring_.get() + start_, n);
      taken += n;
      start_ = (start_ + n) % kBufferBytes;
      bytes_ -= n;
    }
    room_.notify_one();
    return taken;
  }

  std::unique_ptr<LibraryRequest> request_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable data_;  // for the reader: bytes or the end
  std::condition_variable room_;  // for the library: room in the buffer, or nobody reading
  // The bytes not yet read: a ring of kBufferBytes, made with the first piece, from start_ on.
  std::unique_ptr<std::uint8_t[]> ring_;
  std::size_t start_ = 0;
  std::size_t bytes_ = 0;
  bool ended_ = false;
  bool abandoned_ = false;
  bool stopping_ = false;
  bool lost_ = false;
  int result_ = 0;
};

ExtractionStream::ExtractionStream(TZipBuilder& zip) : zip_(zip) {
  zip.extractedCount_ = 0;
  std::unique_ptr<LibraryRequest> request;
  if (!zip.busy_) {
    zip.busy_ = true;
    ownsBusy_ = true;
    std::vector<std::string> names;
    names.swap(zip.FSpecArgs);
    try {
      request = std::make_unique<LibraryRequest>(zip, names);
      if (!request->ready()) {
        request.reset();
      }
    } catch (const std::exception& error) {
      request.reset();
      zip.ShowFailure(error.what());
    }
  }
  try {
    pipe_ = std::make_unique<Pipe>(std::move(request));
  } catch (...) {
    if (ownsBusy_) {
      zip.busy_ = false;
    }
    throw;
  }
}

ExtractionStream::~ExtractionStream() {
  if (!finished_) {
    pipe_->Join();
    if (ownsBusy_) {
      zip_.busy_ = false;
    }
  }
}

bool ExtractionStream::Started() {
  return pipe_->WaitForStart();
}

std::size_t ExtractionStream::Read(std::uint8_t* buffer, std::size_t size) {
  return pipe_->Read(buffer, size);
}

int ExtractionStream::Finish() {
  if (finished_) {
    return zip_.extractedCount_;
  }
  finished_ = true;
  const int result = pipe_->Join();
  int count = 0;
  // A request stopped with its job has nothing to show.
  if (LibraryRequest* request = result == UNZ_E_STOPPED ? nullptr : pipe_->request()) {
    try {
      count = request->Conclude(result);
    } catch (const std::exception& error) {
      zip_.ShowFailure(error.what());
    }
  }
  pipe_->Release();
  zip_.extractedCount_ = count;
  if (ownsBusy_) {
    zip_.busy_ = false;
  }
  return count;
}

}  // namespace zip
