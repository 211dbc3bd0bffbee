/*
 * Reads and writes a container header: a folder code byte, then the name and the digest, each as a
 * length byte and that many bytes. One template reader serves both the stream and the in-memory
 * source, refusing a header that is cut short or names no plain file; formatting writes the same
 * layout.
 */
#include "protect/container.h"

// A name that would leave the folder of its folder code, or name no file at all, is refused.
static bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

namespace {

// The header's bytes from a stream.
struct StreamBytes {
  std::FILE* stream;
  int Byte() { return std::fgetc(stream); }
  bool Take(std::string& text) {
    return std::fread(text.data(), 1, text.size(), stream) == text.size();
  }
};

// The header's bytes from memory.
struct MemoryBytes {
  std::string_view bytes;
  std::size_t at = 0;
  // `at` never passes the size, so the subtraction in Take cannot wrap.
  int Byte() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : EOF; }
  bool Take(std::string& text) {
    if (bytes.size() - at < text.size()) {
      return false;
    }
    text.assign(bytes.substr(at, text.size()));
    at += text.size();
    return true;
  }
};

// A length byte, then that many bytes.
template <typename Bytes>
bool ReadCountedText(Bytes& in, std::string& text) {
  // The length is 0 to 255: a byte of 3 followed by "abc" gives "abc", and a byte of 0 gives an
  // empty text.
  const int length = in.Byte();
  if (length == EOF) {
    return false;
  }
  text.resize(static_cast<std::size_t>(length));
  return in.Take(text);
}

template <typename Bytes>
std::optional<ContainerHeader> ReadHeader(Bytes& in) {
  ContainerHeader header;
  header.folderCode = in.Byte();
  if (header.folderCode == EOF || !ReadCountedText(in, header.name) ||
      !ReadCountedText(in, header.digest) || !IsPlainFileName(header.name)) {
    return std::nullopt;
  }
  return header;
}

}  // namespace

std::optional<ContainerHeader> ReadContainerHeader(std::FILE* container) {
  StreamBytes in{container};
  return ReadHeader(in);
}

std::optional<ContainerHeader> ReadContainerHeader(std::string_view bytes, std::size_t& size) {
  MemoryBytes in{bytes};
  std::optional<ContainerHeader> header = ReadHeader(in);
  // Set even when reading fails; it then counts only the bytes read before the failure.
  size = in.at;
  return header;
}

std::optional<std::string> FormatContainerHeader(const ContainerHeader& header) {
  constexpr std::size_t kByte = 255;
  if (header.folderCode < 0 || header.folderCode > static_cast<int>(kByte) ||
      header.name.size() > kByte || header.digest.size() > kByte) {
    return std::nullopt;
  }
  std::string bytes;
  bytes += static_cast<char>(header.folderCode);
  bytes += static_cast<char>(header.name.size());
  bytes += header.name;
  bytes += static_cast<char>(header.digest.size());
  bytes += header.digest;
  return bytes;
}
