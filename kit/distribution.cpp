#include "kit/distribution.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>

#include "kit/run.h"
#include "product/product.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

// Bytes that no stage can compress or predict, made quickly: xorshift64* from a random seed.
void WriteRandomFile(const fs::path& path, std::size_t mib) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint64_t state = (static_cast<std::uint64_t>(std::random_device{}()) << 32) | 1u;
  std::vector<std::uint64_t> block(1024 * 1024 / sizeof(std::uint64_t));
  for (std::size_t i = 0; i < mib && out; ++i) {
    for (std::uint64_t& word : block) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      word = state * 0x2545F4914F6CDD1DULL;
    }
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * sizeof block[0]));
  }
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

void CopyInto(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    throw std::runtime_error("cannot copy " + from.string() + " to " + to.string() + ": " +
                             ec.message());
  }
}

void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
  }
}

}  // namespace

fs::path Mkdist() {
  return QZR_MKDIST;
}

fs::path ExtractionLibrary() {
  return QZR_UNZDLL;
}

fs::path WizardModule() {
  return QZR_WIZARD_MODULE;
}

fs::path BuiltProduct() {
  return QZR_PRODUCT_DIR;
}

fs::path BuiltArchive() {
  return fs::path(QZR_FIXTURES_DIR) / product::Archive;
}

fs::path BuiltPayload(const std::string& base) {
  return fs::path(QZR_FIXTURES_DIR) / "payloads" / (base + ".cry");
}

void CopyProduct(const fs::path& to, std::size_t videoMiB, const fs::path& from) {
  MakeFolder(to);
  std::error_code ec;
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) {
      CopyInto(it->path(), to / it->path().filename());
    }
  }
  if (ec) {
    throw std::runtime_error("cannot read " + from.string() + ": " + ec.message());
  }
  WriteRandomFile(to / "back05.avi", videoMiB);
}

void MakeProductPayload(const fs::path& product, const std::string& base, const fs::path& out) {
  RunOrThrow({Mkdist().string(), "payload", "--product", product.string(), "--base", base, "--out",
              out.string()});
}

std::vector<fs::path> MakeProductPayloads(const fs::path& product, const fs::path& folder,
                                          const std::set<std::string>& leaveOut) {
  MakeFolder(folder);
  std::vector<fs::path> payloads;
  for (const auto& described : product::Payloads) {
    const std::string base = described.baseName;
    if (leaveOut.count(base)) {
      continue;
    }
    payloads.push_back(folder / (base + ".cry"));
    MakeProductPayload(product, base, payloads.back());
  }
  return payloads;
}

void MakePayload(const fs::path& product, const PayloadSource& source, const fs::path& out) {
  std::vector<std::string> argv{Mkdist().string(), "payload"};
  if (source.passPhrase) {
    argv.insert(argv.end(), {"--pass-phrase", *source.passPhrase});
  } else {
    argv.insert(argv.end(), {"--product", product.string()});
  }
  argv.insert(argv.end(),
              {"--in", source.in.string(), "--name", source.name, "--out", out.string()});
  if (source.digest) {
    argv.insert(argv.end(), {"--digest", *source.digest});
  }
  if (source.folderCode) {
    argv.insert(argv.end(), {"--folder-code", std::to_string(*source.folderCode)});
  }
  RunOrThrow(argv);
}

void MakeArchive(const fs::path& product, const fs::path& out, const std::vector<fs::path>& files,
                 Encryption encryption) {
  std::vector<std::string> argv{Mkdist().string(), "zip",   "--product",
                                product.string(),  "--out", out.string()};
  if (encryption == Encryption::Traditional) {
    argv.push_back("--traditional");
  }
  for (const fs::path& file : files) {
    argv.push_back(file.string());
  }
  RunOrThrow(argv);
}

void MakeDistribution(const fs::path& folder, const DistributionOptions& options) {
  const fs::path product = options.product.empty() ? BuiltProduct() : options.product;
  MakeFolder(folder);
  const fs::path setup = folder / product::SetupProgram;
  if (options.setupProgram.empty()) {
    std::ofstream stand(setup, std::ios::binary | std::ios::trunc);
    stand << "the setup program";
    stand.close();
    if (!stand) {
      throw std::runtime_error("cannot write " + setup.string());
    }
  } else {
    CopyInto(options.setupProgram, setup);
    // Where the distribution keeps the wizard's module, which the real program loads.
    MakeFolder(folder / product::RuntimeFolder / "lib");
    CopyInto(WizardModule(), folder / product::RuntimeFolder / "lib" / WizardModule().filename());
  }
  CopyInto(ExtractionLibrary(), folder / product::ExtractionLibrary);

  const fs::path archive = folder / product::Archive;
  const bool built = options.product.empty() && options.payloads.empty();
  if (built && options.leaveOut.empty() && options.encryption == Encryption::Aes256) {
    CopyInto(BuiltArchive(), archive);
    return;
  }
  std::vector<fs::path> payloads;
  fs::path scratch;
  if (built) {
    for (const auto& described : product::Payloads) {
      if (!options.leaveOut.count(described.baseName)) {
        payloads.push_back(BuiltPayload(described.baseName));
      }
    }
  } else if (options.payloads.empty()) {
    scratch = folder.parent_path() / (folder.filename().string() + ".payloads");
    payloads = MakeProductPayloads(product, scratch, options.leaveOut);
  } else {
    for (const auto& described : product::Payloads) {
      const std::string base = described.baseName;
      if (!options.leaveOut.count(base)) {
        payloads.push_back(options.payloads / (base + ".cry"));
      }
    }
  }
  MakeArchive(product, archive, payloads, options.encryption);
  if (!scratch.empty()) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
}

}  // namespace kit
