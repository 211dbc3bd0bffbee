/*
 * Makes the kit's distribution folder, then points the program's own path at the setup.exe inside
 * it.
 */
#include "tests/support/distribution.h"

#include "platform/folders.h"

namespace testenv {

void MakeDistribution(const std::filesystem::path& folder,
                      const kit::DistributionOptions& options) {
  kit::MakeDistribution(folder, options);
  win::SetModulePath(folder / "setup.exe");
}

}  // namespace testenv
