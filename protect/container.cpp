#include "protect/container.h"

// A name that would leave the folder of its folder code, or name no file at all, is refused.
static bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

// A length byte, then that many bytes.
static bool ReadCountedText(std::FILE* stream, std::string& text) {
  const int length = std::fgetc(stream);
  if (length == EOF) {
    return false;
  }
  text.resize(static_cast<std::size_t>(length));
  return std::fread(text.data(), 1, text.size(), stream) == text.size();
}

std::optional<ContainerHeader> ReadContainerHeader(std::FILE* container) {
  ContainerHeader header;
  header.folderCode = std::fgetc(container);
  if (header.folderCode == EOF || !ReadCountedText(container, header.name) ||
      !ReadCountedText(container, header.digest) || !IsPlainFileName(header.name)) {
    return std::nullopt;
  }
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
