// A distribution folder made from the product description with the product builder, as the
// build makes dist/: setup.exe, qzrinst.ilb and UnzDll.dll side by side.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace testenv {

struct DistributionOptions {
  std::set<std::string> leaveOut;  // payload base names not put into the archive
  bool traditional = false;        // PKWARE encryption in place of AES-256
};

// Lays out the folder and makes the program's own path point at its setup.exe.
void MakeDistribution(const std::filesystem::path& folder, const DistributionOptions& options = {});

}  // namespace testenv
