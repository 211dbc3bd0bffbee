// setup.exe with the layer's fault seam filled from the environment, for the fault walk:
//   QZR_FAULT=<fault>[,<fault>...]   each <where>:<ENOSPC|EIO|kill>: the operation fails with
//                                    that error, or the process ends there. <where> is j<n>,
//                                    u<n> or f<n>, the nth file operation of the job itself, of
//                                    an undo, or of a finish (a recovery undoes or finishes
//                                    too); or <n>, the nth of the run, which fails only if the
//                                    job itself makes it and ends the process whatever the phase.
//                                    <cut> in place of kill cuts the power first
//   QZR_FAULT_MOUNT=<folder>         the ext4 mount point whose power a cut cuts
//   QZR_FAULT_LOG=<file>             one line "<n> <operation> <phase>" for every operation
// Nothing else differs from the program that users run.
#include <signal.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "setup/setup_main.h"
#include "tests/support/power_cut.h"

namespace {

struct Fault {
  int phase = -1;  // any
  long at = 0;
  int error = 0;  // 0: end the process
  bool cut = false;
};

std::vector<Fault> faults;
const char* cutMount = nullptr;
std::FILE* operations = nullptr;
long seen = 0;
std::array<long, 3> seenIn{};

Fault ParseFault(const std::string& text) {
  Fault fault;
  std::size_t at = 0;
  if (!text.empty() && std::strchr("juf", text[0])) {
    fault.phase = text[0] == 'j' ? 0 : text[0] == 'u' ? 1 : 2;
    at = 1;
  }
  fault.at = std::strtol(text.c_str() + at, nullptr, 10);
  const std::string what = text.substr(text.find(':') + 1);
  fault.cut = what == "cut";
  fault.error = what == "kill" || fault.cut ? 0 : what == "EIO" ? EIO : ENOSPC;
  return fault;
}

int Hook(win::FileOp op, win::FilePhase phase) {
  ++seen;
  const int phaseIndex = static_cast<int>(phase);
  const long inPhase = ++seenIn[static_cast<std::size_t>(phaseIndex)];
  if (operations) {
    std::fprintf(operations, "%ld %d %d\n", seen, static_cast<int>(op), phaseIndex);
    std::fflush(operations);
  }
  for (const Fault& fault : faults) {
    const bool here =
        fault.phase < 0 ? seen == fault.at : fault.phase == phaseIndex && inPhase == fault.at;
    if (!here) {
      continue;
    }
    if (fault.cut && !powercut::CutPower(cutMount)) {
      // The operation never reaches the disk, nor does anything that the disk was not yet told
      // to keep. A cut that cannot be made must not pass for one.
      std::fprintf(stderr, "Cannot cut the power of %s: %s\n", cutMount, std::strerror(errno));
      std::_Exit(125);
    }
    if (fault.error == 0) {
      ::raise(SIGKILL);
    }
    return fault.phase < 0 && phase != win::FilePhase::Job ? 0 : fault.error;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* log = std::getenv("QZR_FAULT_LOG")) {
    operations = std::fopen(log, "a");
  }
  if (const char* list = std::getenv("QZR_FAULT")) {
    const std::string text = list;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find(',', start), text.size());
      faults.push_back(ParseFault(text.substr(start, end - start)));
      start = end + 1;
    }
    cutMount = std::getenv("QZR_FAULT_MOUNT");
    for (const Fault& fault : faults) {
      if (fault.cut && !cutMount) {
        std::fprintf(stderr, "QZR_FAULT=%s needs QZR_FAULT_MOUNT\n", list);
        return 125;
      }
    }
  }
  win::SetFaultHook(Hook);
  return SetupMain(argc, argv);
}
