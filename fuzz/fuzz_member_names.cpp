// The extraction library's name rules and the code page that names pass through. The input
// is a request pattern, a line feed and a stored name. The pattern matcher is held against a
// plain table-driven matcher; a member's target must never hold a component that leaves the
// base folder; a name in the code page comes back unchanged from UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/unzdll/member_names.h"
#include "platform/codepage.h"

namespace {

void Fail(const char* what, std::string_view pattern, std::string_view name) {
  std::fprintf(stderr, "member names: %s: pattern \"%.*s\", name \"%.*s\"\n", what,
               static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(name.size()),
               name.data());
  std::abort();
}

char Fold(char c) {
  if (c == '\\') {
    return '/';
  }
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// matches[j]: the pattern read so far matches the first j characters of the name.
bool MatchesByTable(std::string_view pattern, std::string_view name) {
  std::vector<bool> matches(name.size() + 1, false);
  matches[0] = true;
  for (char p : pattern) {
    std::vector<bool> next(name.size() + 1, false);
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (p == '*') {
        next[j] = matches[j] || (j > 0 && next[j - 1]);
      } else if (j > 0) {
        next[j] = matches[j - 1] && (p == '?' || Fold(p) == Fold(name[j - 1]));
      }
    }
    matches.swap(next);
  }
  return matches[name.size()];
}

bool IsComponentThatStays(std::string_view part) {
  if (part.empty() || part == "." || part == "..") {
    return false;
  }
  for (char c : part) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"|?*/\\").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::string_view LastComponent(std::string_view name) {
  const std::size_t at = name.find_last_of("/\\");
  return at == std::string_view::npos ? name : name.substr(at + 1);
}

void CheckTarget(std::string_view pattern, std::string_view name, bool keepFolders) {
  const auto target = unzdll::TargetForMember(name, keepFolders);
  if (!target) {
    // Refused only for a last component that is no file name, or a folder that is unsafe.
    if (IsComponentThatStays(LastComponent(name)) && !keepFolders) {
      Fail("a plain file name was refused", pattern, name);
    }
    return;
  }
  if (target->fileName != LastComponent(name)) {
    Fail("the target file name is not the last component", pattern, name);
  }
  if (!IsComponentThatStays(target->fileName)) {
    Fail("the target file name could leave the base folder", pattern, name);
  }
  if (!keepFolders && !target->folders.empty()) {
    Fail("folders kept without being asked for", pattern, name);
  }
  for (const std::string& folder : target->folders) {
    if (!IsComponentThatStays(folder)) {
      Fail("a target folder could leave the base folder", pattern, name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view name =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  // The table costs pattern times name steps; long inputs are matched but not compared.
  const bool matched = unzdll::MatchesMemberPattern(pattern, name);
  if (pattern.size() * name.size() <= 64 * 1024 && matched != MatchesByTable(pattern, name)) {
    Fail(matched ? "matched where the table does not" : "missed a match", pattern, name);
  }
  if (!unzdll::MatchesMemberPattern(name, name)) {
    Fail("a name does not match itself", pattern, name);
  }

  CheckTarget(pattern, name, false);
  CheckTarget(pattern, name, true);

  if (win::Utf8ToAnsi(win::AnsiToUtf8(name)) != name) {
    Fail("a code-page name did not come back from UTF-8", pattern, name);
  }
  win::Utf8ToAnsi(name);  // arbitrary bytes as UTF-8: must not read past them
  return 0;
}
