/*
 * Parses a link file in one forward pass with a bounds-checked cursor: the fixed header, then each
 * optional section that a bit of the link flags announces, in the order of those bits, then the
 * extra data blocks. Any read that would cross the end or a section's limit throws, and ReadLnk
 * turns the first such throw into an empty result.
 */
#include "tests/support/lnk_reader.h"

#include <stdexcept>

#include "platform/codepage.h"
#include "tests/support/test_env.h"

namespace testenv {

namespace {

// Reads little-endian integers and strings from a byte string it only refers to, so the bytes must
// outlive it; every read advances pos_.
class Cursor {
 public:
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return bytes_.size(); }
  void Seek(std::size_t pos) {
    if (pos > bytes_.size()) {
      throw std::runtime_error("offset " + std::to_string(pos) + " past the end");
    }
    pos_ = pos;
  }
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint16_t U16() {
    // The low byte is read in a statement of its own, so the two reads happen in file order: bytes
    // 0x34 then 0x12 give 0x1234.
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::string Bytes(std::size_t n) {
    Need(n);
    std::string out = bytes_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  // A NUL-terminated string in the system code page, within [pos, limit).
  std::string AnsiZ(std::size_t limit) {
    std::string out;
    for (;;) {
      if (pos_ >= limit) {
        throw std::runtime_error("unterminated string");
      }
      const char c = static_cast<char>(U8());
      if (c == '\0') {
        return out;
      }
      out.push_back(c);
    }
  }
  // Needs a whole two-byte unit before the limit: with only one byte left it throws rather than
  // reading across the limit.
  std::u16string WideZ(std::size_t limit) {
    std::u16string out;
    for (;;) {
      if (pos_ + 2 > limit) {
        throw std::runtime_error("unterminated wide string");
      }
      const char16_t c = U16();
      if (c == 0) {
        return out;
      }
      out.push_back(c);
    }
  }
  // The count is in characters: a Unicode string of 5 takes 2 bytes plus 10, an ANSI one 2 plus 5.
  std::string Counted(bool unicode) {
    const std::uint16_t count = U16();
    if (!unicode) {
      return Bytes(count);
    }
    std::u16string wide;
    for (std::uint16_t i = 0; i < count; ++i) {
      wide.push_back(U16());
    }
    return win::WideToAnsi(wide);
  }

 private:
  void Need(std::size_t n) const {
    if (pos_ + n > bytes_.size()) {
      throw std::runtime_error("truncated at offset " + std::to_string(pos_));
    }
  }
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

constexpr std::uint8_t kShellLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Reads the link info section, whose offsets are relative to its start, and leaves the cursor at
// its end whatever those offsets pointed at.
void ReadLinkInfo(Cursor& in, LnkFile& link) {
  const std::size_t start = in.pos();
  const std::uint32_t size = in.U32();
  const std::uint32_t headerSize = in.U32();
  const std::uint32_t flags = in.U32();
  const std::uint32_t volumeOffset = in.U32();
  const std::uint32_t localOffset = in.U32();
  in.U32();  // network link
  const std::uint32_t suffixOffset = in.U32();
  std::uint32_t localUnicodeOffset = 0;
  std::uint32_t suffixUnicodeOffset = 0;
  // A header of 0x1C bytes has no Unicode offsets; one of 0x24 or more carries both, and any other
  // size is refused.
  if (headerSize >= 0x24) {
    localUnicodeOffset = in.U32();
    suffixUnicodeOffset = in.U32();
  } else if (headerSize != 0x1C) {
    throw std::runtime_error("bad LinkInfoHeaderSize");
  }
  const std::size_t end = start + size;
  if (end > in.size() || size < headerSize) {
    throw std::runtime_error("LinkInfoSize past the end");
  }
  if (flags & 1) {
    in.Seek(start + volumeOffset);
    const std::uint32_t volumeSize = in.U32();
    // The volume block must be larger than the four fields read from it and lie wholly inside the
    // section.
    if (volumeSize <= 0x10 || start + volumeOffset + volumeSize > end) {
      throw std::runtime_error("bad VolumeIDSize");
    }
    link.driveType = in.U32();
    in.U32();  // serial
    const std::uint32_t labelOffset = in.U32();
    in.Seek(start + volumeOffset + labelOffset);
    // The label is read only to prove that it ends inside the volume block; its text is dropped.
    in.AnsiZ(start + volumeOffset + volumeSize);
    in.Seek(start + localOffset);
    link.localBasePath = in.AnsiZ(end);
    if (localUnicodeOffset) {
      in.Seek(start + localUnicodeOffset);
      link.localBasePathUnicode = win::WideToAnsi(in.WideZ(end));
    }
  }
  in.Seek(start + suffixOffset);
  if (!in.AnsiZ(end).empty()) {
    throw std::runtime_error("unexpected common path suffix");
  }
  if (suffixUnicodeOffset) {
    in.Seek(start + suffixUnicodeOffset);
    in.WideZ(end);
  }
  in.Seek(end);
}

}  // namespace

std::optional<LnkFile> ReadLnk(const std::filesystem::path& path, std::string* error) {
  const std::string bytes = ReadFile(path);
  try {
    Cursor in(bytes);
    if (in.U32() != 0x4C ||
        in.Bytes(16) != std::string(reinterpret_cast<const char*>(kShellLinkClsid), 16)) {
      throw std::runtime_error("not a shell link header");
    }
    LnkFile link;
    link.linkFlags = in.U32();
    link.fileAttributes = in.U32();
    in.Bytes(24);  // times
    link.fileSize = in.U32();
    link.iconIndex = static_cast<std::int32_t>(in.U32());
    link.showCommand = in.U32();
    in.Bytes(12);  // hot key, reserved
    if (link.linkFlags & 0x01) {
      in.Bytes(in.U16());  // ID list
    }
    if (link.linkFlags & 0x02) {
      ReadLinkInfo(in, link);
    }
    // Bit 0x80 decides the width of every counted string that follows.
    const bool unicode = link.linkFlags & 0x80;
    if (link.linkFlags & 0x04) {
      link.name = in.Counted(unicode);
    }
    if (link.linkFlags & 0x08) {
      link.relativePath = in.Counted(unicode);
    }
    if (link.linkFlags & 0x10) {
      link.workingDir = in.Counted(unicode);
    }
    if (link.linkFlags & 0x20) {
      link.arguments = in.Counted(unicode);
    }
    if (link.linkFlags & 0x40) {
      link.iconLocation = in.Counted(unicode);
    }
    // Extra data blocks, each with its size, up to the terminal block (size below 4).
    for (std::uint32_t blockSize = in.U32(); blockSize >= 4; blockSize = in.U32()) {
      // Each block's size includes its own four bytes, which were just read.
      in.Bytes(blockSize - 4);
    }
    // A file is accepted only when every byte belongs to some section.
    if (in.pos() != in.size()) {
      throw std::runtime_error("bytes after the terminal block");
    }
    return link;
  } catch (const std::exception& e) {
    if (error) {
      *error = e.what();
    }
    return std::nullopt;
  }
}

}  // namespace testenv
