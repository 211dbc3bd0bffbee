// Windows' wildcard matching of file names, as FindFirstFile applies it to a folder's entries:
// the same on every system. Short 8.3 names play no part, so "?" always stands for exactly one
// character.
#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/search.h"

namespace win {

namespace {

// Whether the characters at pattern[p] and name[n] match, and their lengths in bytes.
bool SameCharacter(std::string_view pattern, std::size_t p, std::size_t& pLength,
                   std::string_view name, std::size_t n, std::size_t& nLength) {
  pLength = CharLength(pattern, p);
  nLength = CharLength(name, n);
  if (pLength == 1 && pattern[p] == '?') {
    return true;
  }
  if (pLength != nLength) {
    return false;
  }
  if (pLength == 2) {
    return pattern.substr(p, 2) == name.substr(n, 2);
  }
  return detail::FoldAnsi(pattern[p]) == detail::FoldAnsi(name[n]);
}

bool MatchFrom(std::string_view pattern, std::string_view name) {
  // Iterative matching with one backtrack point for the latest "*": linear in practice and
  // never recursive, whatever the pattern. "?" stands for one character, of one or two bytes.
  std::size_t p = 0;
  std::size_t n = 0;
  std::optional<std::size_t> starAt;
  std::size_t starName = 0;
  while (n < name.size()) {
    std::size_t pLength = 0;
    std::size_t nLength = 0;
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && SameCharacter(pattern, p, pLength, name, n, nLength)) {
      p += pLength;
      n += nLength;
    } else if (starAt) {
      p = *starAt + 1;
      starName += CharLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
  if (MatchFrom(pattern, name)) {
    return true;
  }
  if (name.find('.') != std::string::npos) {
    return false;
  }
  // A name without a dot has an empty extension: "x*.*" and "x*." match it as "x*" would.
  std::string_view base = pattern;
  if (base.ends_with(".*")) {
    base.remove_suffix(2);
  } else if (base.ends_with('.')) {
    base.remove_suffix(1);
  } else {
    return false;
  }
  return !base.empty() && MatchFrom(base, name);
}

}  // namespace win
