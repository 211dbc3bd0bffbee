// File functions with Win32's refusals, and attributes kept in the owner's write bit and in
// user.DOSATTRIB.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// A plain file, a read-only file, an empty folder and a folder with a file in it.
void MakeFixture(const fs::path& root) {
  testenv::WriteFile(root / "a.txt", "a");
  testenv::WriteFile(root / "ro.txt", "r");
  // Taking away the owner's and group's write bits is how the host keeps ro.txt read-only. The
  // "delete a read-only file" case expects DeleteFile to refuse it.
  fs::permissions(root / "ro.txt", fs::perms::owner_write | fs::perms::group_write,
                  fs::perm_options::remove);
  fs::create_directories(root / "empty");
  testenv::WriteFile(root / "full" / "X.txt", "x");
}

// root_ follows whichever prefix is in use. Present then checks the host tree that the layer's
// "C:\" paths land in.
class FilesTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    // PrefixTest's own setup runs before the fixture is written into driveC().
    PrefixTest::SetUp();
    root_ = driveC();
    MakeFixture(root_);
  }

  // Gives the next case a prefix and fixture of its own.
  void StartAfresh(const std::string& name) {
    // Each name gets its own folder under tmp_. Calls such as "case0" and "case1" never share a
    // prefix.
    const fs::path prefix = tmp_.path() / name;
    // After UsePrefix, "C:\" resolves under prefix/drive_c, which is why root_ is moved there
    // before the fixture is made.
    win::UsePrefix(prefix);
    root_ = prefix / "drive_c";
    MakeFixture(root_);
  }

  // An entry of exactly this spelling, also where the file system matches names without
  // regard to case.
  bool Present(const std::string& relative) const {
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is missing still counts as
    // present.
    if (fs::symlink_status(root_ / relative, ec).type() == fs::file_type::not_found) {
      return false;
    }
#ifdef _WIN32
    // On Windows the host matches names without regard to case, so the status call alone would
    // find "EMPTY" for "empty". The loop then walks each component and looks for the exact
    // spelling among the folder's entries.
    fs::path folder = root_;
    for (const fs::path& part : fs::path(relative)) {
      bool found = false;
      // With the error_code overload, an unreadable or missing folder gives an empty walk instead
      // of throwing. The part is then reported as not found.
      for (const auto& entry : fs::directory_iterator(folder, ec)) {
        found = found || entry.path().filename() == part;
      }
      if (!found) {
        return false;
      }
      folder /= part;
    }
#endif
    return true;
  }

  fs::path root_;
};

// present and absent hold host paths relative to root_, written with '/'. For example,
// "full/NewSub" is checked with Present after call has run.
struct FileCase {
  const char* label;
  std::function<bool()> call;
  bool expected;
  std::vector<std::string> present;  // under drive C: afterwards
  std::vector<std::string> absent;
};

