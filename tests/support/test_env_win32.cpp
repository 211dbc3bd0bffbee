// The suites' files on Windows. A prefix of the test's own (PrefixTest) is the prefix backend's
// alone: the suites that run on Windows do not use it.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace testenv {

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
