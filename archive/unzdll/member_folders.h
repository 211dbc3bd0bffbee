// Where a member's file goes. The file itself is a win::NewFile made in its folder and
// committed under its name once complete, so that a member that fails leaves neither a
// partial file nor a damaged earlier one, and a link at its name is replaced, never followed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace unzdll {

// The name under which `name` stands in folder as Windows finds it: the name itself when an
// entry of that spelling exists, else an entry that differs from it only in letter case (the
// same file on Windows), else `name` for a new entry.
std::string ExistingSpelling(const std::filesystem::path& folder, const std::string& name);

// Makes sure that every folder of `folders` exists below base as a real folder (not a link to
// somewhere else) and returns the innermost; nothing when one cannot be made. A folder whose
// name differs only in letter case is the folder asked for.
std::optional<std::filesystem::path> MakeFolders(const std::filesystem::path& base,
                                                 const std::vector<std::string>& folders);

}  // namespace unzdll
