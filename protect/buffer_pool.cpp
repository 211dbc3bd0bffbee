#include "protect/buffer_pool.h"

#include <mutex>
#include <utility>
#include <vector>

namespace protect {

namespace {

// More than one payload's worth is never kept: the envelope's chunks and the body's buffers.
constexpr std::size_t kMostKept = 12;

struct Kept {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

struct Pool {
  std::mutex mutex;
  std::vector<Kept> kept;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: buffers may come back during exit
  return *pool;
}

}  // namespace

PooledBuffer::~PooledBuffer() {
  if (!bytes_) {
    return;
  }
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.kept.size() < kMostKept) {
    pool.kept.push_back({std::move(bytes_), size_});
  }
}

PooledBuffer::PooledBuffer(PooledBuffer&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

PooledBuffer& PooledBuffer::operator=(PooledBuffer&& other) noexcept {
  if (this != &other) {
    PooledBuffer old(std::move(*this));
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PooledBuffer TakeBuffer(std::size_t size) {
  PooledBuffer buffer;
  {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    // The smallest kept buffer that is large enough.
    auto best = pool.kept.end();
    for (auto it = pool.kept.begin(); it != pool.kept.end(); ++it) {
      if (it->size >= size && (best == pool.kept.end() || it->size < best->size)) {
        best = it;
      }
    }
    if (best != pool.kept.end()) {
      buffer.bytes_ = std::move(best->bytes);
      buffer.size_ = best->size;
      pool.kept.erase(best);
      return buffer;
    }
  }
  buffer.bytes_.reset(new std::uint8_t[size]);
  buffer.size_ = size;
  return buffer;
}

}  // namespace protect
