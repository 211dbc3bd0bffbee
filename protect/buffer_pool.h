// Large buffers kept from one payload for the next: an installation deciphers a dozen payloads,
// most of them small, and buffers of half a megabyte made and cleared for each cost more page
// faults and clearing than the small ones cost to decipher. A buffer taken is not cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace protect {

class PooledBuffer {
 public:
  PooledBuffer() = default;
  ~PooledBuffer();
  PooledBuffer(PooledBuffer&& other) noexcept;
  PooledBuffer& operator=(PooledBuffer&& other) noexcept;
  PooledBuffer(const PooledBuffer&) = delete;
  PooledBuffer& operator=(const PooledBuffer&) = delete;

  std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  friend PooledBuffer TakeBuffer(std::size_t size);
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// A buffer of at least `size` bytes, kept or new, that goes back to the pool when it goes.
PooledBuffer TakeBuffer(std::size_t size);

}  // namespace protect
