// setup.exe on the command line, started as an administrator's script starts it: no display,
// a prefix and home folders of the test's own, and the exit code, the terminal and the log as
// its answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/support/distribution.h"
#include "tests/support/test_env.h"

class CommandLine : public testenv::PrefixTest {
 public:
  void SetUp() override {
    PrefixTest::SetUp();
    testenv::MakeDistribution(distribution());
    std::filesystem::copy_file(QZR_SETUP_EXE, distribution() / "setup.exe",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(distribution() / "runtime" / "lib");
    std::filesystem::copy_file(kit::WizardModule(),
                               distribution() / "runtime" / "lib" / kit::WizardModule().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path distribution() const { return driveC() / "dist"; }
  std::filesystem::path scratch() const { return tmp_.path(); }
  using PrefixTest::driveC;
  std::filesystem::path installed() const { return driveC() / "Apps" / "Halvenor"; }
  std::filesystem::path group() const {
    return driveC() / "users" / UserName() / "AppData/Roaming/Microsoft/Windows/Start Menu" /
           "Programs" / "Halvenor Player II";
  }
  static std::string UserName() {
    const char* user = std::getenv("USER");
    return user && *user ? user : "root";
  }

  // `env` with what a run sees: no display, the test's prefix, and home folders of the test's
  // own, where its menus and trash go.
  std::vector<std::string> Environment() const {
    return {"env",
            "-u",
            "DISPLAY",
            "-u",
            "WAYLAND_DISPLAY",
            "WINEPREFIX=" + prefix().string(),
            "HOME=" + (tmp_.path() / "home").string(),
            "XDG_DATA_HOME=" + (tmp_.path() / "xdg").string(),
            "XDG_CONFIG_HOME=" + (tmp_.path() / "config").string()};
  }

  // Runs a setup.exe without a display, in the suites' locale unless another is given; its exit
  // code, with what it wrote in *output.
  int Setup(const std::filesystem::path& program, std::vector<std::string> arguments,
            std::string* output = nullptr, const std::string& locale = {}) {
    std::vector<std::string> argv = Environment();
    if (!locale.empty()) {
      argv.push_back("LC_ALL=" + locale);
    }
    argv.push_back(program.string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string ignored;
    return testenv::Run(argv, output ? output : &ignored);
  }
  int Install(std::vector<std::string> arguments, std::string* output = nullptr,
              const std::string& locale = {}) {
    return Setup(distribution() / "setup.exe", std::move(arguments), output, locale);
  }
  int Uninstall(std::vector<std::string> arguments, std::string* output = nullptr) {
    arguments.insert(arguments.begin(), "/UNINSTALL");
    return Setup(installed() / "setup.exe", std::move(arguments), output);
  }
};
