// The desktop's menu entries of the program group: what an installation writes, what the
// removal takes away, and links planted where they go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <map>

#include "desktop/menu.h"
#include "engine/session.h"
#include "kit/listing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/xdg_folders.h"
#include "product/product.h"
#include "tests/desktop/entry_reader.h"
#include "tests/desktop/pe_maker.h"
#include "tests/support/distribution.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;

namespace {

// Every file under a folder, links as links: relative name -> bytes or "-> target".
Snapshot Take(const fs::path& root) {
  // Snapshots are compared whole, so any file under the root that is added, removed or changed
  // shows up as a difference.
  return kit::Contents(kit::ReadTree(root));
}

// The names of the nested menus of a merged menu file, its directory files and its entries.
struct MergedMenu {
  std::vector<std::string> menus, directories, files;
};

// Collects the text of each Name, Directory and Filename element in document order, so nested
// menus come out outermost first; any XML error fails the test.
MergedMenu ReadMergedMenu(const fs::path& file) {
  const std::string text = testenv::ReadFile(file);
  QXmlStreamReader xml(QByteArray::fromStdString(text));
  MergedMenu menu;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) {
      continue;
    }
    const QString element = xml.name().toString();
    if (element == "Name") {
      menu.menus.push_back(xml.readElementText().toStdString());
    } else if (element == "Directory") {
      menu.directories.push_back(xml.readElementText().toStdString());
    } else if (element == "Filename") {
      menu.files.push_back(xml.readElementText().toStdString());
    }
  }
  EXPECT_FALSE(xml.hasError()) << file << ": " << xml.errorString().toStdString();
  return menu;
}

class MenuTest : public testenv::PrefixTest {
 protected:
  // The base set-up runs before the folders are read. The assertion checks that the data folder
  // lies directly in the test's temporary folder, so every entry, icon and menu written lands
  // there.
  void SetUp() override {
    PrefixTest::SetUp();
    folders_ = *win::UserXdgFolders();
    ASSERT_EQ(folders_.dataHome.parent_path(), tmp_.path());
  }

  // The installation and the removal as the engine runs them for either front end.
  void InstallProduct(const std::string& destination) {
    // Builds the distribution under the prefix's drive C and runs a fresh session's installation.
    // The ini file shows that files were copied, and the view's record is cleared for the steps
    // that follow.
    testenv::MakeDistribution(win::Prefix() / "drive_c/dist");
    engine::Session session;
    ASSERT_EQ(session.Open(), engine::Start::Ready);
    ASSERT_EQ(session.InstallFiles(view_, destination, {}), engine::Outcome::Done);
    ASSERT_TRUE(win::FileExists(destination + "\\qzr2.ini"));
    view_.Clear();
  }

  void UninstallProduct(const std::string& destination) {
    // The session is opened as if it were started from the setup.exe in the destination, given as
    // a host path; its removal must leave the ini file gone.
    win::SetModulePath(*win::ToHost(destination + "\\setup.exe"));
    engine::Session session;
    ASSERT_EQ(session.Open(), engine::Start::Ready);
    ASSERT_EQ(session.UninstallFiles(view_), engine::Outcome::Done);
    ASSERT_FALSE(win::FileExists(destination + "\\qzr2.ini"));
  }

  fs::path EntryFile(const char* name) const {
    return desktop::EntryFile(folders_, product::Name, name);
  }

  win::XdgFolders folders_;
  RecordingView view_;
};

struct Installation {
  const char* name;
  const char* prefix;  // the prefix's folder under the test's folder
  const char* destination;
};

// Lets gtest name a parameter by its name in failure messages.
void PrintTo(const Installation& installation, std::ostream* out) {
  *out << installation.name;
}

class InstalledEntries : public MenuTest, public ::testing::WithParamInterface<Installation> {};

