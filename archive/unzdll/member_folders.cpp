#include "archive/unzdll/member_folders.h"

#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include <cerrno>
#include <string_view>

namespace unzdll {

namespace {

// The characters of a UTF-8 name; a byte that starts no whole sequence stands for itself.
std::u32string CodePoints(std::string_view name) {
  std::u32string out;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    char32_t cp = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool whole = length > 1 && i + length <= name.size();
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      whole = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (whole) {
      out += cp;
      i += length;
    } else {
      out += lead;
      ++i;
    }
  }
  return out;
}

// Windows compares file names by the upper case of each character, Unicode's simple mapping.
class NameFolder {
 public:
  NameFolder() : unicode_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}
  ~NameFolder() {
    if (unicode_) {
      freelocale(unicode_);
    }
  }
  NameFolder(const NameFolder&) = delete;
  NameFolder& operator=(const NameFolder&) = delete;

  std::u32string Fold(std::string_view name) const {
    std::u32string folded = CodePoints(name);
    for (char32_t& c : folded) {
      if (unicode_) {
        c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode_));
      } else if (c >= U'a' && c <= U'z') {
        c -= U'a' - U'A';
      }
    }
    return folded;
  }

 private:
  locale_t unicode_;
};

}  // namespace

std::string ExistingSpelling(const std::filesystem::path& folder, const std::string& name) {
  struct stat info;
  if (lstat((folder / name).c_str(), &info) == 0) {
    return name;
  }
  const NameFolder names;
  const std::u32string wanted = names.Fold(name);
  std::optional<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (names.Fold(entry) != wanted) {
      continue;
    }
    // Several spellings can stand side by side on Linux; the program's layer takes the first
    // in order, and so the file written is the one that the program reads.
    if (!found || entry < *found) {
      found = entry;
    }
  }
  return found.value_or(name);
}

std::optional<std::filesystem::path> MakeFolders(const std::filesystem::path& base,
                                                 const std::vector<std::string>& folders) {
  std::filesystem::path current = base;
  for (const auto& folder : folders) {
    current /= ExistingSpelling(current, folder);
    if (mkdir(current.c_str(), 0777) != 0) {
      struct stat st;
      if (errno != EEXIST || lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
      }
    }
  }
  return current;
}

}  // namespace unzdll
