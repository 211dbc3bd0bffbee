#include "kit/zip_maker.h"

#include <zip.h>

#include <random>
#include <stdexcept>

namespace ziptest {

void MakeZip(const std::filesystem::path& path, const std::vector<Member>& members,
             const std::string& password) {
  std::filesystem::create_directories(path.parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    throw std::runtime_error("zip_open failed for " + path.string());
  }
  auto fail = [&](const std::string& what) {
    std::string text = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error(text);
  };
  for (const auto& member : members) {
    zip_source_t* source = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
    if (!source) {
      fail("zip_source_buffer");
    }
    zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail("zip_file_add " + member.name);
    }
    auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(
            archive, at, member.method == Method::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0) {
      fail("zip_set_file_compression");
    }
    if (member.cipher != Cipher::None &&
        zip_file_set_encryption(
            archive, at, member.cipher == Cipher::Pkware ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256,
            password.c_str()) != 0) {
      fail("zip_file_set_encryption");
    }
  }
  if (zip_close(archive) != 0) {
    fail("zip_close");
  }
}

std::string NoiseBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) {
    byte = static_cast<char>(generator() & 0xFF);
  }
  return bytes;
}

}  // namespace ziptest
