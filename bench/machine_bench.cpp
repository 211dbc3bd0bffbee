// The installation at the machine's limit: the whole setup program, as a user or a script runs
// it (`setup.exe /VERYSILENT`), side by side in one run with
//  - the limit of the machine for what the format requires: the stages that no installation can
//    leave out, each measured alone here (limit_run.cpp), their processor time spread over the
//    cores, or the MD5 of the largest file where that is longer (it is serial), plus the
//    program's start (`setup.exe /?`);
//  - the same files as an NSIS installer (zlib) under Wine, `unzip` of a plain ZIP of them, and
//    `cp -r` of them;
// for products whose "back05.avi" is 10 MiB, 100 MiB and 1 GiB of random bytes (or the sizes
// given), and the product as built, whose files are all small. Every run is a process of its
// own, the commands in turn round by round; each figure is the minimum and the median of the
// rounds, with the whole process's peak resident memory. With QZR_BENCH_BEFORE naming a folder
// that holds another build's setup.exe and UnzDll.dll, that build installs the same archive in
// turn with this one, so that a change is measured against the program before it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_run.h"
#include "bench/measurements.h"
#include "bench/nsis_run.h"
#include "kit/distribution.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

int RunChild(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "limit" && argc == 6) {
    return bench::MeasureLimit(argv[3], argv[4], argv[5]);
  }
  std::fprintf(stderr, "unknown child measurement\n");
  return 2;
}

