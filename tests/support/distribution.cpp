#include "tests/support/distribution.h"
#include "engine/product.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/folders.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace testenv {

void MakeDistribution(const fs::path& folder, const DistributionOptions& options) {
  fs::create_directories(folder);
  WriteFile(folder / "setup.exe", "the setup program");
  fs::copy_file(QZR_UNZDLL, folder / "UnzDll.dll", fs::copy_options::overwrite_existing);

  const fs::path payloads = folder.parent_path() / (folder.filename().string() + ".payloads");
  fs::create_directories(payloads);
  std::vector<std::string> zip = {QZR_MKDIST,      "zip",   "--product",
                                  QZR_PRODUCT_DIR, "--out", (folder / "qzrinst.ilb").string()};
  if (options.traditional) {
    zip.push_back("--traditional");
  }
  for (const auto& described : product::Payloads) {
    const char* base = described.baseName;
    if (options.leaveOut.count(base)) {
      continue;
    }
    const fs::path payload = payloads / (std::string(base) + ".cry");
    std::string output;
    ASSERT_EQ(Run({QZR_MKDIST, "payload", "--product", QZR_PRODUCT_DIR, "--base", base, "--out",
                   payload.string()},
                  &output),
              0)
        << output;
    zip.push_back(payload.string());
  }
  std::string output;
  ASSERT_EQ(Run(zip, &output), 0) << output;
  fs::remove_all(payloads);
  win::SetModulePath(folder / "setup.exe");
}

}  // namespace testenv
