/*
 * Writes a zip archive from members held in memory, each with its own compression and optional
 * encryption under one shared password. It also reads one member back with libzip and sorts the
 * outcome, and makes seeded bytes that do not compress. The enum-to-libzip mappings fall back to
 * libzip's unknown or default value for an enum value outside the listed ones.
 */
#include "kit/zip_maker.h"

#include <zip.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace ziptest {

namespace {

zip_uint16_t EncryptionMethod(Cipher cipher) {
  switch (cipher) {
    case Cipher::None:
      return ZIP_EM_NONE;
    case Cipher::Pkware:
      return ZIP_EM_TRAD_PKWARE;
    case Cipher::Aes128:
      return ZIP_EM_AES_128;
    case Cipher::Aes192:
      return ZIP_EM_AES_192;
    case Cipher::Aes256:
      return ZIP_EM_AES_256;
  }
  return ZIP_EM_UNKNOWN;
}

zip_int32_t CompressionMethod(Method method) {
  switch (method) {
    case Method::Store:
      return ZIP_CM_STORE;
    case Method::Deflate:
      return ZIP_CM_DEFLATE;
    case Method::Bzip2:
      return ZIP_CM_BZIP2;
  }
  return ZIP_CM_DEFAULT;
}

struct ArchiveCloser {
  // Discards rather than closes, since the reader never writes.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// libzip takes a file name in UTF-8 on Windows, and as its bytes elsewhere.
std::string LibzipName(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

void MakeZip(const std::filesystem::path& path, const std::vector<Member>& members,
             const std::string& password) {
  std::filesystem::create_directories(path.parent_path());
  int error = 0;
  zip_t* archive = zip_open(LibzipName(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    throw std::runtime_error("zip_open failed for " + path.string());
  }
  auto fail = [&](const std::string& what) {
    // The message is taken before zip_discard frees the archive that owns it. After a discard
    // nothing is written to path.
    std::string text = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error(text);
  };
  for (const auto& member : members) {
    // With no free flag, libzip keeps pointing at member.data and reads it only at zip_close,
    // which the caller's members outlive.
    zip_source_t* source = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
    if (!source) {
      fail("zip_source_buffer");
    }
    zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A source that zip_file_add refused still belongs to the caller.
      zip_source_free(source);
      fail("zip_file_add " + member.name);
    }
    auto at = static_cast<zip_uint64_t>(index);
    // Flags 0 keep the method's default level.
    if (zip_set_file_compression(archive, at, CompressionMethod(member.method), 0) != 0) {
      fail("zip_set_file_compression");
    }
    if (member.cipher != Cipher::None &&
        zip_file_set_encryption(archive, at, EncryptionMethod(member.cipher), password.c_str()) !=
            0) {
      fail("zip_file_set_encryption");
    }
  }
  if (zip_close(archive) != 0) {
    fail("zip_close");
  }
}

LibzipReading ReadWithLibzip(const std::filesystem::path& path, const std::string& name,
                             const std::string& password) {
  LibzipReading reading;
  int error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(
      zip_open(LibzipName(path).c_str(), ZIP_RDONLY, &error));
  // A missing archive or name returns Failed with no data.
  const zip_int64_t index = archive ? zip_name_locate(archive.get(), name.c_str(), 0) : -1;
  if (index < 0) {
    return reading;
  }
  zip_file_t* member = zip_fopen_index_encrypted(archive.get(), static_cast<zip_uint64_t>(index), 0,
                                                 password.empty() ? nullptr : password.c_str());
  if (!member) {
    const int code = zip_error_code_zip(zip_get_error(archive.get()));
    // Any other opening error stays Failed.
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
      reading.answer = LibzipAnswer::PasswordRefused;
    }
    return reading;
  }
  char buffer[64 * 1024];
  zip_int64_t n = 0;
  while ((n = zip_fread(member, buffer, sizeof buffer)) > 0) {
    reading.data.append(buffer, static_cast<std::size_t>(n));
  }
  // Whole needs both a zero from zip_fread and a clean close. What was read before a failure stays
  // in data.
  if (zip_fclose(member) == 0 && n == 0) {
    reading.answer = LibzipAnswer::Whole;
  }
  return reading;
}

std::string NoiseBytes(size_t size, unsigned seed) {
  // The same seed gives the same bytes. Each byte is the low eight bits of one generator output.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) {
    byte = static_cast<char>(generator() & 0xFF);
  }
  return bytes;
}

}  // namespace ziptest
