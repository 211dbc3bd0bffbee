// The stages that every installation of the product must pay for, each alone and with the
// libraries called directly: libzip extracting the archive, Crypto++'s envelope reader
// deciphering the payloads into files, and the MD5 digest of what it wrote.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/measurements.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Every member into `folder`, in pieces, as any libzip client writes them.
bool ExtractAll(const fs::path& archivePath, const std::string& password, const fs::path& folder,
                std::vector<fs::path>& extracted) {
  int error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const fs::path path = folder / zip_get_name(archive.get(), index, 0);
    zip_file_t* member = zip_fopen_index_encrypted(archive.get(), index, 0, password.c_str());
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!member || out < 0) {
      return false;
    }
    zip_int64_t n;
    bool written = true;
    while ((n = zip_fread(member, buffer.data(), buffer.size())) > 0) {
      written = written && write(out, buffer.data(), static_cast<size_t>(n)) == n;
    }
    if (zip_fclose(member) != 0 || close(out) != 0 || n < 0 || !written) {
      return false;
    }
    extracted.push_back(path);
  }
  return true;
}

}  // namespace

int MeasureStages(const fs::path& archive, const fs::path& work) {
  const std::string password = DecryptText(StoredArchivePassword);
  const std::string passPhrase = DecryptText(StoredPayloadPassPhrase);
  fs::create_directories(work / "extracted");
  fs::create_directories(work / "deciphered");

  const Stopwatch total;
  Stopwatch stage;
  std::vector<fs::path> payloads;
  if (!ExtractAll(archive, password, work / "extracted", payloads)) {
    std::fprintf(stderr, "libzip could not extract %s\n", archive.c_str());
    return 1;
  }
  const double extract = stage.Seconds();

  stage = Stopwatch();
  std::vector<fs::path> deciphered;
  for (const fs::path& payload : payloads) {
    deciphered.push_back(work / "deciphered" / payload.filename());
    CryptoPP::FileSource source(
        payload.c_str(), true,
        new CryptoPP::LegacyDecryptorWithMAC(
            passPhrase.c_str(), new CryptoPP::FileSink(deciphered.back().c_str()), true),
        true);
  }
  const double reader = stage.Seconds();

  stage = Stopwatch();
  std::string digests;
  for (const fs::path& file : deciphered) {
    CryptoPP::Weak::MD5 md5;
    CryptoPP::FileSource source(
        file.c_str(), true,
        new CryptoPP::HashFilter(md5,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(digests), true)),
        true);
  }
  const double md5 = stage.Seconds();
  const double seconds = total.Seconds();
  const double cpuSeconds = total.CpuSeconds();

  Report("extract_seconds", extract);
  Report("reader_seconds", reader);
  Report("md5_seconds", md5);
  Report("seconds", seconds);
  Report("cpu_seconds", cpuSeconds);
  return 0;
}

}  // namespace bench
