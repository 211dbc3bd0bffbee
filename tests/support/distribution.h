// A distribution folder made by the kit, as the build makes dist/ (setup.exe, qzrinst.ilb and
// UnzDll.dll side by side), that the program under test then runs from.
#pragma once

#include <filesystem>

#include "kit/distribution.h"

namespace testenv {

// Lays out the folder and makes the program's own path point at its setup.exe.
void MakeDistribution(const std::filesystem::path& folder,
                      const kit::DistributionOptions& options = {});

}  // namespace testenv
