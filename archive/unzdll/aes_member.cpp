/*
 * Reads one WinZip AES-encrypted ZIP member straight from the archive's descriptor. Open checks
 * the password against the salt and verifier at the member's start, reads the authentication code
 * from its last bytes, and sets up zlib or libbz2 when the data is deflated or BZip2-compressed.
 * Each Read deciphers the next piece of ciphertext, passes it through the expander (or out
 * unchanged when stored) and adds the output to a running CRC. Once the last ciphertext byte is
 * taken, the authentication code is checked; Finish then needs that check to have happened and
 * compares the CRC. Calls go Open, Read until it returns 0, then Finish.
 */
#include "archive/unzdll/aes_member.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "archive/unzdll/host_io.h"
#include "archive/unzdll/unzdll_api.h"

namespace unzdll {

namespace {

// Deciphered bytes handed to the expander at a time; a multiple of the AES block.
constexpr std::size_t kInputSize = 64 * 1024;

}  // namespace

// Run moves `in`, `out` and both counts on by exactly what one library call consumed and produced,
// so the caller keeps its position between calls.
class AesMember::Expander {
 public:
  enum class Step { Going, Ended, Damaged, NoMemory };

  virtual ~Expander() = default;
  // Expands from `in` into `out` as far as either goes, moving both on.
  virtual Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
                   std::size_t& outLeft) = 0;
  // How the failure texts name the data and the library: "deflated data", "zlib".
  virtual const char* Data() const = 0;
  virtual const char* Library() const = 0;
};

namespace {

// Pieces stay far below what either library can count in one call.
constexpr std::size_t kMostAtOnce = UINT_MAX / 2;

// Raw deflate: a ZIP member has neither zlib's header nor its trailer.
class Inflater final : public AesMember::Expander {
 public:
  // The negative window bits select raw deflate; ready_ records success so that the destructor
  // ends only a stream that was set up.
  bool Begin() { return ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~Inflater() override {
    if (ready_) {
      inflateEnd(&stream_);
    }
  }

  Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
           std::size_t& outLeft) override {
    stream_.next_in = const_cast<Bytef*>(in);
    // A size_t count can exceed the library's unsigned counts: an outLeft of 5 GiB is cut to
    // UINT_MAX / 2 here, and the remainder waits for the next call.
    stream_.avail_in = static_cast<uInt>(std::min(inLeft, kMostAtOnce));
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(std::min(outLeft, kMostAtOnce));
    // The counts given are remembered so that what the call used is the difference between them
    // and what it left.
    const uInt inGiven = stream_.avail_in;
    const uInt outGiven = stream_.avail_out;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    in += inGiven - stream_.avail_in;
    inLeft -= inGiven - stream_.avail_in;
    out += outGiven - stream_.avail_out;
    outLeft -= outGiven - stream_.avail_out;
    switch (result) {
      case Z_STREAM_END:
        return Step::Ended;
      case Z_OK:
      case Z_BUF_ERROR:  // no progress: the caller sees it
        return Step::Going;
      case Z_MEM_ERROR:
        return Step::NoMemory;
      default:
        return Step::Damaged;
    }
  }

  const char* Data() const override { return "deflated data"; }
  const char* Library() const override { return "zlib"; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

class Bunzipper final : public AesMember::Expander {
 public:
  // Verbosity 0 and the normal (not small-memory) mode.
  bool Begin() { return ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
  ~Bunzipper() override {
    if (ready_) {
      BZ2_bzDecompressEnd(&stream_);
    }
  }

  Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out,
           std::size_t& outLeft) override {
    stream_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));
    stream_.avail_in = static_cast<unsigned>(std::min(inLeft, kMostAtOnce));
    stream_.next_out = reinterpret_cast<char*>(out);
    stream_.avail_out = static_cast<unsigned>(std::min(outLeft, kMostAtOnce));
    const unsigned inGiven = stream_.avail_in;
    const unsigned outGiven = stream_.avail_out;
    const int result = BZ2_bzDecompress(&stream_);
    in += inGiven - stream_.avail_in;
    inLeft -= inGiven - stream_.avail_in;
    out += outGiven - stream_.avail_out;
    outLeft -= outGiven - stream_.avail_out;
    switch (result) {
      case BZ_STREAM_END:
        return Step::Ended;
      case BZ_OK:
        // Any other code, a parameter or sequence error included, is reported as damaged data.
        return Step::Going;
      case BZ_MEM_ERROR:
        return Step::NoMemory;
      default:
        return Step::Damaged;
    }
  }

  const char* Data() const override { return "BZip2 data"; }
  const char* Library() const override { return "libbz2"; }

 private:
  bz_stream stream_{};
  bool ready_ = false;
};

// Returns null when setup fails; the object is then destroyed with ready_ false, so no end call is
// made.
template <typename T>
std::unique_ptr<AesMember::Expander> Begun() {
  auto expander = std::make_unique<T>();
  if (!expander->Begin()) {
    return nullptr;
  }
  return expander;
}

}  // namespace

// The same three methods that Open's switch handles.
bool AesMember::Reads(std::uint16_t method) {
  return method == static_cast<std::uint16_t>(Method::Stored) ||
         method == static_cast<std::uint16_t>(Method::Deflated) ||
         method == static_cast<std::uint16_t>(Method::Bzip2);
}

AesMember::AesMember(const Layout& layout) : layout_(layout) {}

AesMember::~AesMember() = default;

