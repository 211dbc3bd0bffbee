// The suites' files on Windows. A test's own prefix (PrefixTest) is, on Windows, a drive C: of
// the test's own in its temporary folder (prefix_win32.cpp), so that no test writes to the
// real C:.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/prefix.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace testenv {

void PrefixTest::SetUp() {
  win::UsePrefix(prefix());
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
