#include "tools/zip_writer.h"

#include <zip.h>

#include <memory>

#include "tools/build_error.h"

namespace mkdist {

namespace {

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

void WriteZip(const std::filesystem::path& out, const std::vector<ZipMember>& members,
              const std::string& password, ZipEncryption encryption) {
  const zip_uint16_t method =
      encryption == ZipEncryption::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
  if (!zip_encryption_method_supported(method, 1)) {
    throw BuildError("this libzip cannot write the archive's encryption method");
  }
  int error = 0;
  std::unique_ptr<zip_t, ZipDiscard> archive(
      zip_open(out.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    const std::string text = zip_error_strerror(&details);
    zip_error_fini(&details);
    throw BuildError(out.string() + ": " + text);
  }
  const auto fail = [&](const std::string& what) {
    throw BuildError(out.string() + ": " + what + ": " + zip_strerror(archive.get()));
  };
  for (const ZipMember& member : members) {
    zip_source_t* source = zip_source_file(archive.get(), member.file.string().c_str(), 0, 0);
    if (!source) {
      fail(member.file.string());
    }
    const zip_int64_t index =
        zip_file_add(archive.get(), member.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(source);
      fail(member.name);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), at, ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_encryption(archive.get(), at, method, password.c_str()) != 0) {
      fail(member.name);
    }
  }
  // zip_close streams every member from its file and frees the handle only on success.
  if (zip_close(archive.get()) != 0) {
    fail("cannot be written");
  }
  static_cast<void>(archive.release());
}

}  // namespace mkdist
