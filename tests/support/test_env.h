// Fixtures shared by the suites: a Wine prefix of the test's own in a temporary folder, and
// how the boxes that a test answers print.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/listing.h"
#include "kit/run.h"
#include "kit/temp_folder.h"
#include "platform/msgbox.h"

namespace win {
// Boxes print as their identifier, and with their text, when an expectation fails.
inline void PrintTo(MsgId id, std::ostream* os) {
  *os << IdName(id);
}
inline void PrintTo(const Message& box, std::ostream* os) {
  *os << IdName(box.id) << " \"" << box.text << "\"";
}
}  // namespace win

namespace testenv {

// A temporary folder that is removed with everything in it (write bits restored first).
using TempDir = kit::TempFolder;

// A fresh prefix for one test: the layer points at it for the test's lifetime.
class PrefixTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::filesystem::path prefix() const { return tmp_.path() / "prefix"; }
  // The host path of drive C:'s root.
  std::filesystem::path driveC() const { return prefix() / "drive_c"; }

  TempDir tmp_;
};

// A host path from UTF-8 text, on every system: a narrow path is the ANSI code page's on Windows.
inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Writes a file with the given bytes, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// How a setup.exe that a test started ended: its exit code (-1 when it was killed) and what it
// wrote on its two outputs.
struct SetupResult {
  int code = 0;
  std::string output;
};

// Runs the setup.exe in `folder` with `arguments` as a user without a display would, in the
// prefix and home folders under `work`, with the stand-in of Wine's reg first on the path: the
// faulty setup program's `fault` and its log of operations when given, and `environment`'s
// further NAME=value pairs.
SetupResult RunSetup(const std::filesystem::path& work, const std::filesystem::path& folder,
                     const std::vector<std::string>& arguments, const std::string& fault = "",
                     const std::filesystem::path& log = {},
                     const std::vector<std::string>& environment = {});

// Leaves out of a listing of the prefix and home folders what differs between two runs that do
// the same: the target's dates in a link, the time a file went to the trash, the modification
// times in the install record.
void ForgetRunTimes(kit::Tree& tree);

// Makes a prefix as a setup program makes it before its first job, in a test that runs setup.exe
// (its name given) with the environment that `run` adds: the skeleton, booted as far as the
// stand-in of Wine's reg needs (a registry that the installation writes to). The log through
// which the setup program made it goes again.
void MakeStandInPrefix(const std::filesystem::path& prefix,
                       const std::function<int(const std::vector<std::string>&)>& run);

// Runs a program with arguments (no shell); returns its exit code, output in *output if given.
using kit::Run;

using Ids = std::vector<win::MsgId>;

}  // namespace testenv
