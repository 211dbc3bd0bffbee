// Wildcard search: Windows name matching and the class library's attribute-mask rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/search.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Each case gives a pattern, a name and whether they match; the comparison ignores case, for ASCII
// and for the code page's letters alike.
TEST(WildcardTest, MatchesAsWindowsDoes) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "qzr2.ini", true},
      {"*.*", "readme", true},  // no dot, still matched
      {"*", "readme", true},
      {"qzr*.*", "QZR2.INI", true},
      {"qzr*.*", "qzrinst", true},
      {"qzr*.*", "qzr", true},
      {"qzr*.*", "xqzr.ini", false},
      {"x*.*", "y", false},
      {"*.ini", "qzr2.ini.bak", false},
      {"*.ini", "qzr2.INI", true},
      {"*.", "readme", true},  // a trailing dot asks for names without an extension
      {"*.", "read.me", false},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*b", "xaybzb", true},  // the star has to give back what it took
      {"*a*b", "xaybzc", false},
      {"\xe4*", "\xc4rger", true},  // "ä" against "Ä"
      {"Halvenorqzr*.*", "qzr2.ini", false},
  };
  // A failure prints both strings, since the table gives no case a name of its own.
  for (const auto& c : cases) {
    EXPECT_EQ(win::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

// Each test gets a prefix whose C: holds dir with seven files, one folder and four files that
// carry one attribute each; every file's content is its own name, so qzr2.ini holds 8 bytes.
class SearchTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    const fs::path dir = driveC() / "dir";
    for (const char* name :
         {"qzr2.ini", "QZRINST.ILB", "qzrhid", "qzrsys.dll", "qzrarc.txt", "other.txt", "readme"}) {
      testenv::WriteFile(dir / name, name);
    }
    fs::create_directories(dir / "qzrsub");
    // ASSERTs, since every expected list below depends on these attributes having been set; the
    // paths are the Windows form that the prefix maps onto driveC().
    ASSERT_TRUE(win::SetFileAttributes("C:\\dir\\QZRINST.ILB", win::FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(win::SetFileAttributes("C:\\dir\\qzrhid", win::FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(win::SetFileAttributes("C:\\dir\\qzrsys.dll", win::FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(win::SetFileAttributes("C:\\dir\\qzrarc.txt", win::FILE_ATTRIBUTE_ARCHIVE));
  }

  // Collects names in the order Next returns them; the expected lists are in byte order, upper
  // case before lower, and EXPECT_EQ compares order as well, so the search has to return names in
  // that order.
  static std::vector<std::string> Find(const std::string& pattern, win::DWORD mask) {
    std::vector<std::string> names;
    win::FileSearch search(pattern, mask);
    win::TSearchRec found;
    while (search.Next(found)) {
      names.push_back(found.Name);
    }
    return names;
  }
};

using Names = std::vector<std::string>;

// Hidden, system and folder entries show only when the mask holds their bit; "." and ".." come as
// folders except at a drive root. A pattern that ends in a backslash, one in a missing folder and
// one that treats a file as a folder each find nothing. With 0x23, qzrhid shows but qzrsys.dll and
// qzrsub do not.
TEST_F(SearchTest, SkipsHiddenSystemAndFoldersUnlessTheMaskAsksForThem) {
  const Names plain = {"QZRINST.ILB", "other.txt", "qzr2.ini", "qzrarc.txt", "readme"};
  const struct {
    const char* pattern;
    win::DWORD mask;
    Names expected;
  } cases[] = {
      // The uninstaller's search: read-only, hidden and archive files.
      {"C:\\dir\\qzr*.*", 0x23, {"QZRINST.ILB", "qzr2.ini", "qzrarc.txt", "qzrhid"}},
      // Read-only and archive never exclude.
      {"C:\\dir\\*.*", 0x00, plain},
      {"C:\\dir\\*.*",
       win::FILE_ATTRIBUTE_SYSTEM,
       {"QZRINST.ILB", "other.txt", "qzr2.ini", "qzrarc.txt", "qzrsys.dll", "readme"}},
      {"C:\\dir\\*.*",
       win::FILE_ATTRIBUTE_DIRECTORY,
       {".", "..", "QZRINST.ILB", "other.txt", "qzr2.ini", "qzrarc.txt", "qzrsub", "readme"}},
      {"C:\\dir\\*.*",
       0x3F,
       {".", "..", "QZRINST.ILB", "other.txt", "qzr2.ini", "qzrarc.txt", "qzrhid", "qzrsub",
        "qzrsys.dll", "readme"}},
      {"c:\\DIR\\QZR?.INI", 0x00, {"qzr2.ini"}},
      {"C:\\dir\\*.", 0x00, {"readme"}},
      {"C:\\dir\\*.", win::FILE_ATTRIBUTE_HIDDEN, {"qzrhid", "readme"}},
      {"dir\\qzr2.*", 0x00, {"qzr2.ini"}},  // relative to the current folder, C:\ here
      {"C:\\*.*",
       win::FILE_ATTRIBUTE_DIRECTORY,  // no "." and ".." at a drive root
       {"Program Files", "dir", "users", "windows"}},
      {"C:\\dir\\", 0x3F, {}},
      {"C:\\missing\\*.*", 0x3F, {}},
      {"C:\\dir\\qzr2.ini\\*.*", 0x3F, {}},
  };
  for (const auto& c : cases) {
    // The mask is printed in hex, as the cases write it.
    EXPECT_EQ(Find(c.pattern, c.mask), c.expected) << c.pattern << " mask 0x" << std::hex << c.mask;
  }
}

// The attributes as the prefix stores them. Windows marks a new file for the archive, and Wine
// reports every file so: that bit is not compared there.
win::DWORD Stored(win::DWORD attributes) {
#ifdef _WIN32
  // Clearing the archive bit and then mapping 0 to NORMAL makes a new plain file compare as
  // NORMAL, whether or not the system marked it.
  attributes &= ~win::FILE_ATTRIBUTE_ARCHIVE;
  return attributes == 0 ? win::FILE_ATTRIBUTE_NORMAL : attributes;
#else
  // Elsewhere the attributes are compared exactly as the layer reports them.
  return attributes;
#endif
}

TEST_F(SearchTest, ReportsAttributesAndSize) {
  // A pattern without a wildcard finds the one file and then nothing more; the size 8 is the
  // length of "qzr2.ini", the text written into it.
  win::FileSearch search("C:\\dir\\qzr2.ini", 0);
  win::TSearchRec found;
  ASSERT_TRUE(search.Next(found));
  EXPECT_EQ(found.Name, "qzr2.ini");
  EXPECT_EQ(Stored(found.Attr), win::FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(found.Size, 8u);
  EXPECT_FALSE(search.Next(found));

  // A hidden file is found even by its exact name only because the mask asks for the hidden bit.
  win::FileSearch hidden("C:\\dir\\qzrhid", win::FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(hidden.Next(found));
  EXPECT_EQ(Stored(found.Attr), win::FILE_ATTRIBUTE_HIDDEN);
}

// The uninstaller deletes each file as the search returns it.
TEST_F(SearchTest, DeletingWhileSearchingRemovesEveryFileFound) {
  // Next must go on after the entries it returned have been deleted. Six are the five plain files
  // and qzrhid; attributes go to 0 first so that the read-only QZRINST.ILB can be deleted.
  win::FileSearch search("C:\\dir\\*.*", 0x23);
  win::TSearchRec found;
  int deleted = 0;
  while (search.Next(found)) {
    const std::string path = "C:\\dir\\" + found.Name;
    EXPECT_TRUE(win::SetFileAttributes(path, 0));
    EXPECT_TRUE(win::DeleteFile(path)) << path;
    ++deleted;
  }
  EXPECT_EQ(deleted, 6);
  Names left;
  // Lists the host folder directly, not through a search, so that entries hidden by the mask are
  // counted as well.
  for (const auto& entry : fs::directory_iterator(driveC() / "dir")) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  // What stays is just what the mask left out: the system file and the folder.
  EXPECT_EQ(left, (Names{"qzrsub", "qzrsys.dll"}));
}

TEST_F(SearchTest, FindsNamesOutsideAsciiInTheCodePage) {
  // The file is created under a UTF-8 host name, while the pattern and the expected result are
  // code-page bytes, with a lower-case m against the name's capital M.
  testenv::WriteFile(driveC() / "dir" / testenv::Utf8Path("M\xc3\xbcller.txt"), "m");
  EXPECT_EQ(Find("C:\\dir\\m\xdc*.txt", 0), (Names{"M\xfcller.txt"}));
}

}  // namespace
