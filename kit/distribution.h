// The product, its payloads, archives and distribution folders, made with the product builder
// (mkdist) as the build and a vendor make them, for the tests and the benchmarks. Every maker
// throws std::runtime_error naming the command or file that failed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {

// What the build made: the product builder, the extraction library and the product's files as
// laid out for the archive (stand-in programs included).
std::filesystem::path Mkdist();
std::filesystem::path ExtractionLibrary();
// The wizard's module, which setup.exe loads from runtime/lib beside itself.
std::filesystem::path WizardModule();
std::filesystem::path BuiltProduct();
// What the build made once from that product for the tests, as it makes the fuzzers' seeds: its
// install archive (WinZip AES-256), and the payload files that the archive holds, as
// <base>.cry. Copy them; never change them in place.
std::filesystem::path BuiltArchive();
std::filesystem::path BuiltPayload(const std::string& base);

// Copies the product's files from `from` into `to`, with a "back05.avi" of `videoMiB` MiB of
// random bytes, which no stage can compress or predict.
void CopyProduct(const std::filesystem::path& to, std::size_t videoMiB,
                 const std::filesystem::path& from = BuiltProduct());

// One payload of the product's manifest.
void MakeProductPayload(const std::filesystem::path& product, const std::string& base,
                        const std::filesystem::path& out);

// The payloads of the manifest, less those left out, as <base>.cry in `folder`; their paths in
// the manifest's order.
std::vector<std::filesystem::path> MakeProductPayloads(const std::filesystem::path& product,
                                                       const std::filesystem::path& folder,
                                                       const std::set<std::string>& leaveOut = {});

// A payload that installs the file `in` as `name`.
struct PayloadSource {
  std::filesystem::path in;
  std::string name;
  std::optional<std::string> digest;      // the file's MD5 unless given
  std::optional<int> folderCode;          // the installation folder unless given
  std::optional<std::string> passPhrase;  // the product's unless given
};
void MakePayload(const std::filesystem::path& product, const PayloadSource& source,
                 const std::filesystem::path& out);

enum class Encryption { Aes256, Traditional };

// An archive of the given files under the product's archive password.
void MakeArchive(const std::filesystem::path& product, const std::filesystem::path& out,
                 const std::vector<std::filesystem::path>& files,
                 Encryption encryption = Encryption::Aes256);

struct DistributionOptions {
  std::filesystem::path product;  // the built product unless given
  // Payloads made before (MakeProductPayloads); the build's for the built product, else made
  // here, if empty.
  std::filesystem::path payloads;
  std::set<std::string> leaveOut;  // payload base names not put into the archive
  Encryption encryption = Encryption::Aes256;
  // Copied as setup.exe, with the wizard's module in runtime/lib; a small file stands in for the
  // program if empty.
  std::filesystem::path setupProgram;
};

// Lays out a distribution folder: setup.exe, the install archive qzrinst.ilb and UnzDll.dll. The
// built product's archive is a copy of the build's, or made from the build's payloads when some
// are left out or it is to be encrypted the traditional way.
void MakeDistribution(const std::filesystem::path& folder, const DistributionOptions& options = {});

}  // namespace kit
