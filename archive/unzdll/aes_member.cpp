#include "archive/unzdll/aes_member.h"

#include <algorithm>
#include <climits>

#include "archive/unzdll/host_io.h"
#include "archive/unzdll/unzdll_api.h"

namespace unzdll {

namespace {

// Deciphered bytes handed to the inflater at a time; a multiple of the AES block.
constexpr std::size_t kInputSize = 64 * 1024;

}  // namespace

AesMember::~AesMember() {
  if (inflating_) {
    inflateEnd(&inflater_);
  }
}

bool AesMember::Open(const char* password) {
  if (!password) {
    return Fail(UNZ_E_PASSWORD, "no password given for its WinZip AES encryption");
  }
  const std::size_t saltSize = WinZipAesDecipher::KeySize(layout_.strength) / 2;
  if (saltSize == 0) {
    return Fail(UNZ_E_UNSUPPORTED, "an unknown WinZip AES key size");
  }
  const std::uint64_t overhead =
      saltSize + WinZipAesDecipher::kVerifierSize + WinZipAesDecipher::kCodeSize;
  if (layout_.storedSize < overhead) {
    return Fail(UNZ_E_DATA, "too short to hold its WinZip AES salt, verifier and code");
  }
  std::uint8_t head[16 + WinZipAesDecipher::kVerifierSize];
  if (!ReadAt(layout_.fd, layout_.data, head, saltSize + WinZipAesDecipher::kVerifierSize) ||
      !ReadAt(layout_.fd, layout_.data + layout_.storedSize - WinZipAesDecipher::kCodeSize, code_,
              sizeof code_)) {
    return Fail(UNZ_E_OPEN, "cannot be read from the archive");
  }
  switch (decipher_.Begin(password, layout_.strength, head, head + saltSize)) {
    case WinZipAesDecipher::Start::Ready:
      break;
    case WinZipAesDecipher::Start::WrongPassword:
      return Fail(UNZ_E_PASSWORD, "wrong password");
    case WinZipAesDecipher::Start::Failed:
      return Fail(UNZ_E_INTERNAL, "the system's AES could not set up the deciphering");
  }
  next_ = layout_.data + saltSize + WinZipAesDecipher::kVerifierSize;
  left_ = layout_.storedSize - overhead;
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  if (layout_.deflated) {
    // Raw deflate: a ZIP member has neither zlib's header nor its trailer.
    if (inflateInit2(&inflater_, -MAX_WBITS) != Z_OK) {
      return Fail(UNZ_E_INTERNAL, "zlib could not set up the inflating");
    }
    inflating_ = true;
    input_.resize(kInputSize);
  }
  return true;
}

std::int64_t AesMember::Read(char* buffer, std::size_t size) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
  // Pieces stay far below what zlib and the result can count.
  size = std::min<std::size_t>(size, UINT_MAX / 2);
  const std::int64_t n = layout_.deflated ? ReadDeflated(bytes, size) : ReadStored(bytes, size);
  if (n > 0 && layout_.crc) {
    crc_ = static_cast<std::uint32_t>(crc32(crc_, bytes, static_cast<uInt>(n)));
  }
  return n;
}

bool AesMember::Finish() {
  if (!codeChecked_) {
    return Fail(UNZ_E_INTERNAL, "finished before its end");
  }
  if (layout_.crc && crc_ != *layout_.crc) {
    return Fail(UNZ_E_DATA, "CRC error");
  }
  return true;
}

bool AesMember::TakeCiphertext(std::uint8_t* buffer, std::size_t size) {
  if (!ReadAt(layout_.fd, next_, buffer, size)) {
    return Fail(UNZ_E_OPEN, "cannot be read from the archive");
  }
  if (!decipher_.Decipher(buffer, size)) {
    return Fail(UNZ_E_INTERNAL, "the system's AES failed to decipher it");
  }
  next_ += size;
  left_ -= size;
  return true;
}

bool AesMember::Authenticated() {
  if (left_ > 0 || codeChecked_) {
    return true;
  }
  if (!decipher_.Authentic(code_)) {
    return Fail(UNZ_E_DATA, "its authentication code does not match: the data is damaged");
  }
  codeChecked_ = true;
  return true;
}

std::int64_t AesMember::ReadStored(std::uint8_t* buffer, std::size_t size) {
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
  if ((n > 0 && !TakeCiphertext(buffer, n)) || !Authenticated()) {
    return -1;
  }
  return static_cast<std::int64_t>(n);
}

std::int64_t AesMember::ReadDeflated(std::uint8_t* buffer, std::size_t size) {
  inflater_.next_out = buffer;
  inflater_.avail_out = static_cast<uInt>(size);
  while (size > 0 && inflater_.avail_out == size && !streamEnded_) {
    if (inflater_.avail_in == 0 && left_ > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), left_));
      if (!TakeCiphertext(input_.data(), n) || !Authenticated()) {
        return -1;
      }
      inflater_.next_in = input_.data();
      inflater_.avail_in = static_cast<uInt>(n);
    }
    switch (inflate(&inflater_, Z_NO_FLUSH)) {
      case Z_STREAM_END:
        streamEnded_ = true;
        break;
      case Z_OK:
        break;
      case Z_BUF_ERROR:
        // No progress: the input is used up before the deflated stream's end.
        if (inflater_.avail_in == 0 && left_ == 0) {
          Fail(UNZ_E_DATA, "its deflated data ends early");
          return -1;
        }
        break;
      case Z_MEM_ERROR:
        Fail(UNZ_E_INTERNAL, "zlib is out of memory");
        return -1;
      default:
        Fail(UNZ_E_DATA, "its deflated data is damaged");
        return -1;
    }
  }
  if (streamEnded_) {
    // Whatever the stream leaves is authenticated all the same, though nothing reads it.
    while (left_ > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), left_));
      if (!ReadAt(layout_.fd, next_, input_.data(), n)) {
        Fail(UNZ_E_OPEN, "cannot be read from the archive");
        return -1;
      }
      if (!decipher_.Authenticate(input_.data(), n)) {
        Fail(UNZ_E_INTERNAL, "the system's HMAC failed to authenticate it");
        return -1;
      }
      next_ += n;
      left_ -= n;
    }
    if (!Authenticated()) {
      return -1;
    }
  }
  return static_cast<std::int64_t>(size - inflater_.avail_out);
}

}  // namespace unzdll
