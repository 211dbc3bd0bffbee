// The payload container's header as DecryptFile reads it, over arbitrary deciphered bytes.
// The reader must take exactly the bytes that the lengths give, refuse a header cut short,
// let no name through that could lead the file out of its folder, and leave the stream at
// the body, which is then read to its end as DecryptFile copies it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "protect/container.h"
#include "protect/file_ptr.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "container reader: %s\n", what);
  std::abort();
}

// The header read straight off the bytes, to hold the stream reader against.
struct Expected {
  bool complete = false;
  std::size_t bodyOffset = 0;
  std::string_view name;
  std::string_view digest;
};

Expected ReadDirectly(std::string_view bytes) {
  Expected expected;
  if (bytes.size() < 2 || bytes.size() < 3u + static_cast<unsigned char>(bytes[1])) {
    return expected;
  }
  const std::size_t nameLength = static_cast<unsigned char>(bytes[1]);
  const std::size_t digestAt = 2 + nameLength;
  const std::size_t digestLength = static_cast<unsigned char>(bytes[digestAt]);
  if (bytes.size() < digestAt + 1 + digestLength) {
    return expected;
  }
  expected.complete = true;
  expected.name = bytes.substr(2, nameLength);
  expected.digest = bytes.substr(digestAt + 1, digestLength);
  expected.bodyOffset = digestAt + 1 + digestLength;
  return expected;
}

bool NameStaysInItsFolder(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  FilePtr stream(fmemopen(bytes.data(), size, "rb"));
  if (!stream) {
    Fail("fmemopen failed");
  }
  const std::string_view input(bytes.data(), size);

  const std::optional<ContainerHeader> header = ReadContainerHeader(stream.get());
  const Expected expected = ReadDirectly(input);
  const bool accepted = expected.complete && NameStaysInItsFolder(expected.name);
  if (header.has_value() != accepted) {
    Fail(header ? "accepted a header it should refuse" : "refused a sound header");
  }
  if (!header) {
    return 0;
  }
  if (header->folderCode != static_cast<unsigned char>(input[0]) || header->name != expected.name ||
      header->digest != expected.digest) {
    Fail("a header field differs from the bytes");
  }
  if (std::ftell(stream.get()) != static_cast<long>(expected.bodyOffset)) {
    Fail("the stream is not at the first byte of the body");
  }
  // The body as DecryptFile copies it: in pieces until a read returns nothing.
  char piece[1024];
  std::size_t body = 0;
  std::size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, stream.get())) > 0) {
    body += n;
  }
  if (body != size - expected.bodyOffset) {
    Fail("the body is not the rest of the container");
  }
  return 0;
}
