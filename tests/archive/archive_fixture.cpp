/*
 * Prepares each archive test's prefix and gives helpers on top of it. SetUp makes the distribution
 * and working folders, copies the extraction library into the first as UnzDll.dll next to the
 * module path it sets, and points the component at C:\work with overwriting on. UseArchive writes
 * an archive and names it to the component, and ExtractNames runs one extraction and returns its
 * count.
 */
#include "tests/archive/archive_fixture.h"

#include "kit/distribution.h"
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
  fs::copy_file(kit::ExtractionLibrary(), dist() / "UnzDll.dll");
  win::SetModulePath(dist() / "setup.exe");
  zip.ExtrBaseDir = "C:\\work";
  zip.TempDir = "C:\\work";
  zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
}

std::string ArchiveTest::UseArchive(const std::vector<ziptest::Member>& members,
                                    const std::string& password, const std::string& name) {
  // The archive is written on the host under driveC(), and the component gets the matching Windows
  // path.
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

bool IsLoaded(const fs::path& file) {
  return testenv::ReadFile("/proc/self/maps").find(file.string()) != std::string::npos;
}

void DamageStoredData(const fs::path& archive, const std::string& data) {
  std::string bytes = testenv::ReadFile(archive);
  const std::size_t at = bytes.find(data);
  ASSERT_NE(at, std::string::npos);
  // XOR with 0x55 changes the byte whatever its value.
  bytes[at + data.size() / 2] ^= 0x55;
  testenv::WriteFile(archive, bytes);
}

}  // namespace archivetest
