// The real program, started as a user starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

TEST(Startup, WithoutArchiveSaysE00OnceAndEndsWithItsExitCode) {
  testenv::TempDir tmp;
  const fs::path program = tmp.path() / "dist" / "setup.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(QZR_SETUP_EXE, program);
  std::string output;
  const int code = testenv::Run({"env", "WINEPREFIX=" + (tmp.path() / "prefix").string(),
                                 "QT_QPA_PLATFORM=offscreen", program.string(), "/VERYSILENT"},
                                &output);
  EXPECT_EQ(code, 3);
  // Qt may add its own diagnostics; the program's box must be there exactly once, with the
  // path that it looked for.
  std::string looked = "Z:" + (tmp.path() / "dist" / "qzrinst.ilb").string();
  std::replace(looked.begin(), looked.end(), '/', '\\');
  const std::string box =
      "information [archive-missing]: INTERNAL ERROR E00 (no file " + looked + ")\n";
  const size_t first = output.find(box);
  ASSERT_NE(first, std::string::npos) << output;
  EXPECT_EQ(output.find(box, first + 1), std::string::npos) << output;
}