TEST_F(FilesTest, KeepsWin32Results) {
  // Several cases hinge on case. An existing folder in another case refuses a new one, and a
  // rename onto another file's other-case name is refused with both files left alone. A rename to
  // another case of the same file succeeds and leaves only the new spelling. Read-only blocks
  // DeleteFile but not MoveFile.
  const FileCase cases[] = {
      {"create one level", [] { return win::CreateDirectory("C:\\new"); }, true, {"new"}, {}},
      {"create keeps the case given",
       [] { return win::CreateDirectory("C:\\full\\NewSub"); },
       true,
       {"full/NewSub"},
       {"full/newsub"}},
      {"create an existing folder",
       [] { return win::CreateDirectory("C:\\EMPTY"); },
       false,
       {"empty"},
       {"EMPTY"}},
      {"create over a file",
       [] { return win::CreateDirectory("C:\\A.TXT"); },
       false,
       {},
       {"A.TXT"}},
      {"create below a missing parent",
       [] { return win::CreateDirectory("C:\\no\\new"); },
       false,
       {},
       {"no"}},
      {"create a drive root", [] { return win::CreateDirectory("C:\\"); }, false, {}, {}},
      {"remove an empty folder",
       [] { return win::RemoveDirectory("C:\\Empty\\"); },
       true,
       {},
       {"empty"}},
      {"remove a folder with files",
       [] { return win::RemoveDirectory("C:\\full"); },
       false,
       {"full/X.txt"},
       {}},
      {"remove a file as a folder",
       [] { return win::RemoveDirectory("C:\\a.txt"); },
       false,
       {"a.txt"},
       {}},
      {"remove a missing folder", [] { return win::RemoveDirectory("C:\\none"); }, false, {}, {}},
      {"remove the current folder",
       [] { return win::SetCurrentDirectory("C:\\empty") && win::RemoveDirectory("C:\\empty"); },
       false,
       {"empty"},
       {}},
      {"delete a file", [] { return win::DeleteFile("c:\\A.TXT"); }, true, {}, {"a.txt"}},
      {"delete a read-only file",
       [] { return win::DeleteFile("C:\\ro.txt"); },
       false,
       {"ro.txt"},
       {}},
      {"delete after clearing read-only",
       [] { return win::SetFileAttributes("C:\\ro.txt", 0) && win::DeleteFile("C:\\ro.txt"); },
       true,
       {},
       {"ro.txt"}},
      {"delete a folder", [] { return win::DeleteFile("C:\\empty"); }, false, {"empty"}, {}},
      {"delete a missing file", [] { return win::DeleteFile("C:\\none.txt"); }, false, {}, {}},
      {"rename",
       [] { return win::MoveFile("C:\\a.txt", "C:\\empty\\B.txt"); },
       true,
       {"empty/B.txt"},
       {"a.txt"}},
      {"rename onto an existing file in another case",
       [] { return win::MoveFile("C:\\a.txt", "C:\\FULL\\x.TXT"); },
       false,
       {"a.txt", "full/X.txt"},
       {"full/x.TXT"}},
      {"rename onto a folder",
       [] { return win::MoveFile("C:\\a.txt", "C:\\empty"); },
       false,
       {"a.txt"},
       {}},
      {"rename to another case of itself",
       [] { return win::MoveFile("C:\\a.txt", "C:\\A.TXT"); },
       true,
       {"A.TXT"},
       {"a.txt"}},
      {"rename a missing file",
       [] { return win::MoveFile("C:\\none", "C:\\b"); },
       false,
       {},
       {"b"}},
      {"rename into a missing folder",
       [] { return win::MoveFile("C:\\a.txt", "C:\\no\\b"); },
       false,
       {"a.txt"},
       {"no"}},
      {"rename a read-only file",
       [] { return win::MoveFile("C:\\ro.txt", "C:\\ro2.txt"); },
       true,
       {"ro2.txt"},
       {"ro.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // &c - cases is the case's index in the table, so the 23 cases get the prefixes case0 to
    // case22.
    StartAfresh("case" + std::to_string(&c - cases));
    // The lambdas run only after StartAfresh, so their "C:\" paths resolve in this case's new
    // prefix.
    EXPECT_EQ(c.call(), c.expected);
    for (const auto& name : c.present) {
      EXPECT_TRUE(Present(name)) << name << " should be there";
    }
    for (const auto& name : c.absent) {
      EXPECT_FALSE(Present(name)) << name << " should not be there";
    }
  }
}

// The ANSI limits of Windows: no folder path of 248 characters or more is created, and no
// file function takes a path of MAX_PATH (260) characters or more, even to a file that is there.
TEST_F(FilesTest, KeepsTheAnsiPathLimits) {
  // Pads the folder with 'n' up to the given total length, which must be at least the folder's
  // size. For example, pathOf("C:\\", 247) is "C:\" followed by 244 n's.
  const auto pathOf = [](const std::string& folder, std::size_t length) {
    return folder + std::string(length - folder.size(), 'n');
  };
  // Drops the three characters of "C:\" and turns '\' into '/'. This gives the path relative to
  // root_ that Present and WriteFile expect.
  const auto onHost = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path.substr(3);
  };
  EXPECT_TRUE(win::CreateDirectory(pathOf("C:\\", 247)));
  EXPECT_FALSE(win::CreateDirectory(pathOf("C:\\", 248)));
  // The refused 248-character path is "C:\" plus 245 n's. Nothing of that name may appear on the
  // host.
  EXPECT_FALSE(Present(std::string(245, 'n')));

  // This folder is "C:\" plus 200 f's plus "\", 204 characters, well under 248. The file names in
  // the cases below extend it.
  const std::string folder = "C:\\" + std::string(200, 'f') + "\\";
  ASSERT_TRUE(win::CreateDirectory(folder));
  const struct {
    std::size_t length;
    bool taken;
  } cases[] = {{259, true}, {260, false}, {300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // For example, a length of 260 is the 204-character folder plus 56 n's.
    const std::string path = pathOf(folder, c.length);
    EXPECT_EQ(win::MoveFile("C:\\a.txt", path), c.taken);
    if (!c.taken) {
      // For refused lengths, the file is made directly on the host. The checks that follow then
      // show the layer refusing a path to a file that is really there.
      testenv::WriteFile(root_ / onHost(path), "there on the host");
    }
    EXPECT_TRUE(win::FileExists(path) == c.taken);
    EXPECT_EQ(win::GetFileAttributes(path) != win::INVALID_FILE_ATTRIBUTES, c.taken);
    // A taken path moves a.txt back home, so the next case can move it again. A refused path
    // leaves the host-written file in place.
    EXPECT_EQ(win::MoveFile(path, "C:\\a.txt"), c.taken);
    EXPECT_EQ(Present(onHost(path)), !c.taken);
  }
}

TEST_F(FilesTest, RenameRefusesAHardLinkOfItselfAsANewName) {
  // Both names share one file. A plain POSIX rename between two links of the same file reports
  // success and changes nothing, but the layer must return false with both names still present.
  fs::create_hard_link(driveC() / "a.txt", driveC() / "b.txt");
  EXPECT_FALSE(win::MoveFile("C:\\a.txt", "C:\\b.txt"));
  EXPECT_TRUE(Present("a.txt"));
  EXPECT_TRUE(Present("b.txt"));
}

TEST_F(FilesTest, TellsFilesFromFolders) {
  // Lookups ignore case, a drive root counts as a folder, and a drive letter with no mapping has
  // nothing on it.
  EXPECT_TRUE(win::FileExists("C:\\A.txt"));
  EXPECT_FALSE(win::FileExists("C:\\empty"));
  EXPECT_FALSE(win::FileExists("C:\\none"));
  EXPECT_TRUE(win::DirectoryExists("c:\\FULL"));
  EXPECT_TRUE(win::DirectoryExists("C:\\"));
  EXPECT_FALSE(win::DirectoryExists("C:\\a.txt"));
  EXPECT_FALSE(win::DirectoryExists("Q:\\"));
}

// The attributes kept in the owner's write bit and in user.DOSATTRIB are the prefix's; Windows'
// own are native_test_win32.cpp's.
#ifndef _WIN32
std::string DosAttrib(const fs::path& path) {
  // Reading at most 63 bytes keeps the buffer zero-terminated. Any getxattr failure, including an
  // absent attribute, reads as "(none)".
  char text[64] = {};
  const ssize_t size = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  return size < 0 ? std::string("(none)") : std::string(text, static_cast<size_t>(size));
}

bool OwnerMayWrite(const fs::path& path) {
  // The owner's write bit is where read-only is kept, so a clear bit means
  // FILE_ATTRIBUTE_READONLY.
  return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// The cases run in order on one file, and each set replaces all earlier bits. Read-only lives only
// in the mode, so it is left out of the stored text: 0x27 stores "0x26" and 0x05 stores "0x4".
// Setting 0 or NORMAL removes the attribute, and the later HIDDEN case shows it being written
// again.
TEST_F(FilesTest, AttributesRoundTripThroughModeAndExtendedAttribute) {
  const struct {
    win::DWORD set;
    win::DWORD expected;
    const char* xattr;
    bool writable;
  } cases[] = {
      {win::FILE_ATTRIBUTE_HIDDEN, win::FILE_ATTRIBUTE_HIDDEN, "0x2", true},
      {win::FILE_ATTRIBUTE_READONLY, win::FILE_ATTRIBUTE_READONLY, "(none)", false},
      {0x27, 0x27, "0x26", false},  // read-only, hidden, system, archive
      {win::FILE_ATTRIBUTE_ARCHIVE, win::FILE_ATTRIBUTE_ARCHIVE, "0x20", true},
      {win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_READONLY, 0x05, "0x4", false},
      {0, win::FILE_ATTRIBUTE_NORMAL, "(none)", true},  // no bit at all reads as NORMAL
      {win::FILE_ATTRIBUTE_HIDDEN, win::FILE_ATTRIBUTE_HIDDEN, "0x2", true},
      {win::FILE_ATTRIBUTE_NORMAL, win::FILE_ATTRIBUTE_NORMAL, "(none)", true},
  };
  const fs::path host = driveC() / "a.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set 0x" << std::hex << c.set);
    ASSERT_TRUE(win::SetFileAttributes("C:\\A.TXT", c.set));
    // The set uses "C:\A.TXT" and the read uses "c:\a.txt"; both reach the same host file.
    EXPECT_EQ(win::GetFileAttributes("c:\\a.txt"), c.expected);
    EXPECT_EQ(DosAttrib(host), c.xattr);
    EXPECT_EQ(OwnerMayWrite(host), c.writable);
  }
}

TEST_F(FilesTest, ReadsTheBitsThatWineOrSambaStored) {
  const fs::path host = driveC() / "a.txt";
  // This is the text form of the hidden and archive bits, stored as four bytes with no terminating
  // zero.
  ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  EXPECT_EQ(win::GetFileAttributes("C:\\a.txt"),
            win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE);
  // Samba's binary form carries nothing we read; the file is then plain.
  const char binary[] = {'\x03', '\x00', '\x04', '\x00'};
  // Four bytes that are not in the text form read back as a plain file.
  ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", binary, sizeof binary, 0), 0);
  EXPECT_EQ(win::GetFileAttributes("C:\\a.txt"), win::FILE_ATTRIBUTE_NORMAL);
}

#endif

TEST_F(FilesTest, FoldersCarryTheFolderAttribute) {
  EXPECT_EQ(win::GetFileAttributes("C:\\empty"), win::FILE_ATTRIBUTE_DIRECTORY);
  // Setting only HIDDEN still leaves the folder reporting FILE_ATTRIBUTE_DIRECTORY beside it.
  ASSERT_TRUE(win::SetFileAttributes("C:\\empty", win::FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(win::GetFileAttributes("C:\\empty"),
            win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_HIDDEN);
  // A read-only mark on a folder must not stop files being made in it.
  ASSERT_TRUE(win::SetFileAttributes("C:\\empty", win::FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(win::CreateDirectory("C:\\empty\\sub"));
}

TEST_F(FilesTest, NothingThereHasNoAttributes) {
  // A missing name and a drive with no mapping both give INVALID_FILE_ATTRIBUTES, and setting
  // attributes on a missing file fails.
  EXPECT_EQ(win::GetFileAttributes("C:\\none"), win::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(win::GetFileAttributes("Q:\\a"), win::INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(win::SetFileAttributes("C:\\none", 0));
}

#ifndef _WIN32
// Older tmpfs has no user extended attributes; hidden and system cannot be kept there, and
// saying so is the only honest answer.
TEST_F(FilesTest, HiddenFailsWhereTheFileSystemCannotKeepIt) {
  // The process id keeps the folder name apart from other runs.
  const fs::path folder = fs::path("/dev/shm") / ("qzr-" + std::to_string(getpid()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    GTEST_SKIP() << "no /dev/shm";
  }
  testenv::WriteFile(folder / "f", "f");
  const bool supported = setxattr((folder / "f").c_str(), "user.probe", "1", 1, 0) == 0;
  // errno is saved at once, because the calls that follow may change it.
  const int probeErrno = errno;
  // If this tmpfs can keep the attribute, the failure under test cannot happen, so the folder is
  // removed and the test skipped.
  if (supported) {
    fs::remove_all(folder, ec);
    GTEST_SKIP() << "this tmpfs keeps user extended attributes";
  }
  // Only ENOTSUP counts as a file system without user extended attributes.
  ASSERT_EQ(probeErrno, ENOTSUP);
  // A "t:" link in dosdevices maps drive T: to the tmpfs folder, the same way "c:" maps C:.
  fs::create_directory_symlink(folder, prefix() / "dosdevices" / "t:");
  // Hidden needs the extended attribute and fails, while read-only needs only the mode bit and
  // succeeds.
  EXPECT_FALSE(win::SetFileAttributes("T:\\f", win::FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(win::SetFileAttributes("T:\\f", win::FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(win::GetFileAttributes("T:\\f"), win::FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(win::SetFileAttributes("T:\\f", 0));
  fs::remove_all(folder, ec);
}

#endif

}  // namespace
