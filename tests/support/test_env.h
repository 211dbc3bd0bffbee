// Fixtures shared by the suites: a Wine prefix of the test's own in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/run.h"

namespace testenv {

// A temporary folder that is removed with everything in it (write bits restored first).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fresh prefix for one test: the layer points at it for the test's lifetime.
class PrefixTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::filesystem::path prefix() const { return tmp_.path() / "prefix"; }
  // The host path of drive C:'s root.
  std::filesystem::path driveC() const { return prefix() / "drive_c"; }

  TempDir tmp_;
};

// Writes a file with the given bytes, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Runs a program with arguments (no shell); returns its exit code, output in *output if given.
using kit::Run;

}  // namespace testenv
