// The machine's limit for what the format requires: each stage that an installation cannot do
// without, alone on one core, over as many bytes as the installation puts through it, with the
// libraries that do it fastest here. Reading the archive, AES in WinZip's counter mode and the
// archive's HMAC-SHA1 over its stored bytes; our DES-EDE2 and the envelope's HMAC-SHA1 over the
// payloads; MD5 of the installed files and writing them once; copying the install archive into
// the installation folder.
#include <crypto++/hmac.h>
#include <crypto++/sha.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/child_run.h"
#include "bench/measurements.h"
#include "protect/des_ede2.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr std::size_t kPiece = 1024 * 1024;

std::uintmax_t FolderBytes(const fs::path& folder, std::uintmax_t* largest = nullptr) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      total += entry.file_size();
      if (largest) {
        *largest = std::max(*largest, entry.file_size());
      }
    }
  }
  return total;
}

// Runs `step` over `bytes` bytes of a buffer, a piece at a time; its processor time.
double Over(std::uintmax_t bytes, const std::function<void(std::uint8_t*, std::size_t)>& step) {
  std::vector<std::uint8_t> buffer(kPiece, 0x5A);
  const Stopwatch stopwatch;
  for (std::uintmax_t done = 0; done < bytes;) {
    const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(kPiece, bytes - done));
    step(buffer.data(), n);
    done += n;
  }
  return stopwatch.CpuSeconds();
}

double ReadFile(const fs::path& file) {
  std::vector<std::uint8_t> buffer(kPiece);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const Stopwatch stopwatch;
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  const double seconds = stopwatch.CpuSeconds();
  ::close(fd);
  return seconds;
}

// Every file of `folder` written once into `work` from memory, each as a new file; the
// processor time of the writes, the kernel's included.
double WriteOnce(const fs::path& folder, const fs::path& work) {
  std::vector<std::uint8_t> buffer(kPiece, 0xA5);
  double seconds = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    const fs::path out = work / "written";
    const Stopwatch stopwatch;
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::uintmax_t done = 0, size = entry.file_size(); done < size;) {
      const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(kPiece, size - done));
      if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) {
        break;
      }
      done += n;
    }
    ::close(fd);
    seconds += stopwatch.CpuSeconds();
    fs::remove(out);
  }
  return seconds;
}

double CopyFile(const fs::path& from, const fs::path& work) {
  const fs::path out = work / "copied";
  const Stopwatch stopwatch;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  while (::copy_file_range(in, nullptr, fd, nullptr, 64 << 20, 0) > 0) {
  }
  ::close(fd);
  ::close(in);
  const double seconds = stopwatch.CpuSeconds();
  fs::remove(out);
  return seconds;
}

}  // namespace

int MeasureLimit(const fs::path& distribution, const fs::path& product, const fs::path& work) {
  fs::create_directories(work);
  const fs::path archive = distribution / "qzrinst.ilb";
  const std::uintmax_t archiveBytes = fs::file_size(archive);
  std::uintmax_t largest = 0;
  const std::uintmax_t productBytes = FolderBytes(product, &largest);
  // The payloads hold the files and a few bytes of header, MAC and padding each.
  const std::uintmax_t payloadBytes = archiveBytes;

  const std::uint8_t key[32] = {1, 2, 3};
  Report("read_seconds", ReadFile(archive));

  EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(aes, EVP_aes_256_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(aes, 0);
  // WinZip's counter mode: counter blocks enciphered through ECB, then XORed with the data.
  std::vector<std::uint8_t> stream(kPiece);
  Report("aes_seconds", Over(archiveBytes, [&](std::uint8_t* data, std::size_t size) {
           int made = 0;
           EVP_EncryptUpdate(aes, stream.data(), &made, data, static_cast<int>(size & ~15u));
           for (std::size_t i = 0; i < size; ++i) {
             data[i] ^= stream[i];
           }
         }));
  EVP_CIPHER_CTX_free(aes);

  EVP_MAC* macType = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* mac = EVP_MAC_CTX_new(macType);
  char digest[] = "SHA1";
  const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                                   OSSL_PARAM_END};
  EVP_MAC_init(mac, key, 32, parameters);
  Report("archive_mac_seconds", Over(archiveBytes, [&](std::uint8_t* data, std::size_t size) {
           EVP_MAC_update(mac, data, size);
         }));
  EVP_MAC_CTX_free(mac);
  EVP_MAC_free(macType);

  const des::Ede2CbcDecryption cipher(key);
  std::uint8_t chain[8] = {};
  Report("des_seconds", Over(payloadBytes, [&](std::uint8_t* data, std::size_t size) {
           cipher.Decipher(chain, data, data, size / 8);
         }));

  CryptoPP::HMAC<CryptoPP::SHA1> envelopeMac(key, 16);
  Report("envelope_mac_seconds", Over(productBytes, [&](std::uint8_t* data, std::size_t size) {
           envelopeMac.Update(data, size);
         }));

  EVP_MD_CTX* md5 = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
  Report("md5_seconds", Over(productBytes, [&](std::uint8_t* data, std::size_t size) {
           EVP_DigestUpdate(md5, data, size);
         }));
  EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
  Report("md5_largest_seconds", Over(largest, [&](std::uint8_t* data, std::size_t size) {
           EVP_DigestUpdate(md5, data, size);
         }));
  EVP_MD_CTX_free(md5);

  Report("write_seconds", WriteOnce(product, work));
  Report("copy_seconds", CopyFile(archive, work));
  return 0;
}

}  // namespace bench
