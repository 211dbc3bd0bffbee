/*
 * Creates the Qt application first, as the member order has it. It then points the platform layer
 * at the prefix and at the distribution's setup.exe as the running module.
 */
#include "bench/program_run.h"

#include <cstdio>

#include "platform/folders.h"
#include "platform/prefix.h"

namespace bench {

ProgramRun::ProgramRun(const std::filesystem::path& distribution,
                       const std::filesystem::path& prefix)
    : app_(argc_, argv_) {
  win::UsePrefix(prefix);
  win::SetModulePath(distribution / "setup.exe");
}

void ProgramRun::PrintBoxes() const {
  for (const auto& box : boxes_.boxes) {
    std::fprintf(stderr, "  box: %s\n", box.text.c_str());
  }
}

}  // namespace bench
