/*
 * Builds the distribution folders, user files and snapshots that the hostile tests run the real
 * form against. ProductMembers reads each built payload once, through Payload's cache, and wraps
 * it as a ".cry" member. MakeDistribution zips those members under the archive password and lays
 * the archive out beside setup.exe and UnzDll.dll. Outside snapshots everything below the test's
 * folder except the working folder, so a test can compare it before and after a run.
 */
#include "tests/hostile/hostile_fixture.h"

#include <sys/xattr.h>

#include "kit/distribution.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "product/product.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace hostile {

std::string Plain(const char* stored) {
  return DecryptText(stored);
}

std::string PayloadPassPhrase() {
  return Plain(StoredPayloadPassPhrase);
}

Ids LateFailure(Ids first) {
  // The given boxes come first and InstallationFailed always ends the list: {UnpackFailed} becomes
  // {UnpackFailed, InstallationFailed}, and {} gives only {InstallationFailed}.
  first.push_back(win::MsgId::InstallationFailed);
  return first;
}

// Each base name is read from disk once per test object; the returned reference stays valid
// because inserting into a std::map moves no existing node.
const std::string& HostileTest::Payload(const std::string& base) {
  auto found = payloads_.find(base);
  if (found == payloads_.end()) {
    found = payloads_.emplace(base, testenv::ReadFile(kit::BuiltPayload(base))).first;
  }
  return found->second;
}

std::vector<ziptest::Member> HostileTest::ProductMembers(ziptest::Cipher cipher) {
  std::vector<ziptest::Member> members;
  for (const auto& described : product::Payloads) {
    const char* base = described.baseName;
    members.push_back(
        {std::string(base) + ".cry", Payload(base), ziptest::Method::Deflate, cipher});
  }
  return members;
}

void HostileTest::MakeDistribution(const std::vector<ziptest::Member>& members) {
  const fs::path archive = tmp_.path() / "archive.zip";
  // The zip is made as a scratch file, read back as bytes and then removed, so the test's folder
  // keeps only the distribution's copy.
  ziptest::MakeZip(archive, members, Plain(StoredArchivePassword));
  MakeDistributionWithArchive(testenv::ReadFile(archive));
  fs::remove(archive);
}

void HostileTest::MakeDistributionWithArchive(const std::string& archiveBytes) {
  testenv::WriteFile(distribution() / "setup.exe", "the setup program");
  testenv::WriteFile(distribution() / "qzrinst.ilb", archiveBytes);
  fs::copy_file(kit::ExtractionLibrary(), distribution() / "UnzDll.dll",
                fs::copy_options::overwrite_existing);
  win::SetModulePath(distribution() / "setup.exe");
}

void HostileTest::PlaceUserFiles(const fs::path& destination) {
  testenv::WriteFile(destination / "notes.doc", "the user's notes");
  testenv::WriteFile(destination / "back05.avi", "the user's own video");
  testenv::WriteFile(destination / "locked.txt", "kept read-only");
  fs::permissions(destination / "locked.txt",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Hidden, as the Windows layer keeps it; file systems without user attributes skip it.
  setxattr((destination / "notes.doc").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
  testenv::WriteFile(distribution() / "readme.txt", "beside the program");
  // This file sits in the working folder's parent, so emptying the working folder must leave it
  // alone.
  testenv::WriteFile(workingFolder().parent_path() / "draft.txt", "in the user's Temp folder");
}

Files HostileTest::Outside() const {
  Files files = Snapshot(tmp_.path());
  // The trailing slash keeps a sibling such as "qzrinst2/x" while dropping everything inside
  // "qzrinst/".
  const std::string working = fs::relative(workingFolder(), tmp_.path()).string() + "/";
  std::erase_if(files, [&](const auto& entry) { return entry.first.starts_with(working); });
  return files;
}

fs::path HostileTest::Host(const std::string& path) const {
  return *win::ToHost(path);
}

fs::path HostileTest::group() const {
  return Host(*win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS) + "\\" + product::Name);
}

fs::path HostileTest::workingFolder() const {
  return Host(win::GetTempPath() + product::WorkingFolder);
}

}  // namespace hostile
