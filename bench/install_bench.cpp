// The installation's benchmarks, each a ratio of two measurements taken side by side in the
// same run (the machine's speed cancels out):
//  - a complete installation deciphering on one thread against the stages it cannot do without,
//    alone and back to back (libzip extracting the archive, Crypto++'s envelope reader
//    deciphering the payloads, MD5 of the results); and the installation's throughput, with one
//    and with two deciphering threads, against Crypto++'s envelope reader's alone;
//  - the archive component extracting the large member against Info-ZIP's `unzip -P`, on the
//    same archive with traditional encryption; and the AES archive against the traditional one;
//  - the peak memory of an installation with a large "back05.avi" against one with a small one.
// Every measurement runs in a child process of its own; each figure is the best of the rounds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/child_run.h"
#include "bench/measurements.h"
#include "kit/distribution.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kSmallMiB = 2;

int RunChild(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "install" && argc == 5) {
    return bench::MeasureInstallation(argv[3], argv[4]);
  }
  if (mode == "stages" && argc == 5) {
    return bench::MeasureStages(argv[3], argv[4]);
  }
  if (mode == "archive" && argc == 7) {
    return bench::MeasureArchiveStage(argv[3], argv[4], argv[5], argv[6]);
  }
  std::fprintf(stderr, "unknown child measurement\n");
  return 2;
}

