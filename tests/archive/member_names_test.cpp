// The library's rules for member names: which stored names a request asks for, and where a
// stored name may be written, whatever it holds.
#include <gtest/gtest.h>

#include "archive/unzdll/member_names.h"

namespace {

// One request pattern, one stored name, and whether the pattern selects it.
struct MatchCase {
  const char* pattern;
  const char* stored;
  bool matches;
};

// Matching ignores letter case and anchors at both ends, so readme.cry misses sub/readme.cry. A
// backslash in the pattern meets a slash in the stored name. "?" takes exactly one character, so
// q?r2.* misses qr2.cry.
TEST(ArchiveMemberNames, RequestNamesMatchAsWindowsNamesDo) {
  const MatchCase cases[] = {
      {"readme.cry", "readme.cry", true},
      {"README.CRY", "readme.cry", true},
      {"readme.cry", "readme.cryx", false},
      {"readme.cry", "sub/readme.cry", false},
      {"sub\\readme.cry", "sub/readme.cry", true},
      {"*.cry", "qzr2.cry", true},
      {"*.cry", "qzr2.txt", false},
      {"q?r2.*", "qzr2.cry", true},
      {"q?r2.*", "qr2.cry", false},
      {"*", "", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unzdll::MatchesMemberPattern(c.pattern, c.stored), c.matches)
        << c.pattern << " against " << c.stored;
  }
}

struct TargetCase {
  const char* stored;
  bool keepFolders;
  const char* expected;  // folders and name joined by "/", nullptr when refused
};

// Without keepFolders only the last name survives. With it, "." and ".." folders are dropped
// rather than resolved, so ../a/./../x becomes a/x, and a leading slash goes. A drive, an empty or
// dot name, a colon, a wildcard or a tab is refused.
TEST(ArchiveMemberNames, AMemberIsWrittenUnderItsFileNameOnly) {
  const TargetCase cases[] = {
      {"readme.cry", false, "readme.cry"},
      {"a/b/x", false, "x"},
      {"../x", false, "x"},
      {"..\\..\\x", false, "x"},
      {"/etc/x", false, "x"},
      {"C:\\windows\\x", false, "x"},
      {"a/b/x", true, "a/b/x"},
      {"../a/./../x", true, "a/x"},
      {"/abs/x", true, "abs/x"},
      {"c:/x", true, nullptr},
      {"", false, nullptr},
      {"dir/", false, nullptr},
      {"..", false, nullptr},
      {"a/..", true, nullptr},
      {".", false, nullptr},
      {"a:b", false, nullptr},
      {"x?.txt", false, nullptr},
      {"tab\there", false, nullptr},
  };
  for (const auto& c : cases) {
    auto target = unzdll::TargetForMember(c.stored, c.keepFolders);
    // A null expected result means the stored name must be refused.
    if (!c.expected) {
      EXPECT_FALSE(target) << c.stored;
      continue;
    }
    ASSERT_TRUE(target) << c.stored;
    // The folders are joined with "/" so that both systems compare the same text.
    std::string joined;
    for (const auto& folder : target->folders) {
      joined += folder + "/";
    }
    EXPECT_EQ(joined + target->fileName, c.expected) << c.stored;
  }
}

}  // namespace
