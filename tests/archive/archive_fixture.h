// A prefix with a distribution folder (a fake program beside a copy of the built UnzDll.dll),
// a working folder C:\work that extractions go to, and a recorder for the component's boxes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archive/zipbuilder.h"
#include "kit/listing.h"
#include "kit/zip_maker.h"
#include "platform/msgbox.h"
#include "tests/support/test_env.h"

namespace archivetest {

using Names = std::vector<std::string>;
inline constexpr char kPassword[] = "S3cret pass";

// Whether the library file is mapped into this process now.
bool IsLoaded(const std::filesystem::path& file);

// Flips one byte in the middle of a stored member's data, so that only its CRC can tell.
void DamageStoredData(const std::filesystem::path& archive, const std::string& data);

class ArchiveTest : public testenv::PrefixTest {
 protected:
  void SetUp() override;

  std::filesystem::path dist() const { return driveC() / "dist"; }
  std::filesystem::path work() const { return driveC() / "work"; }

  // Writes an archive as C:\arc\<name> and names it on the component (which lists it).
  std::string UseArchive(const std::vector<ziptest::Member>& members,
                         const std::string& password = "", const std::string& name = "test.zip");
  // Extracts the given members and returns ExtractedCount.
  int ExtractNames(const std::vector<std::string>& names);

  // Every entry below a folder, as paths relative to it, sorted.
  static std::vector<std::string> Tree(const std::filesystem::path& folder) {
    return kit::Paths(kit::ReadTree(folder));
  }

  zip::TZipBuilder zip;
  win::ScopedMessageRecorder boxes;
};

}  // namespace archivetest
