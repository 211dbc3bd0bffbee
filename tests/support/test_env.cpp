#include "tests/support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace testenv {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qzr-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests mark files and folders read-only; give the owner write access back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

void PrefixTest::SetUp() {
  win::UsePrefix(prefix());
  // A file that a copy replaces goes to the desktop trash, and an installation adds entries to
  // the desktop's menus: the test's own folders, never the user's.
  setenv("XDG_DATA_HOME", (tmp_.path() / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmp_.path() / "config").c_str(), 1);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testenv
