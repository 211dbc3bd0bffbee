// Reading back what the desktop module writes: desktop entries, their Exec lines through
// GLib's launcher, and desktop-file-validate's verdict.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testdesktop {

// A string value's escapes undone.
std::string UnescapeValue(const std::string& value);

// The keys of the [Desktop Entry] group, values unescaped. Empty when the group is missing.
std::map<std::string, std::string> ReadEntry(const std::filesystem::path& file);

// Writes an entry with this Exec value, has `gio launch` start it with "env" standing for a
// recorder, and returns the argument vector that was started.
std::vector<std::string> LaunchWithGio(const std::filesystem::path& work, const std::string& exec);

// desktop-file-validate's output for a file; empty when it found nothing to say, and a
// failure report when it failed.
std::string Validate(const std::filesystem::path& file);

}  // namespace testdesktop
