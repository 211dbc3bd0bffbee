#include "tests/archive/archive_fixture.h"

#include <algorithm>

#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace archivetest {

void ArchiveTest::SetUp() {
  PrefixTest::SetUp();
  win::Prefix();
  fs::create_directories(dist());
  fs::create_directories(work());
  fs::copy_file(QZR_UNZDLL, dist() / "UnzDll.dll");
  win::SetModulePath(dist() / "setup.exe");
  zip.ExtrBaseDir = "C:\\work";
  zip.TempDir = "C:\\work";
  zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
}

std::string ArchiveTest::UseArchive(const std::vector<ziptest::Member>& members,
                                    const std::string& password, const std::string& name) {
  ziptest::MakeZip(driveC() / "arc" / name, members, password);
  zip.Password = password;
  zip.SetZipFileName("C:\\arc\\" + name);
  return zip.ZipFileName();
}

int ArchiveTest::ExtractNames(const std::vector<std::string>& names) {
  zip.FSpecArgs = names;
  zip.Extract();
  return zip.ExtractedCount();
}

std::vector<std::string> ArchiveTest::Tree(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    found.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace archivetest