bool AesMember::Open(const char* password) {
  if (!password) {
    return Fail(UNZ_E_PASSWORD, "no password given for its WinZip AES encryption");
  }
  // The salt is half the key size, and `head` holds at most 16 salt bytes plus the verifier. A
  // strength with no known key size gives 0 and is refused.
  const std::size_t saltSize = WinZipAesDecipher::KeySize(layout_.strength) / 2;
  if (saltSize == 0) {
    return Fail(UNZ_E_UNSUPPORTED, "an unknown WinZip AES key size");
  }
  const std::uint64_t overhead =
      saltSize + WinZipAesDecipher::kVerifierSize + WinZipAesDecipher::kCodeSize;
  // A stored size below salt, verifier and code together leaves no room for ciphertext and would
  // make left_ underflow.
  if (layout_.storedSize < overhead) {
    return Fail(UNZ_E_DATA, "too short to hold its WinZip AES salt, verifier and code");
  }
  std::uint8_t head[16 + WinZipAesDecipher::kVerifierSize];
  // Two reads: salt and verifier from the member's first bytes, and the code from its last
  // kCodeSize bytes.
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
  // The ciphertext runs from just after the verifier up to the code: left_ is the stored size
  // minus the overhead.
  next_ = layout_.data + saltSize + WinZipAesDecipher::kVerifierSize;
  left_ = layout_.storedSize - overhead;
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  switch (layout_.method) {
    // Stored data returns before input_ is sized, since ReadStored deciphers straight into the
    // caller's buffer.
    case Method::Stored:
      return true;
    case Method::Deflated:
      expander_ = Begun<Inflater>();
      if (!expander_) {
        return Fail(UNZ_E_INTERNAL, "zlib could not set up the inflating");
      }
      break;
    case Method::Bzip2:
      expander_ = Begun<Bunzipper>();
      if (!expander_) {
        return Fail(UNZ_E_INTERNAL, "libbz2 could not set up the decompression");
      }
      break;
  }
  // At most kInputSize, and smaller for a short member; a member with no ciphertext leaves input_
  // empty.
  input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kInputSize, left_)));
  return true;
}

std::int64_t AesMember::Read(char* buffer, std::size_t size) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
  // Pieces stay far below what zlib and the result can count.
  size = std::min<std::size_t>(size, UINT_MAX / 2);
  const std::int64_t n = expander_ ? ReadCompressed(bytes, size) : ReadStored(bytes, size);
  // The CRC is taken over the output, that is, after deciphering and expanding, and only when the
  // layout carries one to compare.
  if (n > 0 && layout_.crc) {
    crc_ = static_cast<std::uint32_t>(crc32(crc_, bytes, static_cast<uInt>(n)));
  }
  return n;
}

bool AesMember::Finish() {
  // The code is checked only once all ciphertext has been taken, so a caller that stops reading
  // early fails here.
  if (!codeChecked_) {
    return Fail(UNZ_E_INTERNAL, "finished before its end");
  }
  if (layout_.crc && crc_ != *layout_.crc) {
    return Fail(UNZ_E_DATA, "CRC error");
  }
  return true;
}

bool AesMember::TakeCiphertext(std::uint8_t* buffer, std::size_t size) {
  // Each piece is read at next_ and deciphered in place; only success moves next_ and left_ on.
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
  // While ciphertext remains this passes; the code is compared exactly once, at the first call
  // after left_ reaches 0.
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
  // With nothing left, n is 0 and nothing is read, but Authenticated still runs, so even an empty
  // stored member has its code checked on the first Read, which then returns 0.
  if ((n > 0 && !TakeCiphertext(buffer, n)) || !Authenticated()) {
    return -1;
  }
  return static_cast<std::int64_t>(n);
}

std::int64_t AesMember::ReadCompressed(std::uint8_t* buffer, std::size_t size) {
  std::uint8_t* out = buffer;
  std::size_t outLeft = size;
  // Loops until some output exists, the stream has ended, or nothing was asked for; a call may
  // therefore return fewer bytes than `size`.
  while (size > 0 && outLeft == size && !streamEnded_) {
    // Ciphertext is refilled only once the previous piece is used up.
    if (inputLeft_ == 0 && left_ > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), left_));
      if (!TakeCiphertext(input_.data(), n) || !Authenticated()) {
        return -1;
      }
      inputNext_ = input_.data();
      inputLeft_ = n;
    }
    const std::size_t inBefore = inputLeft_;
    switch (expander_->Run(inputNext_, inputLeft_, out, outLeft)) {
      case Expander::Step::Ended:
        streamEnded_ = true;
        break;
      case Expander::Step::Going:
        // No progress with the input used up: the stream ends before its end.
        if (inputLeft_ == inBefore && outLeft == size && inputLeft_ == 0 && left_ == 0) {
          Fail(UNZ_E_DATA, std::string("its ") + expander_->Data() + " ends early");
          return -1;
        }
        break;
      case Expander::Step::NoMemory:
        Fail(UNZ_E_INTERNAL, std::string(expander_->Library()) + " is out of memory");
        return -1;
      case Expander::Step::Damaged:
        Fail(UNZ_E_DATA, std::string("its ") + expander_->Data() + " is damaged");
        return -1;
    }
  }
  // Ciphertext left after the compressed stream's end is read and authenticated without being
  // deciphered, so the code still covers every stored byte. Bytes still waiting in input_ are
  // dropped.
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
    // left_ is now 0, so this compares the code unless an earlier call already did.
    if (!Authenticated()) {
      return -1;
    }
  }
  // After the end, later calls skip both loops and return 0.
  return static_cast<std::int64_t>(size - outLeft);
}

}  // namespace unzdll
