// How the extraction library reads member names: which members a request asks for, and the
// file name a member may be written under. A stored name is untrusted text; nothing it holds
// may lead a file out of the base folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unzdll {

// A request name matches a stored name without regard to ASCII letter case, with "\" and "/"
// alike; "*" matches any run of characters and "?" any one.
bool MatchesMemberPattern(std::string_view pattern, std::string_view storedName);

// Where a member goes below the base folder: folder components, then the file name.
struct MemberTarget {
  std::vector<std::string> folders;
  std::string fileName;
};

// The target for a stored name, or nothing when the member is not a file that may be written:
// a folder entry, or a last component that is empty, "." or "..", or holds a character that a
// Windows file name cannot hold. Without keepFolders only the last component is used; with it
// the folder components are kept, less the empty, "." and ".." ones.
std::optional<MemberTarget> TargetForMember(std::string_view storedName, bool keepFolders);

}  // namespace unzdll
