// Hostile and damaged input, and faults, met through the real form: a prefix of the test's
// own, a distribution folder whose archive the test writes member by member, the product's
// payloads made by the product builder, and a record of every file below the test's folder
// so that a run can be shown to have changed nothing outside the places it may write.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "kit/listing.h"
#include "kit/zip_maker.h"
#include "platform/msgbox.h"
#include "tests/support/test_env.h"

namespace hostile {

using Box = win::MessageRecorder::Box;
using Boxes = std::vector<Box>;
using Ids = testenv::Ids;

// A box with a text of its own (the archive component's account, an error's text), as it is
// to be shown.
inline Box Said(win::MsgId id, const std::string& text) {
  return {id, win::KindOf(id), text, {}};
}

// The plain text of a stored ciphertext.
std::string Plain(const char* stored);

// The payload pass phrase the program was built with.
std::string PayloadPassPhrase();

// Every file below a folder (links not followed, folders not recorded): its path relative to
// the folder, mapped to its kind, bytes or link target, permission bits and DOS attributes.
using Files = kit::Tree;
inline Files Snapshot(const std::filesystem::path& root) {
  return kit::FilesOf(kit::ReadTree(root));
}

class HostileTest : public testenv::PrefixTest {
 protected:
  // The product payload of a base name, as the build made it.
  const std::string& Payload(const std::string& base);
  // The ten payload members as the install archive holds them.
  std::vector<ziptest::Member> ProductMembers(ziptest::Cipher cipher = ziptest::Cipher::Aes256);
  // Lays out the distribution folder (setup.exe, UnzDll.dll) with an archive of these members
  // under the archive password, and makes it the running program's folder.
  void MakeDistribution(const std::vector<ziptest::Member>& members);
  // The same, with the archive's bytes as given.
  void MakeDistributionWithArchive(const std::string& archiveBytes);

  // Files of the user that a run must leave alone: some in the destination folder (one hidden,
  // one read-only, one bearing a product name that comes late in the archive), one beside the
  // distribution and one beside the working folder.
  void PlaceUserFiles(const std::filesystem::path& destination);

  // What the test's folder holds now, less the working folder.
  Files Outside() const;

  std::filesystem::path Host(const std::string& path) const;
  std::filesystem::path workingFolder() const;
  // The program group's folder.
  std::filesystem::path group() const;
  std::filesystem::path distribution() const { return driveC() / "dist"; }
  std::filesystem::path installed() const { return driveC() / "Halvenor"; }

  win::ScopedMessageRecorder boxes;

 private:
  std::map<std::string, std::string> payloads_;
};

// The boxes of a late failure after the given first boxes.
Ids LateFailure(Ids first);

// The destination every test installs into unless it says otherwise.
inline constexpr char kDestination[] = "C:\\Halvenor";

}  // namespace hostile
