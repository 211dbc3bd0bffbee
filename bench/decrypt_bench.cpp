// The parallel envelope reader with one and two threads, and DecryptFile, each against
// Crypto++'s envelope reader alone on the same payload: throughput as a ratio; and the peak
// memory of DecryptFile for a small and a large payload. Every measurement runs in a fresh
// child process, so that its peak resident size is its own.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "platform/host_file.h"
#include "platform/prefix.h"
#include "protect/decrypt.h"
#include "protect/envelope_reader.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

constexpr std::uint32_t kSeed = 2463534242u;

// The next MiB of the payload's varied bytes (xorshift), from `state`.
void FillChunk(std::vector<CryptoPP::byte>& chunk, std::uint32_t& state) {
  for (auto& b : chunk) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<CryptoPP::byte>(state);
  }
}

// A payload of `mib` MiB of varied bytes, written as the product builder writes one.
void MakePayload(const fs::path& out, std::size_t mib) {
  const std::string passPhrase = DecryptText(StoredPayloadPassPhrase);
  std::vector<CryptoPP::byte> chunk(kMiB);
  std::uint32_t state = kSeed;
  CryptoPP::Weak::MD5 md5;
  for (std::size_t i = 0; i < mib; ++i) {
    FillChunk(chunk, state);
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
  state = kSeed;  // the same bytes again
  for (std::size_t i = 0; i < mib; ++i) {
    FillChunk(chunk, state);
    encryptor.Put(chunk.data(), chunk.size());
  }
  encryptor.MessageEnd();
}

// Child: one measurement, printed as its "seconds" and "peak_kib".
int RunChild(const std::string& mode, const fs::path& work, const fs::path& payload) {
  const fs::path copy = work / "drive_c" / "bench" / "payload.cry";
  fs::create_directories(copy.parent_path() / "dest");
  fs::copy_file(payload, copy, fs::copy_options::overwrite_existing);
  bool ok = true;
  const bench::Stopwatch stopwatch;
  if (mode == "reader") {
    const std::string passPhrase = DecryptText(StoredPayloadPassPhrase);
    CryptoPP::FileSource source(
        copy.c_str(), true,
        new CryptoPP::LegacyDecryptorWithMAC(passPhrase.c_str(), new CryptoPP::BitBucket, true),
        true);
  } else if (mode.rfind("parallel", 0) == 0) {
    // "parallel1", "parallel2": the reader alone, its plain text going nowhere.
    const std::string passPhrase = DecryptText(StoredPayloadPassPhrase);
    const win::FileHandle file = win::OpenRegularFile(copy);
    const envelope::Verdict verdict = envelope::ReadEnvelope(
        passPhrase,
        [&](std::uint8_t* buffer, std::size_t size) {
          const ssize_t n = ::read(file.get(), buffer, size);
          return n > 0 ? static_cast<std::size_t>(n) : 0;
        },
        [](const std::uint8_t*, std::size_t) {}, static_cast<unsigned>(std::stoul(mode.substr(8))));
    ok = verdict == envelope::Verdict::Sound;
  } else {
    win::UsePrefix(work / "prefix");
    ok = DecryptFile("Z:" + copy.string(),
                     "Z:" + (copy.parent_path() / "dest" / "xxx.tmp").string());
  }
  const double seconds = stopwatch.Seconds();
  const double cpuSeconds = stopwatch.CpuSeconds();
  std::error_code ec;
  fs::remove_all(copy.parent_path(), ec);
  if (!ok) {
    std::fprintf(stderr, "%s refused the benchmark payload\n", mode.c_str());
    return 1;
  }
  bench::Report("seconds", seconds);
  bench::Report("cpu_seconds", cpuSeconds);
  bench::Report("peak_kib", static_cast<double>(bench::PeakKiB()));
  return 0;
}

bench::Figures Measure(const std::string& mode, const fs::path& work, const fs::path& payload) {
  return bench::RunSelf({"--child", mode, work.string(), payload.string()});
}

int Benchmark(std::size_t largeMiB, int rounds) {
  const std::size_t smallMiB = 10;
  bench::WorkFolder folder("qzr-bench");
  const fs::path& work = folder.path();
  std::printf("Making payloads of %zu and %zu MiB in %s ...\n", smallMiB, largeMiB, work.c_str());
  std::fflush(stdout);
  MakePayload(work / "small.cry", smallMiB);
  MakePayload(work / "large.cry", largeMiB);
  const auto payloadMiB = static_cast<double>(fs::file_size(work / "large.cry")) / kMiB;

  // The sides alternate, so that other work on the machine weighs on all alike.
  std::vector<bench::Figures> readerRounds, oneRounds, twoRounds, largeRounds;
  for (int i = 0; i < rounds; ++i) {
    readerRounds.push_back(Measure("reader", work, work / "large.cry"));
    oneRounds.push_back(Measure("parallel1", work, work / "large.cry"));
    twoRounds.push_back(Measure("parallel2", work, work / "large.cry"));
    largeRounds.push_back(Measure("decrypt", work, work / "large.cry"));
  }
  const bench::Figures reader = bench::Best(readerRounds);
  const bench::Figures one = bench::Best(oneRounds);
  const bench::Figures two = bench::Best(twoRounds);
  const bench::Figures large = bench::Best(largeRounds);
  const bench::Figures small = Measure("decrypt", work, work / "small.cry");

  const double ratio = reader.at("seconds") / large.at("seconds");
  const double growth = (large.at("peak_kib") - small.at("peak_kib")) / 1024;
  const auto line = [&](const char* what, const bench::Figures& f) {
    std::printf("  %-30s: %7.1f MiB/s  %5.2f x  %6.2f s cpu\n", what, payloadMiB / f.at("seconds"),
                reader.at("seconds") / f.at("seconds"), f.at("cpu_seconds"));
  };
  std::printf("\nThroughput on a payload of %.1f MiB (best of %d), against Crypto++'s reader\n",
              payloadMiB, rounds);
  line("Crypto++'s envelope reader", reader);
  line("parallel reader, 1 thread", one);
  line("parallel reader, 2 threads", two);
  line("DecryptFile", large);
  std::printf("  DecryptFile / Crypto++'s reader: %5.2f  (target at least 0.85: %s; %u threads)\n",
              ratio, ratio >= 0.85 ? "met" : "MISSED", envelope::ThreadCount());
  std::printf("\nPeak memory of DecryptFile (resident, whole process)\n");
  std::printf("  %4zu MiB payload      : %7.1f MiB\n", smallMiB, small.at("peak_kib") / 1024);
  std::printf("  %4zu MiB payload      : %7.1f MiB\n", largeMiB, large.at("peak_kib") / 1024);
  std::printf("  growth                : %+7.1f MiB  (target no growth, within 1 MiB: %s)\n",
              growth, growth <= 1.0 ? "met" : "MISSED");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") {
    return RunChild(argv[2], argv[3], argv[4]);
  }
  const std::size_t largeMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  try {
    return Benchmark(largeMiB, rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
}
