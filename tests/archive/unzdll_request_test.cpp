// UnzDll.dll's requests made directly, as the archive component makes them, on either system:
// where each member lands, under which spelling, what an existing file becomes, and that nothing
// else stays in the base folder. The Windows build runs them with the library's Windows
// primitives, where every name goes through UTF-16.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/unzdll/unzdll_api.h"
#include "archive/unzdll_module.h"
#include "kit/distribution.h"
#include "kit/zip_maker.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // path below the base, in UTF-8: its bytes

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Every file below `base`; a folder shows through its files.
Files ReadFiles(const fs::path& base) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    if (entry.is_regular_file()) {
      files[Utf8(entry.path().lexically_relative(base))] = testenv::ReadFile(entry.path());
    }
  }
  return files;
}

int Extract(const fs::path& archive, const fs::path& base, std::uint32_t flags) {
  const std::string archivePath = Utf8(archive);
  const std::string basePath = Utf8(base);
  UnzExecRequest request{};
  request.archivePath = archivePath.c_str();
  request.baseDir = basePath.c_str();
  request.flags = flags;
  zip::UnzDllModule library(kit::ExtractionLibrary());
  EXPECT_EQ(library.status(), zip::UnzDllModule::Status::Loaded);
  return library.status() == zip::UnzDllModule::Status::Loaded ? library.Exec(request) : 0;
}

struct RequestCase {
  const char* label;
  std::vector<ziptest::Member> members;
  Files before;
  std::uint32_t flags;
  int result;
  Files after;
  friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.label; }
};

const RequestCase kCases[] = {
    {"ANewFile", {{"readme.txt", "new"}}, {}, 0, 1, {{"readme.txt", "new"}}},
    {"AnExistingFileStaysWithoutOverwrite",
     {{"readme.txt", "new"}},
     {{"readme.txt", "old"}},
     0,
     0,
     {{"readme.txt", "old"}}},
    {"AnExistingFileIsReplacedWithOverwrite",
     {{"readme.txt", "new"}},
     {{"readme.txt", "old"}},
     UNZ_OPT_OVERWRITE,
     1,
     {{"readme.txt", "new"}}},
    // On Windows a name that differs only in letter case is the same file, and so is a folder;
    // the file keeps the spelling that it has.
    {"AFileOfAnotherLetterCase",
     {{"README.TXT", "new"}},
     {{"readme.txt", "old"}},
     UNZ_OPT_OVERWRITE,
     1,
     {{"readme.txt", "new"}}},
    {"AFileOfAnotherLetterCaseWithoutOverwrite",
     {{"README.TXT", "new"}},
     {{"readme.txt", "old"}},
     0,
     0,
     {{"readme.txt", "old"}}},
    {"AFolderOfAnotherLetterCase",
     {{"Sub/Hello.txt", "new"}},
     {{"sub/hello.txt", "old"}},
     UNZ_OPT_OVERWRITE | UNZ_OPT_DIRNAMES,
     1,
     {{"sub/hello.txt", "new"}}},
    {"NamesOutsideAscii",
     {{"M\u00fcller/\u041f\u0440\u0438\u0432\u0435\u0442.txt", "hello"}},
     {},
     UNZ_OPT_DIRNAMES,
     1,
     {{"M\u00fcller/\u041f\u0440\u0438\u0432\u0435\u0442.txt", "hello"}}},
    {"ALetterCaseOutsideAscii",
     {{"\u00dcBER.TXT", "new"}},
     {{"\u00fcber.txt", "old"}},
     UNZ_OPT_OVERWRITE,
     1,
     {{"\u00fcber.txt", "new"}}},
    {"NamesThatClimbStayBelowTheBase",
     {{"../evil.txt", "e"}, {"..\\..\\win.txt", "w"}, {"a/../../b.txt", "b"}},
     {},
     UNZ_OPT_DIRNAMES,
     3,
     {{"a/b.txt", "b"}, {"evil.txt", "e"}, {"win.txt", "w"}}},
};

class UnzDllRequest : public ::testing::TestWithParam<RequestCase> {
 protected:
  testenv::TempDir tmp_;
};

TEST_P(UnzDllRequest, LandsAsWindowsWouldHaveItAndLeavesNothingElse) {
  const RequestCase& c = GetParam();
  const fs::path archive = tmp_.path() / "test.zip";
  const fs::path base = tmp_.path() / "base";
  ziptest::MakeZip(archive, c.members);
  fs::create_directories(base);
  for (const auto& [name, bytes] : c.before) {
    testenv::WriteFile(base / FromUtf8(name), bytes);
  }
  EXPECT_EQ(Extract(archive, base, c.flags), c.result);
  EXPECT_EQ(ReadFiles(base), c.after);
  EXPECT_FALSE(fs::exists(tmp_.path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "win.txt"));
}

INSTANTIATE_TEST_SUITE_P(Archive, UnzDllRequest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UnzDllRequestBase, AMissingBaseFolderIsRefusedAndLeftAlone) {
  testenv::TempDir tmp;
  const fs::path archive = tmp.path() / "test.zip";
  ziptest::MakeZip(archive, {{"readme.txt", "text"}});
  EXPECT_EQ(Extract(archive, tmp.path() / "missing", UNZ_OPT_OVERWRITE), UNZ_E_BASEDIR);
  EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

}  // namespace
