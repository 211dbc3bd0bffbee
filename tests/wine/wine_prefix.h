// Wine as a black box for the tests: programs run in a Wine prefix of the test's own, made from
// one prefix that `wineboot -i` boots once per test program, and what they print comes back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace winetest {

// Why Wine cannot run programs here ("" when it can): one of its commands is not installed.
std::string WineMissing();

struct Output {
  int exitCode = -1;  // -1 when the program could not be started or was stopped
  std::string out;
  std::string err;
};

// Runs a program (no shell) with `environment` ("NAME=value") added to this process's own,
// keeping its standard output and error apart. A program still running after `seconds` is
// killed, and its exit code is -1.
Output RunProgram(const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment = {}, int seconds = 120);

// A Wine prefix on the host. Its wine server stays up while the object lives, so that the
// programs run in it start quickly, and is stopped with it.
class WinePrefix {
 public:
  // A new prefix made by `wineboot -i` in `folder`; nothing and *error on failure.
  static std::unique_ptr<WinePrefix> Boot(const std::filesystem::path& folder, std::string* error);
  // A copy of this prefix in `folder`, with a registry and drive C: of its own.
  std::unique_ptr<WinePrefix> CopyTo(const std::filesystem::path& folder) const;
  ~WinePrefix();
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Runs a command line under Wine in this prefix: argv[0] is a Windows program, by its host
  // path or its Windows path; the other arguments reach it as they are. UTF-8 arguments
  // arrive in the program's code page, as under a UTF-8 locale.
  Output Run(const std::vector<std::string>& argv, int seconds = 120) const;

 private:
  explicit WinePrefix(std::filesystem::path path);
  std::vector<std::string> Environment() const;

  std::filesystem::path path_;
  bool serverStarted_ = false;
};

// The booted prefix that the tests of this program copy, made on first use and removed when
// the program ends; nothing and *error when it cannot be booted.
const WinePrefix* BootedPrefix(std::string* error);

// A test in a prefix of its own, a copy of the booted one that the setup layer also points at.
// Skips when Wine is not installed.
class WinePrefixTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const WinePrefix& wine() const { return *prefix_; }
  // The host path of a Windows path in the prefix.
  std::filesystem::path Host(const std::string& windowsPath) const;
  // A Windows path (through Z:) for a scratch file of this test.
  std::string Scratch(const std::string& name) const;

  testenv::TempDir tmp_;
  std::unique_ptr<WinePrefix> prefix_;
};

// Lines "name=value" (LF or CRLF) as name and value pairs, in their order.
std::vector<std::pair<std::string, std::string>> ParseLines(const std::string& text);

}  // namespace winetest
