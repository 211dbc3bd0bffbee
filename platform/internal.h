// Hooks that the layer's own files share with one another; not for the program's logic.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace win::detail {

// path_folding.cpp: a path's full form, its drive letter and its components.
struct FullPath {
  char drive = 'C';
  std::vector<std::string> parts;
};
std::string JoinPath(const FullPath& path);
// The full form of a path that a file function may take: nothing for what is not a local path,
// for a full form of MAX_PATH characters or more, and for a name with a character that Windows
// refuses in names.
std::optional<FullPath> FoldForFiles(const std::string& path);
// paths.cpp: the current folder goes back to "C:\" when the prefix changes.
void ResetCurrentDirectory();
// folders.cpp: a new prefix forgets the program path that a test set.
void ForgetModulePath();
// files.cpp: the attributes of a host entry, INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD HostAttributes(const std::filesystem::path& host);
// files.cpp: what stands where a writer of the program's own files (profiles, shell links) is to
// put a new file, by the system's rules for read-only folders and files. `info` gets the
// file's state, for a new file that keeps its attributes.
enum class WriteSpot {
  NoFolder,        // its folder is missing, or no folder
  FolderReadOnly,  // its folder takes no new file
  Free,            // nothing stands at the name
  Link,            // a link, which a new file replaces and never writes through
  File,            // a regular file that may be replaced
  FileReadOnly,    // a read-only file
  NotAFile,        // a folder, pipe or device
  Unknown,         // what stands there could not be told
};
WriteSpot ExamineWriteSpot(const std::filesystem::path& host, struct stat& info);
// files.cpp: the size and times (FILETIME ticks) of the file that a shell link leads to, as a
// link file's header records them.
struct LinkTarget {
  std::uint32_t size = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t accessTime = 0;
  std::uint64_t writeTime = 0;
};
std::optional<LinkTarget> LinkTargetFacts(const std::filesystem::path& host);
// codepage.cpp: the code page's upper case, as the file system compares names; a double-byte
// character compares as it stands.
char FoldAnsi(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
// codepage.cpp: one code point, surrogates included, as UTF-8 bytes.
void AppendUtf8(std::string& out, char32_t cp);
// codepage.cpp: the UTF-8 sequence at text[i], advancing i past it. A malformed or overlong
// sequence, and a surrogate unless `surrogates` allows one, gives nothing and consumes one
// byte, so the next character still decodes.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i, bool surrogates);

}  // namespace win::detail
