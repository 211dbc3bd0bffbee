#include "desktop/menu.h"

#include <sys/stat.h>

#include <QString>
#include <cstdint>
#include <cstdio>

#include "desktop/entry_text.h"
#include "desktop/icon_painter.h"
#include "desktop/icon_theme.h"
#include "desktop/menu_file.h"
#include "platform/changes.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prefix.h"

extern char** environ;

namespace desktop {

namespace fs = std::filesystem;

namespace {

// Wine's menus: Wine > Programs > the group, each level named by its path of menu names.
constexpr const char* kWineMenu = "wine-wine";
constexpr const char* kProgramsMenu = "wine-Programs";

std::string GroupMenu(const std::string& group) {
  return std::string(kProgramsMenu) + "-" + win::AnsiToUtf8(group);
}

bool IsUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8() ==
         QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsLink(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool Exists(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry's icons share a stem made from its desktop file ID, so that the removal finds
// them by the shortcut's name alone, whatever file the icon came from.
std::string IconStem(const std::string& group, const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : EntryId(group, name)) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  char stem[16];
  std::snprintf(stem, sizeof stem, "%08X_", hash);
  return stem;
}

// A file with no icon of its own shows one of the standard icon names that every theme has,
// saying what kind of file it is.
std::string GenericIcon(const std::string& iconPath) {
  std::string extension = win::ExtractFileName(iconPath);
  const std::size_t dot = extension.rfind('.');
  extension = dot == std::string::npos ? "" : extension.substr(dot);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension == ".txt") {
    return "text-x-generic";
  }
  if (extension == ".hlp" || extension == ".chm") {
    return "help-browser";
  }
  return "application-x-executable";
}

// The icon that the shortcut names, written into the theme; the name to give as Icon.
std::string MakeIcon(const win::XdgFolders& folders, const std::string& group,
                     const MenuEntry& entry) {
  const std::string stem = IconStem(group, entry.name);
  RemoveThemeIcons(IconFolder(folders), stem);
  const auto host = win::ToHost(entry.iconPath);
  if (!host) {
    return GenericIcon(entry.iconPath);
  }
  std::string base = win::AnsiToUtf8(win::ExtractFileName(entry.iconPath));
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) {
    base.resize(dot);
  }
  std::string name = stem + base + "." + std::to_string(entry.iconIndex);
  IconPainter* painter = CurrentIconPainter();
  if (!painter ||
      !WriteThemeIcon(IconFolder(folders), name, painter->ThemeImages(*host, entry.iconIndex))) {
    return GenericIcon(entry.iconPath);
  }
  return name;
}

std::string DirectoryEntry(const std::string& name, const std::string& icon) {
  return "[Desktop Entry]\nType=Directory\nName=" + EscapeValue(name) + "\nIcon=" + icon + "\n";
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string MergedMenu(const std::string& group, const std::string& name) {
  const std::string groupMenu = XmlText(GroupMenu(group));
  // The document type that menu files must carry, byte for byte: desktops tell the format's
  // version by it. The second line is freedesktop.org's fixed address of the menu DTD.
  return "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
         "\"http://www.freedesktop.org/standards/menu-sp"
         "ec/menu-1.0.dtd\">\n"
         "<Menu>\n"
         "  <Name>Applications</Name>\n"
         "  <Menu>\n"
         "    <Name>" +
         std::string(kWineMenu) +
         "</Name>\n"
         "    <Directory>" +
         std::string(kWineMenu) +
         ".directory</Directory>\n"
         "    <Menu>\n"
         "      <Name>" +
         std::string(kProgramsMenu) +
         "</Name>\n"
         "      <Directory>" +
         std::string(kProgramsMenu) +
         ".directory</Directory>\n"
         "      <Menu>\n"
         "        <Name>" +
         groupMenu +
         "</Name>\n"
         "        <Directory>" +
         groupMenu +
         ".directory</Directory>\n"
         "        <Include>\n"
         "          <Filename>" +
         XmlText(EntryId(group, name)) +
         "</Filename>\n"
         "        </Include>\n"
         "      </Menu>\n"
         "    </Menu>\n"
         "  </Menu>\n"
         "</Menu>\n";
}

// Wine's own menus are shared with every other Windows program of the user: they are made
// when missing and otherwise left as the user or Wine has them.
bool WriteSharedDirectory(const fs::path& file, const std::string& name, const std::string& icon) {
  return Exists(file) || WriteMenuFile(file, DirectoryEntry(name, icon));
}

}  // namespace

fs::path EntryFolder(const win::XdgFolders& folders, const std::string& group) {
  return folders.dataHome / "applications" / "wine" / "Programs" / win::AnsiToUtf8(group);
}

fs::path EntryFile(const win::XdgFolders& folders, const std::string& group,
                   const std::string& name) {
  return EntryFolder(folders, group) / (win::AnsiToUtf8(name) + ".desktop");
}

std::string EntryId(const std::string& group, const std::string& name) {
  return GroupMenu(group) + "-" + win::AnsiToUtf8(name) + ".desktop";
}

fs::path MergedMenuFile(const win::XdgFolders& folders, const std::string& group,
                        const std::string& name) {
  return folders.configHome / "menus" / "applications-merged" /
         (GroupMenu(group) + "-" + win::AnsiToUtf8(name) + ".menu");
}

fs::path DirectoryFile(const win::XdgFolders& folders, const std::string& group) {
  return folders.dataHome / "desktop-directories" / (GroupMenu(group) + ".directory");
}

fs::path IconFolder(const win::XdgFolders& folders) {
  return folders.dataHome / "icons" / "hicolor";
}

bool WriteMenuEntry(const win::XdgFolders& folders, const std::string& group,
                    const MenuEntry& entry) {
  const std::string prefix = win::Prefix().string();
  const std::string target = win::GetFullPathName(entry.target);
  if (!IsUtf8(prefix) || target.empty()) {
    return false;
  }
  const fs::path entryFolder = EntryFolder(folders, group);
  std::error_code ec;
  win::MakeFolders(entryFolder);
  if (IsLink(entryFolder) || !fs::is_directory(entryFolder, ec)) {
    return false;
  }

  std::vector<std::string> argv = {"env", "WINEPREFIX=" + prefix, "wine", win::AnsiToUtf8(target)};
  for (std::string& argument : SplitWindowsArguments(entry.arguments)) {
    argv.push_back(win::AnsiToUtf8(argument));
  }
  std::string text =
      "[Desktop Entry]\nType=Application\nName=" + EscapeValue(win::AnsiToUtf8(entry.name)) + "\n";
  // A comment that only repeats the name tells the user nothing, and validators say so.
  if (!entry.description.empty() && entry.description != entry.name) {
    text += "Comment=" + EscapeValue(win::AnsiToUtf8(entry.description)) + "\n";
  }
  text += "Exec=" + ExecValue(argv) + "\n";
  if (const auto folder = win::ToHost(win::GetFullPathName(entry.workingFolder));
      folder && IsUtf8(folder->string())) {
    text += "Path=" + EscapeValue(folder->string()) + "\n";
  }
  text += "Icon=" + EscapeValue(MakeIcon(folders, group, entry)) + "\n";
  if (!WriteMenuFile(EntryFile(folders, group, entry.name), text)) {
    return false;
  }

  const fs::path directories = folders.dataHome / "desktop-directories";
  const fs::path merged = MergedMenuFile(folders, group, entry.name).parent_path();
  win::MakeFolders(directories);
  win::MakeFolders(merged);
  return WriteSharedDirectory(directories / (std::string(kWineMenu) + ".directory"), "Wine",
                              "wine") &&
         WriteSharedDirectory(directories / (std::string(kProgramsMenu) + ".directory"), "Programs",
                              "folder") &&
         WriteMenuFile(DirectoryFile(folders, group),
                       DirectoryEntry(win::AnsiToUtf8(group), "folder")) &&
         WriteMenuFile(MergedMenuFile(folders, group, entry.name), MergedMenu(group, entry.name));
}

void RemoveMenuEntries(const win::XdgFolders& folders, const std::string& group,
                       const std::vector<std::string>& names) {
  const fs::path entryFolder = EntryFolder(folders, group);
  const bool folderIsLink = IsLink(entryFolder);
  for (const std::string& name : names) {
    if (!folderIsLink) {
      win::RemoveEntry(EntryFile(folders, group, name));
    }
    win::RemoveEntry(MergedMenuFile(folders, group, name));
    RemoveThemeIcons(IconFolder(folders), IconStem(group, name));
  }
  // The submenu goes with its last entry; entries the user added keep it.
  if (!folderIsLink && win::RemoveFolder(entryFolder)) {
    win::RemoveEntry(DirectoryFile(folders, group));
  }
}

void UpdateDesktopDatabase(const win::XdgFolders& folders) {
  const fs::path applications = folders.dataHome / "applications";
  std::error_code ec;
  if (!fs::is_directory(applications, ec)) {
    return;
  }
  win::RunAfterSuccess(win::journal::Program::RefreshDesktopMenus);
}

}  // namespace desktop
