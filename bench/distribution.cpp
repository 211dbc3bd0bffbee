/*
 * Makes the benchmark's inputs in two steps run in order: MakeProduct copies the product folder's
 * top-level files, replaces back05.avi with random bytes and has mkdist make one <base>.cry per
 * described payload; MakeDistribution copies setup.exe and UnzDll.dll into a folder and has mkdist
 * zip the product with those .cry files, so it relies on the names MakeProduct used.
 */
#include "bench/distribution.h"
#include "engine/product.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/child_run.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

// Bytes that no stage can compress or predict, made quickly: xorshift64* from a random seed.
void WriteRandomFile(const fs::path& path, std::size_t mib) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The low bit is forced to one so the state is never zero, since xorshift keeps a zero state at
  // zero forever.
  std::uint64_t state = (static_cast<std::uint64_t>(std::random_device{}()) << 32) | 1u;
  // One MiB of 64-bit words per pass, so mib passes give exactly mib MiB; a mib of 0 leaves an
  // empty file.
  std::vector<std::uint64_t> block(1024 * 1024 / sizeof(std::uint64_t));
  for (std::size_t i = 0; i < mib; ++i) {
    for (std::uint64_t& word : block) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      word = state * 0x2545F4914F6CDD1DULL;
    }
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * sizeof block[0]));
  }
  // Stream failure is sticky, so one check after the loop catches any failed write.
  if (!out) {
    throw Failure("cannot write " + path.string());
  }
}

}  // namespace

void MakeProduct(const fs::path& product, const fs::path& payloads, std::size_t mib) {
  fs::create_directories(product);
  fs::create_directories(payloads);
  // Only regular files at the top level are copied; subfolders are skipped.
  for (const auto& entry : fs::directory_iterator(QZR_PRODUCT_DIR)) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), product / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  // Runs after the copy so it overwrites the copied back05.avi.
  WriteRandomFile(product / "back05.avi", mib);
  for (const auto& described : product::Payloads) {
    const char* base = described.baseName;
    RunTimed({QZR_MKDIST, "payload", "--product", product.string(), "--base", base, "--out",
              (payloads / (std::string(base) + ".cry")).string()});
  }
}

void MakeDistribution(const fs::path& product, const fs::path& payloads, const fs::path& folder,
                      bool traditional) {
  fs::create_directories(folder);
  fs::copy_file(QZR_SETUP, folder / "setup.exe", fs::copy_options::overwrite_existing);
  fs::copy_file(QZR_UNZDLL, folder / "UnzDll.dll", fs::copy_options::overwrite_existing);
  std::vector<std::string> zip = {QZR_MKDIST,       "zip",   "--product",
                                  product.string(), "--out", (folder / "qzrinst.ilb").string()};
  if (traditional) {
    zip.push_back("--traditional");
  }
  for (const auto& described : product::Payloads) {
    const char* base = described.baseName;
    zip.push_back((payloads / (std::string(base) + ".cry")).string());
  }
  RunTimed(zip);
}

}  // namespace bench
