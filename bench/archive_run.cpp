// The archive component alone, as the installation drives it: the password, the extraction
// folder, overwrite on, one member named, and one extraction through UnzDll.dll with the
// application's events pumped as it goes.
#include <cstdio>

#include "archive/zipbuilder.h"
#include "bench/child_run.h"
#include "bench/measurements.h"
#include "bench/program_run.h"
#include "platform/paths.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace bench {

int MeasureArchiveStage(const fs::path& distribution, const char* member, const fs::path& prefix,
                        const fs::path& work) {
  const ProgramRun program(distribution, prefix);
  fs::create_directories(work);

  zip::TZipBuilder zip;
  zip.SetZipFileName(win::FromHost(distribution / "qzrinst.ilb"));
  zip.Password = DecryptText(StoredArchivePassword);
  zip.ExtrBaseDir = win::FromHost(work) + "\\";
  zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
  zip.FSpecArgs.push_back(member);

  const Stopwatch stopwatch;
  zip.Extract();
  const double seconds = stopwatch.Seconds();
  const double cpuSeconds = stopwatch.CpuSeconds();

  if (zip.ExtractedCount() != 1 || !program.ids().empty()) {
    std::fprintf(stderr, "the archive component did not extract %s\n", member);
    program.PrintBoxes();
    return 1;
  }
  Report("seconds", seconds);
  Report("cpu_seconds", cpuSeconds);
  return 0;
}

}  // namespace bench
