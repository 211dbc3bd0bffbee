// The text pass phrase is a build setting of any 7 printable ASCII characters: a phrase full of
// what shells, CMake and C++ literals treat specially goes through the build rule and the
// product builder into the program unchanged, and its stored texts decipher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "protect/decrypt.h"
#include "protect/stored.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

TEST(TextPassPhrase, AnyPrintablePhraseReachesTheProgram) {
  const std::string phrase = "\\\"'$; ?";
  ASSERT_EQ(phrase.size(), 7u);
  const std::string archivePassword = DecryptText(StoredArchivePassword);

  testenv::TempDir build;
  std::string output;
  ASSERT_EQ(testenv::Run({"cmake", "-S", QZR_SOURCE_DIR "/tests/tools/pass_phrase", "-B",
                          build.path().string(), "-G", "Ninja", "-DQZR_SOURCE_DIR=" QZR_SOURCE_DIR,
                          "-DQZR_MKDIST=" QZR_MKDIST, "-DQZR_PRODUCT_DIR=" QZR_PRODUCT_DIR,
                          "-DQZR_TEXT_PASS_PHRASE=" + phrase},
                         &output),
            0)
      << output;
  ASSERT_EQ(testenv::Run({"cmake", "--build", build.path().string()}, &output), 0) << output;
  ASSERT_EQ(testenv::Run({(build.path() / "print_texts").string()}, &output), 0) << output;
  EXPECT_EQ(output, phrase + "\n" + archivePassword + "\n");
}

}  // namespace
