#include "engine/reasons.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/entry_state.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

std::string CodePage() {
  const std::string locale = win::CurrentLocale();
  return "code page " + std::to_string(win::GetACP()) + ", which the locale " +
         (locale.empty() ? std::string("C") : locale) + " chose,";
}

}  // namespace

std::optional<std::string> UnwritableName(const fs::path& host) {
  for (const fs::path& part : host) {
    const std::string name = part.string();
    if (!win::Utf8ToCodePage(name, win::GetACP())) {
      return "the name \"" + name + "\" has characters that " + CodePage() + " cannot write";
    }
  }
  return std::nullopt;
}

std::string WhyNoArchive(const std::string& archive) {
  const fs::path folder = win::ModuleHostPath().parent_path();
  if (const auto unwritable = UnwritableName(folder)) {
    return "the program's folder " + win::Utf8ToAnsi(folder.string()) +
           " cannot be named: " + win::Utf8ToAnsi(*unwritable) +
           "; start the program under the locale that it was installed under";
  }
  return "no file " + archive;
}

std::string WhyFolderNotMade(const std::string& folder, int error) {
  if (folder.empty()) {
    return "no folder was given";
  }
  if (folder.find('?') != std::string::npos) {
    return folder + ": a \"?\" stands for a character that " + CodePage() +
           " cannot write (or was typed, and no Windows name holds one)";
  }
  const std::string full = win::GetFullPathName(folder);
  if (full.empty()) {
    return folder + " names no folder of this machine's drives";
  }
  const auto host = win::ToHost(full);
  if (!host) {
    return full + ": no drive " + full.substr(0, 2) + " in the prefix, or the path is too long";
  }
  if (const auto info = win::LookAt(*host); info && info->kind != win::host::EntryKind::Folder) {
    return full + ": a file of that name is in the way";
  }
  const std::string parent = win::ExtractFileDir(full);
  if (parent != full && !win::DirectoryExists(parent)) {
    return full + ": the folder " + parent + " does not exist";
  }
  return full + ": " + (error != 0 ? std::strerror(error) : "it could not be made");
}

}  // namespace engine
