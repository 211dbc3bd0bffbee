// What the command line and the log add to a message whose text the window keeps as the program
// has always shown it: the path that was looked for and why it failed, in the system's words, or
// the code page that cannot spell a name and the locale that chose it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// Says so when a name on the host path has a character that the run's code page cannot write:
// an ANSI program cannot name that file at all.
std::optional<std::string> UnwritableName(const std::filesystem::path& host);

// Why the install archive was not found beside the program at `archive` (a Windows path).
std::string WhyNoArchive(const std::string& archive);

// Why a folder (a Windows path as the user gave it) is not there after an attempt to make it;
// `error` is the errno of that attempt.
std::string WhyFolderNotMade(const std::string& folder, int error);

}  // namespace engine
