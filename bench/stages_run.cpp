// The stages that every installation of the product must pay for, each alone and with the
// libraries called directly: libzip extracting the archive, Crypto++'s envelope reader
// deciphering the payloads into files, and the MD5 digest of what it wrote. And libzip
// extracting one member, the archive component's peer.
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

// Deleter for the archive handle: zip_discard closes it without writing anything back, which is
// enough for an archive opened read-only.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// One member into `path`, in pieces, as any libzip client writes it.
bool ExtractMember(zip_t* archive, zip_uint64_t index, const std::string& password,
                   const fs::path& path) {
  // The member is streamed in 64 KiB pieces and never held whole.
  std::vector<char> buffer(64 * 1024);
  // Each member is opened as encrypted with the one archive password; a null result covers a wrong
  // password as well as a bad index.
  zip_file_t* member = zip_fopen_index_encrypted(archive, index, 0, password.c_str());
  if (!member) {
    return false;
  }
  // Created or truncated with mode 0644. If this fails, the open member is closed before
  // returning.
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    zip_fclose(member);
    return false;
  }
  zip_int64_t n;
  bool written = true;
  // zip_fread gives the bytes read, 0 at the end and -1 on an error. Once a write falls short,
  // written stays false, but reading still goes on to the end.
  while ((n = zip_fread(member, buffer.data(), buffer.size())) > 0) {
    written = written && write(out, buffer.data(), static_cast<size_t>(n)) == n;
  }
  const bool closed = zip_fclose(member) == 0;
  // Success needs both closes, a loop that ended at 0 rather than -1, and every write complete.
  // close(out) is evaluated first, so the descriptor is always released.
  return close(out) == 0 && closed && n == 0 && written;
}

std::unique_ptr<zip_t, ArchiveCloser> OpenArchive(const fs::path& path) {
  int error = 0;
  return std::unique_ptr<zip_t, ArchiveCloser>(zip_open(path.c_str(), ZIP_RDONLY, &error));
}

// Every member into `folder`.
bool ExtractAll(const fs::path& archivePath, const std::string& password, const fs::path& folder,
                std::vector<fs::path>& extracted) {
  const auto archive = OpenArchive(archivePath);
  if (!archive) {
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // Each file takes its member's name. `extracted` keeps the archive's order, which the
    // deciphering stage then follows. An archive with no members returns true with nothing
    // extracted.
    const fs::path path = folder / zip_get_name(archive.get(), index, 0);
    if (!ExtractMember(archive.get(), index, password, path)) {
      return false;
    }
    extracted.push_back(path);
  }
  return true;
}

}  // namespace

int MeasureStages(const fs::path& archive, const fs::path& work) {
  // Both secrets are decrypted before any stopwatch starts, so their cost is in no figure.
  const std::string password = DecryptText(StoredArchivePassword);
  const std::string passPhrase = DecryptText(StoredPayloadPassPhrase);
  fs::create_directories(work / "extracted");
  fs::create_directories(work / "deciphered");

  // `total` spans all three stages. `stage` is restarted before each stage by assigning a fresh
  // Stopwatch.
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
    // The whole payload is pumped in binary mode through LegacyDecryptorWithMAC into a FileSink.
    // The decryptor throws on a MAC mismatch. The source owns the filters and is destroyed at the
    // end of each iteration, which closes the sink's file before the MD5 stage reads it.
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
    // A fresh MD5 object for each file. Each digest is hex-encoded in upper case and appended to
    // `digests`; only the time is reported.
    CryptoPP::Weak::MD5 md5;
    CryptoPP::FileSource source(
        file.c_str(), true,
        new CryptoPP::HashFilter(md5,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(digests), true)),
        true);
  }
  const double md5 = stage.Seconds();
  // Read after the last stage. `seconds` therefore covers the three stage figures plus the short
  // gaps between them.
  const double seconds = total.Seconds();
  const double cpuSeconds = total.CpuSeconds();

  Report("extract_seconds", extract);
  Report("reader_seconds", reader);
  Report("md5_seconds", md5);
  Report("seconds", seconds);
  Report("cpu_seconds", cpuSeconds);
  return 0;
}

// The stopwatch covers opening the archive and locating the member as well as extracting it.
int MeasureLibzipMember(const fs::path& archivePath, const char* name, const fs::path& work) {
  const std::string password = DecryptText(StoredArchivePassword);
  fs::create_directories(work);
  const Stopwatch stopwatch;
  const auto archive = OpenArchive(archivePath);
  // A null archive or an unknown name both give -1 and an error exit, so ExtractMember is never
  // handed a null archive.
  const zip_int64_t index = archive ? zip_name_locate(archive.get(), name, 0) : -1;
  if (index < 0 ||
      !ExtractMember(archive.get(), static_cast<zip_uint64_t>(index), password, work / name)) {
    std::fprintf(stderr, "libzip could not extract %s from %s\n", name, archivePath.c_str());
    return 1;
  }
  Report("seconds", stopwatch.Seconds());
  Report("cpu_seconds", stopwatch.CpuSeconds());
  return 0;
}

}  // namespace bench
