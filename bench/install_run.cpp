// A complete installation through the real form, as a user runs it, timed from the Ready
// page's "Next >>" to the end of the job.
#include <QPushButton>
#include <cstdio>

#include "bench/child_run.h"
#include "bench/measurements.h"
#include "bench/program_run.h"
#include "engine/session.h"
#include "platform/msgbox.h"
#include "wizard/form.h"
#include "wizard/widgets.h"

namespace fs = std::filesystem;

namespace bench {

int MeasureInstallation(const fs::path& distribution, const fs::path& prefix) {
  // Held for the whole measurement; the message boxes it records are checked once the job ends.
  const ProgramRun program(distribution, prefix);

  engine::Session session;
  if (session.Open() != engine::Start::Ready) {
    std::fprintf(stderr, "the program did not start from %s\n", distribution.c_str());
    return 1;
  }
  TForm1 form(session);
  form.FormCreate();
  form.show();
  // Three clicks here and one more after the path is set must leave the wizard on step 5, the
  // Ready page.
  for (int page = 1; page < 4; ++page) {
    form.Button1->click();
  }
  form.DPath->SetText("C:\\Program Files\\Halvenor Player II");
  form.Button1->click();
  if (form.Step != 5) {
    std::fprintf(stderr, "the wizard did not reach the Ready page\n");
    return 1;
  }

  // Started just before the last click and read right after it returns, so only the work done
  // within that click is measured.
  const Stopwatch stopwatch;
  form.Button1->click();
  const double seconds = stopwatch.Seconds();
  const double cpuSeconds = stopwatch.CpuSeconds();

  // Success needs exactly one box, Installed; any other or extra box fails the run.
  if (program.ids() != std::vector<win::MsgId>{win::MsgId::Installed}) {
    std::fprintf(stderr, "the installation did not complete:\n");
    program.PrintBoxes();
    return 1;
  }
  std::error_code ec;
  // The error_code form keeps a missing file from throwing; it is reported as -1, which never
  // matches the expected size.
  const auto installed =
      fs::file_size(prefix / "drive_c" / "Program Files" / "Halvenor Player II" / "back05.avi", ec);
  Report("seconds", seconds);
  Report("cpu_seconds", cpuSeconds);
  Report("peak_kib", static_cast<double>(PeakKiB()));
  Report("back05_bytes", ec ? -1.0 : static_cast<double>(installed));
  return 0;
}

}  // namespace bench
