#include "engine/folder_tree.h"

#include "platform/files.h"
#include "platform/host_file.h"
#include "platform/paths.h"
#include "platform/search.h"
#include "platform/types.h"

namespace engine {

namespace {

constexpr win::DWORD kEverything = win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN |
                                   win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_DIRECTORY |
                                   win::FILE_ATTRIBUTE_ARCHIVE;

bool IsFolder(const win::TSearchRec& found) {
  return (found.Attr & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDots(const std::string& name) {
  return name == "." || name == "..";
}

}  // namespace

int CopyReplacing(zip::TZipBuilder& zip, const std::string& from, const std::string& to) {
  const auto host = win::ToHost(to);
  const zip::THowToDelete asked = zip.HowToDelete;
  zip.HowToDelete = host && win::DisposalFor(*host) == win::Disposal::Delete
                        ? zip::THowToDelete::htdFinal
                        : zip::THowToDelete::htdAllowUndo;
  const int result = zip.CopyFile(from, to);
  zip.HowToDelete = asked;
  return result;
}

bool CopyFolderTree(zip::TZipBuilder& zip, const std::string& from, const std::string& to) {
  if (!win::DirectoryExists(from) || win::IsSymbolicLink(from)) {
    return true;
  }
  if (!win::DirectoryExists(to) && !win::CreateDirectory(to)) {
    return false;
  }
  win::FileSearch search(from + "\\*.*", kEverything);
  for (win::TSearchRec found; search.Next(found);) {
    if (IsDots(found.Name)) {
      continue;
    }
    const std::string source = from + "\\" + found.Name;
    const std::string target = to + "\\" + found.Name;
    const bool copied = IsFolder(found) ? CopyFolderTree(zip, source, target)
                                        : CopyReplacing(zip, source, target) == 0;
    if (!copied) {
      return false;
    }
  }
  return true;
}

}  // namespace engine