void Remove(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

struct Series {
  std::vector<bench::Figures> runs;

  double Min(const std::string& name) const {
    double best = runs.at(0).at(name);
    for (const bench::Figures& run : runs) {
      best = std::min(best, run.at(name));
    }
    return best;
  }
  double Median(const std::string& name) const {
    std::vector<double> values;
    for (const bench::Figures& run : runs) {
      values.push_back(run.at(name));
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  double Max(const std::string& name) const {
    double most = 0;
    for (const bench::Figures& run : runs) {
      most = std::max(most, run.at(name));
    }
    return most;
  }
};

// One product size and what is measured of it.
struct Size {
  std::string label;
  std::optional<std::size_t> mib;  // none: the product as built
  fs::path folder;                 // the product's files, the distribution, the peers' inputs
  Series ours, before, nsis, unzip, copy, start;
  std::vector<bench::Figures> stages;
};

const fs::path kInstalled = fs::path("drive_c") / "Program Files" / "Halvenor Player II";

void CheckVideo(const Size& size, const fs::path& prefix) {
  std::error_code ec;
  const auto video = fs::file_size(prefix / kInstalled / "back05.avi", ec);
  if (ec || video != fs::file_size(size.folder / "product" / "back05.avi")) {
    throw bench::Failure("back05.avi was not installed whole");
  }
}

// Our installation in the prefix that the NSIS installer uses too, which Wine has booted and
// whose server runs, as a user's prefix is: the installation then also writes its key of the
// registry through Wine's `reg`, as it does for every user. The installed copy removes it
// again, untimed.
bench::Figures Install(const Size& size, bench::BootedPrefix& prefix, const char* dist = "dist") {
  const fs::path setup = size.folder / dist / "setup.exe";
  bench::Figures figures = prefix.Run({setup.string(), "/VERYSILENT"});
  CheckVideo(size, prefix.folder());
  prefix.Run({(prefix.folder() / kInstalled / "setup.exe").string(), "/UNINSTALL", "/VERYSILENT"});
  return figures;
}

// Where Wine cannot boot a prefix: a fresh one, whose skeleton is made first, untimed, as the
// first setup program in a prefix makes it, so that the figure is the installation's alone.
bench::Figures Install(const Size& size, const char* dist = "dist") {
  const fs::path prefix = size.folder / "prefix";
  Remove(prefix);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  const fs::path setup = size.folder / dist / "setup.exe";
  try {
    bench::RunTimed({setup.string(), "/UNINSTALL", "/VERYSILENT"});
  } catch (const bench::Failure&) {
    // "Not installed": the prefix is made all the same.
  }
  bench::Figures figures = bench::RunTimed({setup.string(), "/VERYSILENT"});
  CheckVideo(size, prefix);
  unsetenv("WINEPREFIX");
  Remove(prefix);
  return figures;
}

bench::Figures Timed(const std::vector<std::string>& argv, const fs::path& out) {
  Remove(out);
  bench::Figures figures = bench::RunTimed(argv);
  Remove(out);
  return figures;
}

void Make(Size& size, bool nsis) {
  const fs::path& folder = size.folder;
  fs::create_directories(folder);
  if (size.mib) {
    kit::CopyProduct(folder / "product", *size.mib);
  } else {
    fs::copy(kit::BuiltProduct(), folder / "product", fs::copy_options::recursive);
  }
  kit::DistributionOptions options;
  options.product = folder / "product";
  if (size.mib) {
    kit::MakeProductPayloads(folder / "product", folder / "payloads");
    options.payloads = folder / "payloads";
  } else {
    options.product.clear();
  }
  options.setupProgram = QZR_SETUP;
  kit::MakeDistribution(folder / "dist", options);
  Remove(folder / "payloads");
  if (const char* before = std::getenv("QZR_BENCH_BEFORE")) {
    fs::create_directories(folder / "dist-before");
    fs::copy_file(folder / "dist" / "qzrinst.ilb", folder / "dist-before" / "qzrinst.ilb");
    for (const char* file : {"setup.exe", "UnzDll.dll"}) {
      fs::copy_file(fs::path(before) / file, folder / "dist-before" / file);
    }
  }
  // A plain ZIP of the same files, as Info-ZIP makes it by default (deflate).
  const std::string zip = (folder / "plain.zip").string();
  const fs::path cwd = fs::current_path();
  fs::current_path(folder / "product");
  bench::RunTimed({"zip", "-q", "-r", zip, "."});
  fs::current_path(cwd);
  if (nsis) {
    bench::MakeNsisInstaller(folder / "product", folder, folder / "nsis.exe");
  }
}

void PrintRow(const char* what, const Series& s, const char* seconds = "seconds") {
  std::printf("   %-28s %7.2f %7.2f   %7.2f %7.2f   %7.1f\n", what, s.Min(seconds),
              s.Median(seconds), s.Min("cpu_seconds"), s.Median("cpu_seconds"),
              s.Max("peak_kib") / 1024);
}

int Benchmark(const std::vector<std::size_t>& sizesMiB, int rounds) {
  bench::WorkFolder work("qzr-machine");
  setenv("XDG_DATA_HOME", (work.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (work.path() / "config").c_str(), 1);
  const bool nsis = bench::NsisAvailable();
  std::vector<Size> sizes(1 + sizesMiB.size());
  sizes[0].label = "the product as built";
  sizes[0].folder = work.path() / "built";
  for (std::size_t i = 0; i < sizesMiB.size(); ++i) {
    sizes[i + 1].label = std::to_string(sizesMiB[i]) + " MiB";
    sizes[i + 1].mib = sizesMiB[i];
    sizes[i + 1].folder = work.path() / std::to_string(sizesMiB[i]);
  }
  for (Size& size : sizes) {
    std::printf("Making %s in %s ...\n", size.label.c_str(), size.folder.c_str());
    std::fflush(stdout);
    Make(size, nsis && size.mib);
  }
  std::optional<bench::BootedPrefix> prefix;
  if (nsis) {
    try {
      prefix.emplace(work.path() / "booted-prefix");
    } catch (const bench::Failure& error) {
      std::printf(
          "Wine did not boot a prefix (%s): no NSIS installer to compare with, and ours "
          "installs into a fresh prefix\n",
          error.what());
    }
  }
  for (int round = 1; round <= rounds; ++round) {
    std::printf("Round %d of %d ...\n", round, rounds);
    std::fflush(stdout);
    for (Size& size : sizes) {
      const fs::path setup = size.folder / "dist" / "setup.exe";
      size.start.runs.push_back(bench::RunTimed({setup.string(), "/?"}));
      size.ours.runs.push_back(prefix ? Install(size, *prefix) : Install(size));
      if (std::getenv("QZR_BENCH_BEFORE")) {
        size.before.runs.push_back(prefix ? Install(size, *prefix, "dist-before")
                                          : Install(size, "dist-before"));
      }
      if (!size.mib) {
        continue;
      }
      size.stages.push_back(
          bench::RunSelf({"--child", "limit", (size.folder / "dist").string(),
                          (size.folder / "product").string(), (size.folder / "stages").string()}));
      Remove(size.folder / "stages");
      if (prefix) {
        size.nsis.runs.push_back(prefix->InstallNsis(size.folder / "nsis.exe"));
      }
      const fs::path out = size.folder / "out";
      size.unzip.runs.push_back(Timed(
          {"unzip", "-qq", "-o", (size.folder / "plain.zip").string(), "-d", out.string()}, out));
      size.copy.runs.push_back(
          Timed({"cp", "-r", (size.folder / "product").string(), out.string()}, out));
    }
  }

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  char load[64] = "?";
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(load, sizeof load, file)) {
      load[0] = '\0';
    }
    std::fclose(file);
  }
  std::printf("\n%d rounds, %u cores, load average at the end %s", rounds, cores, load);
  std::printf("\n                                  wall (s)          processor (s)    peak\n");
  std::printf("                                  min  median       min  median     MiB\n");
  for (const Size& size : sizes) {
    std::printf("\n%s\n", size.label.c_str());
    PrintRow("setup.exe /VERYSILENT", size.ours);
    if (!size.before.runs.empty()) {
      PrintRow("the same, the build before", size.before);
    }
    PrintRow("setup.exe /? (its start)", size.start);
    if (!size.mib) {
      continue;
    }
    const bench::Figures stages = bench::Best(size.stages);
    double work = 0;
    for (const char* stage :
         {"read_seconds", "aes_seconds", "archive_mac_seconds", "des_seconds",
          "envelope_mac_seconds", "md5_seconds", "write_seconds", "copy_seconds"}) {
      work += stages.at(stage);
    }
    const double limit =
        size.start.Min("seconds") + std::max(work / cores, stages.at("md5_largest_seconds"));
    std::printf(
        "   the limit's stages (ms)     read %.0f, AES %.0f, archive MAC %.0f, DES %.0f, envelope "
        "MAC %.0f, MD5 %.0f, write %.0f, copy %.0f: %.0f ms of work\n",
        1000 * stages.at("read_seconds"), 1000 * stages.at("aes_seconds"),
        1000 * stages.at("archive_mac_seconds"), 1000 * stages.at("des_seconds"),
        1000 * stages.at("envelope_mac_seconds"), 1000 * stages.at("md5_seconds"),
        1000 * stages.at("write_seconds"), 1000 * stages.at("copy_seconds"), 1000 * work);
    std::printf("   the machine's limit          %7.2f                 %7.2f\n", limit,
                work + size.start.Min("cpu_seconds"));
    if (!size.nsis.runs.empty()) {
      PrintRow("NSIS installer under Wine", size.nsis);
    }
    PrintRow("unzip of a plain ZIP", size.unzip);
    PrintRow("cp -r of the files", size.copy);
    std::printf("   ours / limit                 %7.2f %7.2f\n", size.ours.Min("seconds") / limit,
                size.ours.Median("seconds") / limit);
    if (!size.nsis.runs.empty()) {
      std::printf("   ours / NSIS                  %7.2f %7.2f\n",
                  size.ours.Min("seconds") / size.nsis.Min("seconds"),
                  size.ours.Median("seconds") / size.nsis.Median("seconds"));
    }
    std::printf("   ours / unzip, processor                         %7.2f %7.2f\n",
                size.ours.Min("cpu_seconds") / size.unzip.Min("cpu_seconds"),
                size.ours.Median("cpu_seconds") / size.unzip.Median("cpu_seconds"));
    std::printf("   archive of %.1f MiB\n",
                static_cast<double>(fs::file_size(size.folder / "dist" / "qzrinst.ilb")) / kMiB);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") {
    return RunChild(argc, argv);
  }
  int rounds = 3;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("--rounds=")) {
      rounds = std::atoi(argument.c_str() + 9);
    } else {
      sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
  }
  if (sizes.empty()) {
    sizes = {10, 100, 1024};
  }
  if (rounds < 1 || std::find(sizes.begin(), sizes.end(), 0u) != sizes.end()) {
    std::fprintf(stderr, "usage: %s [--rounds=3] [sizes of back05.avi in MiB: 10 100 1024]\n",
                 argv[0]);
    return 2;
  }
  try {
    return Benchmark(sizes, rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
}