TEST_P(InstalledEntries, StartTheShortcutsTargetsThroughWine) {
  // The prefix folder is placed under the temporary folder, so the prefix's own path carries the
  // parameter's characters into WINEPREFIX.
  win::UsePrefix(tmp_.path() / GetParam().prefix);
  const std::string destination = GetParam().destination;
  InstallProduct(destination);
  const fs::path installed = *win::ToHost(win::GetFullPathName(destination));

  for (const product::Shortcut& shortcut : product::Shortcuts) {
    SCOPED_TRACE(shortcut.name);
    const fs::path file = EntryFile(shortcut.name);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(file.parent_path(), folders_.dataHome / "applications/wine/Programs" / product::Name);
    auto keys = testdesktop::ReadEntry(file);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], shortcut.name);
    // The description is the name again, which the entry does not repeat.
    EXPECT_FALSE(keys.contains("Comment"));
    EXPECT_EQ(keys["Path"], installed.string());
    // The target is a Windows ANSI path, so it is converted to UTF-8 before being compared with
    // the arguments the launcher passes.
    const std::string target =
        win::AnsiToUtf8(win::GetFullPathName(destination + "\\" + shortcut.target));
    const std::vector<std::string> argv = {"env", "WINEPREFIX=" + win::Prefix().string(), "wine",
                                           target};
    // GLib reads the Exec line on its own, so the arguments it starts must be exactly env, the
    // prefix setting, wine and the target, with every quote, percent sign and backslash of the
    // parameter intact.
    EXPECT_EQ(testdesktop::LaunchWithGio(tmp_.path() / "gio", keys["Exec"]), argv);
    // A target without icon resources shows the generic icon of its kind; one with them, its
    // own icon in the theme.
    const std::string extension = fs::path(shortcut.target).extension().string();
    // Targets ending in .txt and .hlp map to generic icon names, and any other target maps to the
    // executable icon; any other icon name must exist as a PNG in some size folder of the theme.
    const std::string generic = extension == ".txt"   ? "text-x-generic"
                                : extension == ".hlp" ? "help-browser"
                                                      : "application-x-executable";
    if (keys["Icon"] != generic) {
      bool inTheme = false;
      for (const auto& size : fs::directory_iterator(desktop::IconFolder(folders_))) {
        inTheme |= fs::is_regular_file(size.path() / "apps" / (keys["Icon"] + ".png"));
      }
      EXPECT_TRUE(inTheme) << keys["Icon"];
    }

    // An empty string means the validator found nothing to report.
    EXPECT_EQ(testdesktop::Validate(file), "");
    // The merged menu puts the entry, by its desktop file ID, into Wine > Programs > group.
    const MergedMenu menu =
        ReadMergedMenu(desktop::MergedMenuFile(folders_, product::Name, shortcut.name));
    const std::string group = std::string("wine-Programs-") + product::Name;
    EXPECT_EQ(menu.menus,
              (std::vector<std::string>{"Applications", "wine-wine", "wine-Programs", group}));
    // The desktop file ID is the path under applications with each slash replaced by a dash:
    // wine/Programs/G/Setup.desktop becomes wine-Programs-G-Setup.desktop.
    std::string id = fs::relative(file, folders_.dataHome / "applications").string();
    std::replace(id.begin(), id.end(), '/', '-');
    EXPECT_EQ(menu.files, std::vector<std::string>{id});
    // Each directory file that the merged menu names must exist and be a valid entry of type
    // Directory.
    for (const std::string& directory : menu.directories) {
      const fs::path directoryFile = folders_.dataHome / "desktop-directories" / directory;
      EXPECT_EQ(testdesktop::ReadEntry(directoryFile)["Type"], "Directory");
      EXPECT_EQ(testdesktop::Validate(directoryFile), "");
    }
  }
  EXPECT_EQ(testdesktop::ReadEntry(desktop::DirectoryFile(folders_, product::Name))["Name"],
            product::Name);
  EXPECT_TRUE(fs::exists(folders_.dataHome / "applications/mimeinfo.cache"));
}

