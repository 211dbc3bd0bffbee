/*
 * Matches request patterns against stored member names, and splits a stored name into folder parts
 * and a file name that stay below the base folder.
 */
#include "archive/unzdll/member_names.h"

namespace unzdll {

// Makes matching ignore ASCII case and treat both separators alike.
static char Fold(char c) {
  if (c == '\\') {
    return '/';
  }
  if (c >= 'A' && c <= 'Z') {
    return static_cast<char>(c - 'A' + 'a');
  }
  return c;
}

// With "a*c" and "abxc", "a" matches and "*" records pattern 1 and name 1. "c" then fails on "b"
// and on "x", and each failure retries with the star covering one more byte. The last "c" matches.
bool MatchesMemberPattern(std::string_view pattern, std::string_view name) {
  // Greedy matching with one backtrack point: the last "*" seen.
  size_t s = 0, n = 0;
  size_t starPattern = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (s < pattern.size() && pattern[s] == '*') {
      starPattern = s++;
      starName = n;
    } else if (s < pattern.size() && (pattern[s] == '?' || Fold(pattern[s]) == Fold(name[n]))) {
      ++s;
      ++n;
    } else if (starPattern != std::string_view::npos) {
      s = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest.
  while (s < pattern.size() && pattern[s] == '*') {
    ++s;
  }
  return s == pattern.size();
}

static bool IsDotName(std::string_view part) {
  return part.empty() || part == "." || part == "..";
}

static bool IsWindowsFileName(std::string_view part) {
  for (char c : part) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::optional<MemberTarget> TargetForMember(std::string_view storedName, bool keepFolders) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop always adds at least one part, so parts.back() has an element; "dir/" ends in an
  // empty part and is refused.
  for (size_t i = 0; i <= storedName.size(); ++i) {
    if (i == storedName.size() || storedName[i] == '/' || storedName[i] == '\\') {
      parts.emplace_back(storedName.substr(start, i - start));
      start = i + 1;
    }
  }
  MemberTarget target;
  target.fileName = parts.back();
  parts.pop_back();
  if (IsDotName(target.fileName) || !IsWindowsFileName(target.fileName)) {
    return std::nullopt;
  }
  if (keepFolders) {
    for (auto& part : parts) {
      // Dot parts are dropped, not applied, so "a/../b.txt" gives folders {a} and never climbs
      // out.
      if (IsDotName(part)) {
        continue;
      }
      if (!IsWindowsFileName(part)) {
        return std::nullopt;
      }
      target.folders.push_back(std::move(part));
    }
  }
  return target;
}

}  // namespace unzdll