void Remove(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// An installation whose payloads are deciphered on `threads` threads.
bench::Figures Install(const fs::path& work, const fs::path& distribution, unsigned threads) {
  setenv("QZR_THREADS", std::to_string(threads).c_str(), 1);
  const bench::Figures figures =
      bench::RunSelf({"--child", "install", distribution.string(), (work / "prefix").string()});
  unsetenv("QZR_THREADS");
  Remove(work / "prefix");
  return figures;
}

bench::Figures Stages(const fs::path& work, const fs::path& distribution) {
  const bench::Figures figures = bench::RunSelf(
      {"--child", "stages", (distribution / "qzrinst.ilb").string(), (work / "stages").string()});
  Remove(work / "stages");
  return figures;
}

bench::Figures ArchiveStage(const fs::path& work, const fs::path& distribution) {
  const bench::Figures figures =
      bench::RunSelf({"--child", "archive", distribution.string(), "back05.cry",
                      (work / "prefix").string(), (work / "out").string()});
  Remove(work / "prefix");
  Remove(work / "out");
  return figures;
}

bench::Figures Unzip(const fs::path& work, const fs::path& distribution) {
  const std::string password = DecryptText(StoredArchivePassword);
  const bench::Figures figures = bench::RunTimed({"unzip", "-qq", "-o", "-P", password,
                                                  (distribution / "qzrinst.ilb").string(),
                                                  "back05.cry", "-d", (work / "out").string()});
  Remove(work / "out");
  return figures;
}

// A product whose "back05.avi" is `mib` MiB of random bytes, its payloads, and distribution
// folders of it in `work` with the real setup.exe, made as a vendor makes a release.
void MakeDistributions(const fs::path& work, std::size_t mib,
                       const std::vector<std::pair<std::string, kit::Encryption>>& folders) {
  kit::CopyProduct(work / "product", mib);
  kit::MakeProductPayloads(work / "product", work / "payloads");
  for (const auto& [name, encryption] : folders) {
    kit::DistributionOptions options;
    options.product = work / "product";
    options.payloads = work / "payloads";
    options.encryption = encryption;
    options.setupProgram = QZR_SETUP;
    kit::MakeDistribution(work / name, options);
  }
  Remove(work / "product");
  Remove(work / "payloads");
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

int Benchmark(std::size_t largeMiB, int rounds) {
  bench::WorkFolder folder("qzr-bench");
  const fs::path& work = folder.path();
  // The children's Qt wants a private runtime folder and an offscreen screen.
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    fs::create_directory(work / "runtime");
    fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (work / "runtime").c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The installations' menu entries stay in the work folder.
  setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  std::printf("Making products with a back05.avi of %zu and %zu MiB in %s ...\n", largeMiB,
              kSmallMiB, work.c_str());
  MakeDistributions(
      work, largeMiB,
      {{"aes", kit::Encryption::Aes256}, {"traditional", kit::Encryption::Traditional}});
  MakeDistributions(work, kSmallMiB, {{"small", kit::Encryption::Aes256}});
  const double archiveMiB = static_cast<double>(fs::file_size(work / "aes" / "qzrinst.ilb")) / kMiB;

  std::vector<bench::Figures> install, install2, stages, ours, unzip, oursAes, small;
  for (int round = 1; round <= rounds; ++round) {
    std::printf("Round %d of %d ...\n", round, rounds);
    std::fflush(stdout);
    install.push_back(Install(work, work / "aes", 1));
    stages.push_back(Stages(work, work / "aes"));
    install2.push_back(Install(work, work / "aes", 2));
    ours.push_back(ArchiveStage(work, work / "traditional"));
    unzip.push_back(Unzip(work, work / "traditional"));
    oursAes.push_back(ArchiveStage(work, work / "aes"));
    small.push_back(Install(work, work / "small", 2));
  }
  const bench::Figures i = bench::Best(install);
  const bench::Figures i2 = bench::Best(install2);
  const bench::Figures s = bench::Best(stages);
  const bench::Figures o = bench::Best(ours);
  const bench::Figures u = bench::Best(unzip);
  const bench::Figures a = bench::Best(oursAes);
  const bench::Figures m = bench::Best(small);
  for (const auto& [runs, mib] : {std::pair(&install, largeMiB), std::pair(&install2, largeMiB),
                                  std::pair(&small, kSmallMiB)}) {
    for (const bench::Figures& run : *runs) {
      if (run.at("back05_bytes") != static_cast<double>(mib) * kMiB) {
        throw bench::Failure("back05.avi was not installed whole");
      }
    }
  }

  const double overhead = i.at("seconds") / s.at("seconds") - 1;
  const double cpuOverhead = i.at("cpu_seconds") / s.at("cpu_seconds") - 1;
  std::printf(
      "\n1. Complete installation: back05.avi of %zu MiB, AES archive of %.1f MiB"
      " (best of %d)\n",
      largeMiB, archiveMiB, rounds);
  std::printf("                                       wall        cpu\n");
  std::printf("   installation, 1 thread         : %7.2f s  %7.2f s  %6.1f MiB/s\n",
              i.at("seconds"), i.at("cpu_seconds"), archiveMiB / i.at("seconds"));
  std::printf("   the stages alone, back to back : %7.2f s  %7.2f s\n", s.at("seconds"),
              s.at("cpu_seconds"));
  std::printf("     libzip extraction            : %7.2f s\n", s.at("extract_seconds"));
  std::printf("     Crypto++'s envelope reader   : %7.2f s             %6.1f MiB/s\n",
              s.at("reader_seconds"), archiveMiB / s.at("reader_seconds"));
  std::printf("     MD5 of the deciphered files  : %7.2f s\n", s.at("md5_seconds"));
  std::printf(
      "   overhead beyond the stages     : %+7.1f %%  %+7.1f %%  (target under 10 %%: %s)\n",
      overhead * 100, cpuOverhead * 100, Verdict(overhead < 0.10));
  const double speedup = s.at("reader_seconds") / i2.at("seconds");
  std::printf("   installation, 2 threads        : %7.2f s  %7.2f s  %6.1f MiB/s\n",
              i2.at("seconds"), i2.at("cpu_seconds"), archiveMiB / i2.at("seconds"));
  std::printf(
      "   throughput / Crypto++'s reader : %7.2f (1 thread), %4.2f (2 threads)"
      "  (target at least 1.3: %s)\n",
      s.at("reader_seconds") / i.at("seconds"), speedup, Verdict(speedup >= 1.3));

  const double againstUnzip = o.at("seconds") / u.at("seconds");
  std::printf("\n2. Archive stage alone: extracting back05.cry (best of %d)\n", rounds);
  std::printf("                                       wall        cpu\n");
  std::printf("   archive component, traditional : %7.2f s  %7.2f s\n", o.at("seconds"),
              o.at("cpu_seconds"));
  std::printf("   unzip -P, traditional          : %7.2f s  %7.2f s\n", u.at("seconds"),
              u.at("cpu_seconds"));
  std::printf("   component / unzip              : %7.2f    %7.2f    (target at most 1.10: %s)\n",
              againstUnzip, o.at("cpu_seconds") / u.at("cpu_seconds"),
              Verdict(againstUnzip <= 1.10));
  std::printf("   archive component, AES-256     : %7.2f s  %7.2f s\n", a.at("seconds"),
              a.at("cpu_seconds"));
  std::printf("   AES / traditional              : %7.2f    %7.2f\n",
              a.at("seconds") / o.at("seconds"), a.at("cpu_seconds") / o.at("cpu_seconds"));

  const double growth = (i2.at("peak_kib") - m.at("peak_kib")) / 1024;
  std::printf("\n3. Peak memory of a complete installation, 2 threads (resident, whole process)\n");
  std::printf("   back05.avi of %4zu MiB          : %7.1f MiB\n", kSmallMiB,
              m.at("peak_kib") / 1024);
  std::printf("   back05.avi of %4zu MiB          : %7.1f MiB\n", largeMiB,
              i2.at("peak_kib") / 1024);
  std::printf("   growth                         : %+7.1f MiB  (target under 5 MiB: %s)\n", growth,
              Verdict(growth < 5));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") {
    return RunChild(argc, argv);
  }
  const std::size_t largeMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (argc > 3 || largeMiB == 0 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [size of back05.avi in MiB, 200] [rounds, 5]\n", argv[0]);
    return 2;
  }
  try {
    return Benchmark(largeMiB, rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
}