// Besides a plain path, the cases are a prefix holding a double quote, percent signs, $HOME,
// backticks, a backslash and a UTF-8 ü, with ü as a single ANSI byte plus an apostrophe, # ; and &
// in the destination; and the field codes %f and %%u in both, with the destination ending in a
// backslash.
INSTANTIATE_TEST_SUITE_P(
    Destinations, InstalledEntries,
    ::testing::Values(
        Installation{"Plain", "prefix", "C:\\Program Files\\Halvenor Player II"},
        // Windows names hold no ", but a Linux folder can: the prefix's path carries it.
        Installation{"ShellCharacters", "a \"50%\" $HOME `x` \\ M\xC3\xBCller",
                     "C:\\Program Files\\H 50% $HOME `x` M\xFCller's #1;&"},
        Installation{"FieldCodes", "%f %%u", "C:\\Program Files\\M\xFCller %f %%u\\"}),
    [](const ::testing::TestParamInfo<Installation>& info) { return info.param.name; });

// A program with icon resources, and the player's own program that shows the icon file
// beside it: their images go into the theme at their sizes.
TEST_F(MenuTest, IconsOfTheTargetGoIntoTheTheme) {
  const testdesktop::IconPicture red16{16, QColor(255, 0, 0), false};
  const testdesktop::IconPicture blue48{48, QColor(0, 0, 255), true};
  const testdesktop::IconPicture odd20{20, QColor(0, 255, 0), true};
  // The first group of prog.exe holds a 16- and a 48-pixel image and its second group a 20-pixel
  // image; the icon file holds the 20-pixel image alone.
  testenv::WriteFile(driveC() / "App/prog.exe",
                     testdesktop::MakeProgram({{{1, red16}, {2, blue48}}, {{3, odd20}}}));
  testenv::WriteFile(driveC() / "App/qzr2i.ico", testdesktop::MakeIconFile({odd20}));
  // Cut at 0x480, broken.exe keeps its headers but only the first 0x80 bytes of its resource tree,
  // which starts at 0x400.
  testenv::WriteFile(driveC() / "App/broken.exe",
                     testdesktop::MakeProgram({{{1, red16}}}).substr(0, 0x480));

  // The 20-pixel image is expected only in the 22-pixel folder, with its centre still green. An
  // empty map means the entry falls back to the generic executable icon.
  const struct {
    const char* name;
    const char* icon;
    int index;
    std::map<int, QRgb> sizes;
  } cases[] = {
      {"Program", "C:\\App\\prog.exe", 0, {{16, qRgb(255, 0, 0)}, {48, qRgb(0, 0, 255)}}},
      {"Second", "C:\\App\\prog.exe", 1, {{22, qRgb(0, 255, 0)}}},
      {"Player", "C:\\App\\qzr2i.ico", 0, {{22, qRgb(0, 255, 0)}}},
      {"Broken", "C:\\App\\broken.exe", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(desktop::WriteMenuEntry(
        folders_, product::Name,
        {c.name, "", "C:\\App\\prog.exe", "", "C:\\App\\", c.icon, c.index}));
    const std::string icon = testdesktop::ReadEntry(EntryFile(c.name))["Icon"];
    if (c.sizes.empty()) {
      EXPECT_EQ(icon, "application-x-executable");
      continue;
    }
    // The theme name must end in the icon's index, for example .1 for the second group of
    // prog.exe.
    EXPECT_TRUE(icon.ends_with("." + std::to_string(c.index))) << icon;
    std::map<int, QRgb> found;
    // Each size folder that holds the icon must be named after the image's width and height, like
    // 48x48. The centre colours by width must then match the case exactly, so no extra size
    // passes.
    for (const auto& size : fs::directory_iterator(desktop::IconFolder(folders_))) {
      const QImage image((size.path() / "apps" / (icon + ".png")).c_str());
      if (!image.isNull()) {
        EXPECT_EQ(size.path().filename(),
                  std::to_string(image.width()) + "x" + std::to_string(image.height()));
        found[image.width()] = image.pixel(image.width() / 2, image.height() / 2);
      }
    }
    EXPECT_EQ(found, c.sizes);
  }

  // The removal takes these icons and leaves every other icon of the theme.
  const fs::path others = desktop::IconFolder(folders_) / "48x48/apps";
  // Another program's icon in the same folder must be the only file left once the entries are
  // removed.
  testenv::WriteFile(others / "firefox.png", "an icon of the user's");
  desktop::RemoveMenuEntries(folders_, product::Name, {"Program", "Second", "Player", "Broken"});
  EXPECT_EQ(Take(desktop::IconFolder(folders_)),
            (Snapshot{{"48x48/apps/firefox.png", "an icon of the user's"}}));
}

TEST_F(MenuTest, RemovalTakesExactlyTheProductsEntries) {
  // Files of the user and of other programs are seeded in both the data and the config folders,
  // then snapshotted for comparison after the removal.
  const fs::path data = folders_.dataHome;
  const fs::path config = folders_.configHome;
  testenv::WriteFile(data / "applications/wine/Programs/Other/App.desktop", "another program's");
  testenv::WriteFile(data / "applications/mine.desktop", "the user's");
  testenv::WriteFile(data / "desktop-directories/wine-wine.directory", "the user's Wine menu");
  testenv::WriteFile(data / "desktop-directories/wine-Programs-Other.directory", "another's");
  testenv::WriteFile(data / "icons/hicolor/32x32/apps/other.png", "another icon");
  testenv::WriteFile(config / "menus/applications-merged/wine-Programs-Other-App.menu", "another");
  testenv::WriteFile(config / "menus/applications.menu", "the user's menu");
  const Snapshot before = Take(folders_.dataHome);
  const Snapshot configBefore = Take(folders_.configHome);

  const std::string destination = "C:\\Program Files\\Halvenor Player II";
  InstallProduct(destination);
  for (const product::Shortcut& shortcut : product::Shortcuts) {
    ASSERT_TRUE(fs::exists(EntryFile(shortcut.name)));
  }
  // The installation keeps an existing wine-wine.directory rather than overwriting it.
  EXPECT_EQ(testenv::ReadFile(data / "desktop-directories/wine-wine.directory"),
            "the user's Wine menu");
  UninstallProduct(destination);

  // What stays beside the user's files: Wine's shared Programs menu, made because it was
  // missing, and the MIME cache of the applications folder.
  Snapshot after = Take(folders_.dataHome);
  // Only these two files may be added. Everything else in the data folder, and the whole config
  // folder with its merged menu files, must match the seeded state.
  after.erase("desktop-directories/wine-Programs.directory");
  after.erase("applications/mimeinfo.cache");
  EXPECT_EQ(after, before);
  EXPECT_EQ(Take(folders_.configHome), configBefore);
  // The product's folder of entries is itself removed once it is empty.
  EXPECT_FALSE(fs::exists(desktop::EntryFolder(folders_, product::Name)));
}

TEST_F(MenuTest, AnEntryTheUserAddedKeepsTheSubmenu) {
  const std::string destination = "C:\\Halvenor";
  InstallProduct(destination);
  // An entry the user added to the group's folder keeps that folder and the group's directory
  // file, so the submenu stays while the product's own entries go.
  const fs::path own = EntryFile("Setup").parent_path() / "My notes.desktop";
  testenv::WriteFile(own, "the user's");
  UninstallProduct(destination);
  EXPECT_EQ(Take(own.parent_path()), (Snapshot{{"My notes.desktop", "the user's"}}));
  EXPECT_TRUE(fs::exists(desktop::DirectoryFile(folders_, product::Name)));
  EXPECT_FALSE(fs::exists(EntryFile("Setup")));
}

// Links planted at the names the installation writes are replaced, never written through.
TEST_F(MenuTest, LinksAtTheEntriesNamesAreReplaced) {
  const fs::path outside = tmp_.path() / "outside";
  testenv::WriteFile(outside / "victim", "not the program's");
  testenv::WriteFile(outside / "shared", "other name's bytes");
  // Four kinds of planted link: a symlink at an entry, a hard link shared with an outside file, a
  // symlink at a merged menu file, and a dangling symlink at the directory file.
  const std::vector<fs::path> planted = {EntryFile("Setup"), EntryFile("Readme"),
                                         desktop::MergedMenuFile(folders_, product::Name, "Help"),
                                         desktop::DirectoryFile(folders_, product::Name)};
  for (const fs::path& name : planted) {
    fs::create_directories(name.parent_path());
  }
  fs::create_symlink(outside / "victim", planted[0]);
  fs::create_hard_link(outside / "shared", planted[1]);
  fs::create_symlink(outside / "victim", planted[2]);
  fs::create_symlink(outside / "missing", planted[3]);
  const Snapshot outsideBefore = Take(outside);

  const std::string destination = "C:\\Halvenor";
  InstallProduct(destination);
  EXPECT_EQ(Take(outside), outsideBefore);
  for (const fs::path& name : planted) {
    // symlink_status does not follow links, so each name must now be a plain file and not a link
    // left in place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
  }
  EXPECT_EQ(testdesktop::ReadEntry(planted[0])["Name"], "Setup");
  // A link count back at 1 shows that the hard link was replaced by a new file rather than written
  // through, which would have changed the bytes of shared.
  EXPECT_EQ(fs::hard_link_count(outside / "shared"), 1u);

  // The removal deletes a link at an entry's name, never what it points at.
  fs::remove(EntryFile("Release notes"));
  // After the installation, one entry is swapped for a symlink. symlink_status makes even a
  // dangling leftover link count as existing, so the check proves the link itself was deleted.
  fs::create_symlink(outside / "victim", EntryFile("Release notes"));
  UninstallProduct(destination);
  EXPECT_EQ(Take(outside), outsideBefore);
  EXPECT_FALSE(fs::exists(fs::symlink_status(EntryFile("Release notes"))));
}

// The group's folder of entries that is a link leads into someone else's folder: it is
// neither filled nor emptied, and the installation goes on as ever.
TEST_F(MenuTest, AMenuFolderThatIsALinkIsNeitherFilledNorEmptied) {
  const fs::path outside = tmp_.path() / "outside";
  testenv::WriteFile(outside / "Setup.desktop", "someone else's");
  testenv::WriteFile(outside / "Readme.desktop", "someone else's too");
  const fs::path folder = desktop::EntryFolder(folders_, product::Name);
  fs::create_directories(folder.parent_path());
  // The group's entry folder is a symlink to a folder that already holds files with the entries'
  // names.
  fs::create_symlink(outside, folder);
  const Snapshot before = Take(outside);

  const std::string destination = "C:\\Halvenor";
  InstallProduct(destination);
  // The Windows shortcut is still made, while no merged menu file is written for an entry that
  // could not be placed in the linked folder.
  EXPECT_TRUE(win::FileExists(win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS).value() +
                              "\\Halvenor Player II\\Setup.LNK"));
  EXPECT_EQ(Take(outside), before);
  EXPECT_FALSE(fs::exists(desktop::MergedMenuFile(folders_, product::Name, "Setup")));

  UninstallProduct(destination);
  EXPECT_EQ(Take(outside), before);
  // The link itself survives the removal too.
  EXPECT_TRUE(fs::is_symlink(folder));
}

TEST(MenuFolders, BaseFoldersFallBackToTheHomeFolder) {
  const struct {
    const char* data;
    const char* config;
    const char* dataHome;
    const char* configHome;
  } cases[] = {
      {nullptr, nullptr, "/home/me/.local/share", "/home/me/.config"},
      {"", "", "/home/me/.local/share", "/home/me/.config"},
      {"relative/data", "cfg", "/home/me/.local/share", "/home/me/.config"},
      {"/x/data", "/y/config", "/x/data", "/y/config"},
  };
  // HOME is fixed so the fallbacks are predictable. An unset, empty or relative XDG variable falls
  // back to .local/share or .config under HOME, following the XDG rule that relative paths are
  // ignored; absolute values are used as they are.
  setenv("HOME", "/home/me", 1);
  for (const auto& c : cases) {
    c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
    c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
    const auto folders = win::UserXdgFolders();
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->dataHome, c.dataHome);
    EXPECT_EQ(folders->configHome, c.configHome);
  }
}

}  // namespace
