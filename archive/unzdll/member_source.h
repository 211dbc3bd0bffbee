// A member's data as the library writes it: read in pieces, then finished, where the checks
// that need the whole member are made. libzip reads most members; stored and deflated WinZip
// AES members are read by the library itself (aes_member.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace unzdll {

class MemberSource {
 public:
  virtual ~MemberSource() = default;

  // Up to `size` bytes of the member's data, in order; 0 at its end, -1 on a failure.
  virtual std::int64_t Read(char* buffer, std::size_t size) = 0;
  // After the end: false when a check of the whole member fails.
  virtual bool Finish() = 0;

  // After a failure: UNZ_E_* and what went wrong.
  int result() const { return result_; }
  const std::string& text() const { return text_; }

 protected:
  bool Fail(int result, std::string text) {
    result_ = result;
    text_ = std::move(text);
    return false;
  }

 private:
  int result_ = 0;
  std::string text_;
};

}  // namespace unzdll
