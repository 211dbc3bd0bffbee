// setup.exe with the layer's fault seam filled from the environment, for the fault walk:
//   QZR_FAULT=<n>:<ENOSPC|EIO|kill|cut>  the nth file operation fails with that error if the
//                                    job itself makes it, or the process ends there, whatever
//                                    the phase (job, undo or finish); "cut" cuts the power first
//   QZR_FAULT_MOUNT=<folder>         the ext4 mount point whose power a cut cuts
//   QZR_FAULT_LOG=<file>             one line "<n> <operation> <phase>" for every operation
// Nothing else differs from the program that users run.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fault_seam.h"
#include "setup/setup_main.h"
#include "tests/support/power_cut.h"

namespace {

long faultAt = 0;
int faultError = 0;
bool killThere = false;
const char* cutMount = nullptr;
std::FILE* operations = nullptr;
long seen = 0;

int Hook(win::FileOp op, win::FilePhase phase) {
  ++seen;
  if (operations) {
    std::fprintf(operations, "%ld %d %d\n", seen, static_cast<int>(op), static_cast<int>(phase));
    std::fflush(operations);
  }
  if (seen != faultAt) {
    return 0;
  }
  if (cutMount) {
    // The operation never reaches the disk, nor does anything that the disk was not yet told
    // to keep. A cut that cannot be made must not pass for one.
    if (!powercut::CutPower(cutMount)) {
      std::fprintf(stderr, "Cannot cut the power of %s: %s\n", cutMount, std::strerror(errno));
      std::_Exit(125);
    }
    ::raise(SIGKILL);
  }
  if (killThere) {
    ::raise(SIGKILL);
  }
  return phase == win::FilePhase::Job ? faultError : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* log = std::getenv("QZR_FAULT_LOG")) {
    operations = std::fopen(log, "a");
  }
  if (const char* fault = std::getenv("QZR_FAULT")) {
    char* rest = nullptr;
    faultAt = std::strtol(fault, &rest, 10);
    if (rest && *rest == ':') {
      const char* what = rest + 1;
      killThere = std::strcmp(what, "kill") == 0;
      if (std::strcmp(what, "cut") == 0) {
        cutMount = std::getenv("QZR_FAULT_MOUNT");
        if (!cutMount) {
          std::fprintf(stderr, "QZR_FAULT=%s needs QZR_FAULT_MOUNT\n", fault);
          return 125;
        }
      }
      faultError = std::strcmp(what, "EIO") == 0 ? EIO : ENOSPC;
    }
  }
  win::SetFaultHook(Hook);
  return SetupMain(argc, argv);
}
