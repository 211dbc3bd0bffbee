// The installation's benchmarks, each a ratio of two measurements taken side by side in the
// same run (the machine's speed cancels out):
//  - a complete installation of a large product and of one half its size, deciphering on one
//    and on two threads, against Crypto++'s envelope reader alone deciphering the same payloads,
//    and against the installer a vendor would pick instead: the same product as an NSIS
//    installer run silently under Wine; and the installation on one thread against the stages
//    it cannot do without, alone and back to back (libzip extracting the archive, Crypto++'s
//    envelope reader deciphering the payloads, MD5 of the results);
//  - the archive component extracting the large member against Info-ZIP's `unzip -P`, on the
//    same archive with traditional encryption; and from the AES archive, against libzip alone
//    extracting the same member and against the traditional archive;
//  - the peak memory of an installation with a large "back05.avi" against one with a small one.
// Every measurement runs in a child process of its own; each figure is the best of the rounds.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/child_run.h"
#include "bench/measurements.h"
#include "bench/nsis_run.h"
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
  if (mode == "libzip" && argc == 6) {
    return bench::MeasureLibzipMember(argv[3], argv[4], argv[5]);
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

bench::Figures LibzipMember(const fs::path& work, const fs::path& distribution) {
  const bench::Figures figures =
      bench::RunSelf({"--child", "libzip", (distribution / "qzrinst.ilb").string(), "back05.cry",
                      (work / "out").string()});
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
// folders of it in `work` with the real setup.exe, made as a vendor makes a release; and the
// same product as an NSIS installer when `nsis` names one.
void MakeDistributions(const fs::path& work, std::size_t mib,
                       const std::vector<std::pair<std::string, kit::Encryption>>& folders,
                       const fs::path& nsis = {}) {
  kit::CopyProduct(work / "product", mib);
  if (!nsis.empty()) {
    bench::MakeNsisInstaller(work / "product", work, nsis);
  }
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

// The figures of one product size, each the best of the rounds.
struct SizeFigures {
  std::size_t mib = 0;
  fs::path distribution;
  fs::path nsisInstaller;
  std::vector<bench::Figures> install, install2, stages, nsis;
};

void MeasureSize(const fs::path& work, SizeFigures& size, bench::BootedPrefix* prefix) {
  size.install.push_back(Install(work, size.distribution, 1));
  size.stages.push_back(Stages(work, size.distribution));
  size.install2.push_back(Install(work, size.distribution, 2));
  if (prefix) {
    size.nsis.push_back(prefix->InstallNsis(size.nsisInstaller));
  }
}

void CheckInstalledWhole(const std::vector<bench::Figures>& runs, std::size_t mib) {
  for (const bench::Figures& run : runs) {
    if (run.at("back05_bytes") != static_cast<double>(mib) * kMiB) {
      throw bench::Failure("back05.avi was not installed whole");
    }
  }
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
  const bool nsis = bench::NsisAvailable();
  if (!nsis) {
    std::printf("makensis or wine is missing: no NSIS installer to compare with\n");
  }
  std::vector<SizeFigures> sizes(2);
  sizes[0].mib = std::max(kSmallMiB + 1, largeMiB / 2);
  sizes[1].mib = largeMiB;
  std::printf("Making products with a back05.avi of %zu, %zu and %zu MiB in %s ...\n", sizes[0].mib,
              largeMiB, kSmallMiB, work.c_str());
  std::fflush(stdout);
  for (SizeFigures& size : sizes) {
    const std::string name = "aes-" + std::to_string(size.mib);
    size.distribution = work / name;
    size.nsisInstaller = nsis ? work / ("nsis-" + std::to_string(size.mib) + ".exe") : fs::path();
    std::vector<std::pair<std::string, kit::Encryption>> folders{{name, kit::Encryption::Aes256}};
    if (size.mib == largeMiB) {
      folders.emplace_back("traditional", kit::Encryption::Traditional);
    }
    MakeDistributions(work, size.mib, folders, size.nsisInstaller);
  }
  MakeDistributions(work, kSmallMiB, {{"small", kit::Encryption::Aes256}});
  std::optional<bench::BootedPrefix> prefix;
  if (nsis) {
    std::printf("Booting a Wine prefix for the NSIS installer ...\n");
    std::fflush(stdout);
    try {
      prefix.emplace(work / "nsis-prefix");
    } catch (const bench::Failure& error) {
      std::printf("Wine did not boot a prefix (%s): no NSIS installer to compare with\n",
                  error.what());
    }
  }

  std::vector<bench::Figures> ours, unzip, oursAes, libzipAes, small;
  for (int round = 1; round <= rounds; ++round) {
    std::printf("Round %d of %d ...\n", round, rounds);
    std::fflush(stdout);
    for (SizeFigures& size : sizes) {
      MeasureSize(work, size, prefix ? &*prefix : nullptr);
    }
    ours.push_back(ArchiveStage(work, work / "traditional"));
    unzip.push_back(Unzip(work, work / "traditional"));
    oursAes.push_back(ArchiveStage(work, sizes[1].distribution));
    libzipAes.push_back(LibzipMember(work, sizes[1].distribution));
    small.push_back(Install(work, work / "small", 2));
  }
  for (const SizeFigures& size : sizes) {
    CheckInstalledWhole(size.install, size.mib);
    CheckInstalledWhole(size.install2, size.mib);
    CheckInstalledWhole(size.nsis, size.mib);
  }
  CheckInstalledWhole(small, kSmallMiB);

  std::printf(
      "\n1. Complete installation against Crypto++'s envelope reader alone on the same payloads,"
      "\n   and against the same product as an NSIS installer under Wine (best of %d)\n",
      rounds);
  for (const SizeFigures& size : sizes) {
    const bench::Figures i = bench::Best(size.install);
    const bench::Figures i2 = bench::Best(size.install2);
    const bench::Figures s = bench::Best(size.stages);
    const double archiveMiB =
        static_cast<double>(fs::file_size(size.distribution / "qzrinst.ilb")) / kMiB;
    std::printf("\n   back05.avi of %zu MiB, AES archive of %.1f MiB      wall        cpu\n",
                size.mib, archiveMiB);
    std::printf("   Crypto++'s envelope reader alone : %7.2f s             %6.1f MiB/s\n",
                s.at("reader_seconds"), archiveMiB / s.at("reader_seconds"));
    std::printf("   installation, 1 thread           : %7.2f s  %7.2f s  %6.1f MiB/s\n",
                i.at("seconds"), i.at("cpu_seconds"), archiveMiB / i.at("seconds"));
    std::printf("   installation, 2 threads          : %7.2f s  %7.2f s  %6.1f MiB/s\n",
                i2.at("seconds"), i2.at("cpu_seconds"), archiveMiB / i2.at("seconds"));
    const double speedup = s.at("reader_seconds") / i2.at("seconds");
    std::printf(
        "   reader alone / installation      : %7.2f (1 thread), %4.2f (2 threads)"
        "  (target at least 5: %s)\n",
        s.at("reader_seconds") / i.at("seconds"), speedup, Verdict(speedup >= 5));
    std::printf(
        "   the stages alone, back to back   : %7.2f s  %7.2f s  (libzip %.2f, reader %.2f,"
        " MD5 %.2f)\n",
        s.at("seconds"), s.at("cpu_seconds"), s.at("extract_seconds"), s.at("reader_seconds"),
        s.at("md5_seconds"));
    std::printf("   installation, 1 thread, beyond   : %+7.1f %%  %+7.1f %%\n",
                (i.at("seconds") / s.at("seconds") - 1) * 100,
                (i.at("cpu_seconds") / s.at("cpu_seconds") - 1) * 100);
    if (!size.nsis.empty()) {
      const bench::Figures n = bench::Best(size.nsis);
      const double againstNsis = i2.at("seconds") / n.at("seconds");
      std::printf("   NSIS installer under Wine        : %7.2f s  %7.2f s\n", n.at("seconds"),
                  n.at("cpu_seconds"));
      std::printf("   installation / NSIS              : %7.2f  (target at most 1.5: %s)\n",
                  againstNsis, Verdict(againstNsis <= 1.5));
    }
  }

  const bench::Figures o = bench::Best(ours);
  const bench::Figures u = bench::Best(unzip);
  const bench::Figures a = bench::Best(oursAes);
  const bench::Figures l = bench::Best(libzipAes);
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
  std::printf("   libzip alone, AES-256          : %7.2f s  %7.2f s\n", l.at("seconds"),
              l.at("cpu_seconds"));
  std::printf("   component / libzip, AES-256    : %7.2f    %7.2f\n",
              a.at("seconds") / l.at("seconds"), a.at("cpu_seconds") / l.at("cpu_seconds"));
  std::printf("   AES / traditional              : %7.2f    %7.2f\n",
              a.at("seconds") / o.at("seconds"), a.at("cpu_seconds") / o.at("cpu_seconds"));

  const bench::Figures i2 = bench::Best(sizes[1].install2);
  const bench::Figures m = bench::Best(small);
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
    std::fprintf(stderr,
                 "usage: %s [size of back05.avi in MiB, 200; a product of half that is measured"
                 " too] [rounds, 5]\n",
                 argv[0]);
    return 2;
  }
  try {
    return Benchmark(largeMiB, rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
}
