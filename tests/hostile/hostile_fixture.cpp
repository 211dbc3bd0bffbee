#include "tests/hostile/hostile_fixture.h"

#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>

#include "engine/product.h"
#include "platform/folders.h"
#include "platform/paths.h"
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

std::string Envelope(const std::string& plain, const std::string& passPhrase) {
  std::string envelope;
  CryptoPP::StringSource source(
      plain, true,
      new CryptoPP::LegacyEncryptorWithMAC(passPhrase.c_str(), new CryptoPP::StringSink(envelope)));
  return envelope;
}

std::string Container(int folderCode, const std::string& name, const std::string& digest,
                      const std::string& body) {
  std::string container;
  container += static_cast<char>(folderCode);
  container += static_cast<char>(name.size());
  container += name;
  container += static_cast<char>(digest.size());
  container += digest;
  return container + body;
}

std::string Md5Hex(const std::string& bytes) {
  std::string digest;
  CryptoPP::Weak::MD5 md5;
  CryptoPP::StringSource source(
      bytes, true,
      new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest))));
  return digest;
}

Files Snapshot(const fs::path& root) {
  Files files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
      continue;
    }
    std::string state = std::to_string(info.st_mode) + "|";
    char attributes[64] = {};
    if (getxattr(it->path().c_str(), "user.DOSATTRIB", attributes, sizeof attributes - 1) > 0) {
      state += attributes;
    }
    state += "|";
    if (S_ISREG(info.st_mode)) {
      state += testenv::ReadFile(it->path());
    } else if (S_ISLNK(info.st_mode)) {
      state += fs::read_symlink(it->path(), ec).string();
    }
    files[it->path().lexically_relative(root).string()] = state;
  }
  return files;
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Boxes LateFailure(Boxes first) {
  first.push_back({win::MsgKind::Error, Plain(StoredFailureMessage)});
  return first;
}

const std::string& HostileTest::Payload(const std::string& base) {
  auto found = payloads_.find(base);
  if (found == payloads_.end()) {
    const fs::path out = tmp_.path() / "payloads" / (base + ".cry");
    fs::create_directories(out.parent_path());
    std::string output;
    EXPECT_EQ(testenv::Run({QZR_MKDIST, "payload", "--product", QZR_PRODUCT_DIR, "--base", base,
                            "--out", out.string()},
                           &output),
              0)
        << output;
    found = payloads_.emplace(base, testenv::ReadFile(out)).first;
    fs::remove(out);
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
  ziptest::MakeZip(archive, members, Plain(StoredArchivePassword));
  MakeDistributionWithArchive(testenv::ReadFile(archive));
  fs::remove(archive);
}

void HostileTest::MakeDistributionWithArchive(const std::string& archiveBytes) {
  testenv::WriteFile(distribution() / "setup.exe", "the setup program");
  testenv::WriteFile(distribution() / "qzrinst.ilb", archiveBytes);
  fs::copy_file(QZR_UNZDLL, distribution() / "UnzDll.dll", fs::copy_options::overwrite_existing);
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
  testenv::WriteFile(workingFolder().parent_path() / "draft.txt", "in the user's Temp folder");
}

Files HostileTest::Outside() const {
  Files files = Snapshot(tmp_.path());
  const std::string working = fs::relative(workingFolder(), tmp_.path()).string() + "/";
  std::erase_if(files, [&](const auto& entry) { return entry.first.starts_with(working); });
  return files;
}

fs::path HostileTest::Host(const std::string& path) const {
  return *win::ToHost(path);
}

fs::path HostileTest::group() const {
  return Host(*win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS) + "\\Halvenor Player II");
}

fs::path HostileTest::workingFolder() const {
  return Host(win::GetTempPath() + "qzrinst");
}

}  // namespace hostile
