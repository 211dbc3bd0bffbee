// DecryptFile against Crypto++'s envelope reader alone on the same payload: throughput as a
// ratio, and the peak memory of DecryptFile for a small and a large payload. Every
// measurement runs in a fresh child process, so that its peak resident size is its own.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/prefix.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

struct Measurement {
  double seconds = 0;
  long peakKiB = 0;
};

// A payload of `mib` MiB of varied bytes, written as the product builder writes one.
void MakePayload(const fs::path& out, std::size_t mib) {
  const std::string passPhrase = DecryptText(StoredPayloadPassPhrase);
  std::vector<CryptoPP::byte> chunk(kMiB);
  std::uint32_t state = 2463534242u;
  CryptoPP::Weak::MD5 md5;
  for (std::size_t i = 0; i < mib; ++i) {
    for (auto& b : chunk) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = static_cast<CryptoPP::byte>(state);
    }
    md5.Update(chunk.data(), chunk.size());
  }
  std::string digest;
  {
    CryptoPP::byte raw[16];
    md5.Final(raw);
    CryptoPP::StringSource(raw, sizeof raw, true,
                           new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), true));
  }
  const std::string name = "bench.bin";
  std::string header;
  header += '\0';
  header += static_cast<char>(name.size());
  header += name;
  header += static_cast<char>(digest.size());
  header += digest;

  CryptoPP::LegacyEncryptorWithMAC encryptor(passPhrase.c_str(),
                                             new CryptoPP::FileSink(out.c_str(), true));
  encryptor.Put(reinterpret_cast<const CryptoPP::byte*>(header.data()), header.size());
  state = 2463534242u;  // the same bytes again
  for (std::size_t i = 0; i < mib; ++i) {
    for (auto& b : chunk) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = static_cast<CryptoPP::byte>(state);
    }
    encryptor.Put(chunk.data(), chunk.size());
  }
  encryptor.MessageEnd();
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Child: one measurement, printed as "seconds peakKiB".
int RunChild(const std::string& mode, const fs::path& work, const fs::path& payload) {
  const fs::path copy = work / "drive_c" / "bench" / "payload.cry";
  fs::create_directories(copy.parent_path() / "dest");
  fs::copy_file(payload, copy, fs::copy_options::overwrite_existing);
  bool ok = true;
  const auto start = std::chrono::steady_clock::now();
  if (mode == "reader") {
    const std::string passPhrase = DecryptText(StoredPayloadPassPhrase);
    CryptoPP::FileSource source(
        copy.c_str(), true,
        new CryptoPP::LegacyDecryptorWithMAC(passPhrase.c_str(), new CryptoPP::BitBucket, true),
        true);
  } else {
    win::UsePrefix(work / "prefix");
    ok = DecryptFile("Z:" + copy.string(),
                     "Z:" + (copy.parent_path() / "dest" / "xxx.tmp").string());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code ec;
  fs::remove_all(copy.parent_path(), ec);
  if (!ok) {
    std::fprintf(stderr, "DecryptFile refused the benchmark payload\n");
    return 1;
  }
  std::printf("%.6f %ld\n", seconds, PeakKiB());
  return 0;
}

Measurement Measure(const std::string& mode, const fs::path& work, const fs::path& payload) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "qzr_bench_decrypt", "--child", mode.c_str(), work.c_str(),
          payload.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Measurement m;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %ld", &m.seconds, &m.peakKiB) != 2) {
    std::fprintf(stderr, "the %s measurement failed\n", mode.c_str());
    std::exit(1);
  }
  return m;
}

// Keeps the least time and the greatest peak of the rounds so far.
void KeepBest(Measurement& best, const Measurement& m, bool first) {
  if (first) {
    best = m;
    return;
  }
  best.seconds = std::min(best.seconds, m.seconds);
  best.peakKiB = std::max(best.peakKiB, m.peakKiB);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") {
    return RunChild(argv[2], argv[3], argv[4]);
  }
  const std::size_t largeMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::size_t smallMiB = 10;

  std::string pattern = (fs::temp_directory_path() / "qzr-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  std::printf("Making payloads of %zu and %zu MiB in %s ...\n", smallMiB, largeMiB, work.c_str());
  std::fflush(stdout);
  MakePayload(work / "small.cry", smallMiB);
  MakePayload(work / "large.cry", largeMiB);
  const auto payloadMiB = static_cast<double>(fs::file_size(work / "large.cry")) / kMiB;

  // The two sides alternate, so that other work on the machine weighs on both alike.
  Measurement reader, large;
  for (int i = 0; i < rounds; ++i) {
    KeepBest(reader, Measure("reader", work, work / "large.cry"), i == 0);
    KeepBest(large, Measure("decrypt", work, work / "large.cry"), i == 0);
  }
  const Measurement small = Measure("decrypt", work, work / "small.cry");
  fs::remove_all(work);

  const double ratio = reader.seconds / large.seconds;
  const double growth = static_cast<double>(large.peakKiB - small.peakKiB) / 1024;
  std::printf("\nThroughput on a payload of %.1f MiB (best of %d)\n", payloadMiB, rounds);
  std::printf("  envelope reader alone : %7.1f MiB/s\n", payloadMiB / reader.seconds);
  std::printf("  DecryptFile           : %7.1f MiB/s\n", payloadMiB / large.seconds);
  std::printf("  ratio                 : %7.2f  (target at least 0.85: %s)\n", ratio,
              ratio >= 0.85 ? "met" : "MISSED");
  std::printf("\nPeak memory of DecryptFile (resident, whole process)\n");
  std::printf("  %4zu MiB payload      : %7.1f MiB\n", smallMiB,
              static_cast<double>(small.peakKiB) / 1024);
  std::printf("  %4zu MiB payload      : %7.1f MiB\n", largeMiB,
              static_cast<double>(large.peakKiB) / 1024);
  std::printf("  growth                : %+7.1f MiB  (target no growth, within 1 MiB: %s)\n",
              growth, growth <= 1.0 ? "met" : "MISSED");
  return 0;
}
