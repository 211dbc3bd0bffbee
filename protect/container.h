// The header of a payload container, the plain text of a payload file: folder code, name
// length, name, digest length, digest text; the installed file's bytes follow it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

struct ContainerHeader {
  int folderCode = 0;  // 0 to 255
  std::string name;    // one file name in the system code page
  std::string digest;  // as carried: meant to be 32 hex digits, in either letter case
};

// Reads the header and leaves the stream at the first byte of the body. Nothing when the
// header is cut short, or when the name is not one plain file name: empty, "." or "..", or
// holding a path separator, a drive colon or a zero byte, any of which would let the file
// land outside the folder that its folder code gives.
std::optional<ContainerHeader> ReadContainerHeader(std::FILE* container);
// The same from the bytes that a container begins with; `size` gets the header's length.
std::optional<ContainerHeader> ReadContainerHeader(std::string_view bytes, std::size_t& size);

// The bytes of a header, as the product builder writes them before the body. Nothing when a
// field does not fit its byte: a folder code outside 0 to 255, a name or digest over 255 bytes.
std::optional<std::string> FormatContainerHeader(const ContainerHeader& header);
