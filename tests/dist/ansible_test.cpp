// The playbooks of deploy/ against this machine, as CI runs them: a local connection, two users'
// prefixes and copies of the distribution in a temporary folder. An installation, the same
// release again (nothing changes), a new release over it, a look at what check mode would
// change, and the removal, twice.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "kit/distribution.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

struct Recap {
  int code = -1;
  int changed = -1;
  int failed = -1;
  std::string output;
};

// The play's recap for the one host: "localhost : ok=5 changed=2 unreachable=0 failed=0 ...".
Recap ReadRecap(int code, const std::string& output) {
  Recap recap{code, -1, -1, output};
  std::smatch match;
  if (std::regex_search(
          output, match,
          std::regex(
              R"(localhost\s+:\s+ok=\d+\s+changed=(\d+)\s+unreachable=\d+\s+failed=(\d+))"))) {
    recap.changed = std::stoi(match[1]);
    recap.failed = std::stoi(match[2]);
  }
  return recap;
}

class Ansible : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kit::Run({"ansible-playbook", "--version"}) != 0) {
      GTEST_SKIP() << "Skipped, ansible-playbook is not installed";
    }
  }

  // Two desktop users of the host, each with a prefix and a copy of the distribution of their
  // own: here the same account twice.
  fs::path prefix(int user) const { return tmp_.path() / ("prefix" + std::to_string(user)); }
  fs::path stage(int user) const { return tmp_.path() / ("stage" + std::to_string(user)); }
  fs::path installed(int user) const { return prefix(user) / "drive_c/Apps/Halvenor"; }

  Recap Play(const std::string& playbook, const fs::path& distribution,
             const std::vector<std::string>& options = {}) {
    const std::string user = getpwuid(geteuid())->pw_name;
    std::string users;
    for (int i : {1, 2}) {
      users += std::string(users.empty() ? "" : ", ") + "{\"user\": \"" + user +
               "\", \"wineprefix\": \"" + prefix(i).string() + "\", \"stage\": \"" +
               stage(i).string() + "\"}";
    }
    // The variables as JSON, which keeps the destination's backslashes as they are.
    const std::string variables = "{\"halvenor_hosts\": \"all\", \"halvenor_users\": [" + users +
                                  "], \"halvenor_destination\": \"C:\\\\Apps\\\\Halvenor\", "
                                  "\"halvenor_host_bundles\": \"" +
                                  (tmp_.path() / "host").string() +
                                  "\", \"halvenor_distribution\": \"" + distribution.string() +
                                  "\"}";
    // Ansible's own files, the packed releases, and the menu entries and trash of the
    // installation go to the test's folder; the modules inherit this environment over the local
    // connection.
    std::vector<std::string> argv = {"env",
                                     "-u",
                                     "DISPLAY",
                                     "HOME=" + (tmp_.path() / "home").string(),
                                     "XDG_DATA_HOME=" + (tmp_.path() / "xdg").string(),
                                     "XDG_CONFIG_HOME=" + (tmp_.path() / "config").string(),
                                     "ANSIBLE_NOCOLOR=1",
                                     "ansible-playbook",
                                     "-v",
                                     "-i",
                                     "localhost,",
                                     "-c",
                                     "local",
                                     std::string(QZR_SOURCE_DIR "/deploy/") + playbook,
                                     "-e",
                                     variables};
    argv.insert(argv.end(), options.begin(), options.end());
    std::string output;
    const int code = kit::Run(argv, &output);
    return ReadRecap(code, output);
  }

  std::string Readme(int user) const { return testenv::ReadFile(installed(user) / "readme.txt"); }

  testenv::TempDir tmp_;
};

// A second release of the distribution: the same program with an archive whose readme differs.
fs::path MakeNewRelease(const fs::path& folder) {
  fs::create_directories(folder / "dist");
  fs::copy(QZR_DIST_DIR, folder / "dist", fs::copy_options::recursive);
  kit::CopyProduct(folder / "product", 1);
  testenv::WriteFile(folder / "product" / "readme.txt", "The readme of the second release.\r\n");
  const auto payloads = kit::MakeProductPayloads(folder / "product", folder / "payloads");
  kit::MakeArchive(folder / "product", folder / "dist" / "qzrinst.ilb", payloads);
  return folder / "dist";
}

TEST_F(Ansible, InstallsUpgradesLeavesAnUnchangedReleaseAloneAndRemoves) {
  const fs::path first = QZR_DIST_DIR;
  const Recap install = Play("install.yml", first);
  ASSERT_EQ(install.code, 0) << install.output;
  EXPECT_EQ(install.failed, 0) << install.output;
  EXPECT_GT(install.changed, 0) << install.output;
  for (int user : {1, 2}) {
    EXPECT_TRUE(fs::is_regular_file(installed(user) / "qzr2.ini")) << user;
    EXPECT_TRUE(fs::is_regular_file(installed(user) / "qzr2.exe")) << user;
    EXPECT_EQ(fs::status(stage(user) / "setup.exe").permissions(),
              fs::status(first / "setup.exe").permissions());
    EXPECT_TRUE(fs::is_regular_file(stage(user) / "runtime/lib/libQt6Core.so.6"));
  }
  const std::string firstReadme = Readme(1);
  EXPECT_TRUE(fs::exists(tmp_.path() / "xdg/applications/wine/Programs/Halvenor Player II"));

  // The same release again: nothing changes, and nothing is copied or unpacked.
  const auto unpacked = fs::last_write_time(stage(1) / "setup.exe");
  const Recap again = Play("install.yml", first);
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(again.changed, 0) << again.output;
  EXPECT_EQ(fs::last_write_time(stage(1) / "setup.exe"), unpacked);

  // A new release is installed over the old one; the product's own files go without a trip to
  // the trash.
  const fs::path second = MakeNewRelease(tmp_.path() / "second");
  const Recap upgrade = Play("install.yml", second);
  ASSERT_EQ(upgrade.code, 0) << upgrade.output;
  EXPECT_GT(upgrade.changed, 0) << upgrade.output;
  for (int user : {1, 2}) {
    EXPECT_EQ(Readme(user), "The readme of the second release.\r\n") << user;
  }
  EXPECT_FALSE(fs::exists(tmp_.path() / "xdg/Trash/files"));

  // Check mode says what going back to the first release would change, and changes nothing.
  const Recap preview = Play("install.yml", first, {"--check", "--diff"});
  ASSERT_EQ(preview.code, 0) << preview.output;
  EXPECT_GT(preview.changed, 0) << preview.output;
  EXPECT_NE(preview.output.find("--- before: " + stage(1).string() + "/release"), std::string::npos)
      << preview.output;
  EXPECT_EQ(Readme(1), "The readme of the second release.\r\n");
  EXPECT_NE(firstReadme, Readme(1));

  const Recap remove = Play("remove.yml", second);
  ASSERT_EQ(remove.code, 0) << remove.output;
  EXPECT_GT(remove.changed, 0) << remove.output;
  for (int user : {1, 2}) {
    EXPECT_FALSE(fs::exists(installed(user))) << user;
    EXPECT_FALSE(fs::exists(stage(user))) << user;
  }
  EXPECT_FALSE(fs::exists(tmp_.path() / "host"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "xdg/applications/wine/Programs/Halvenor Player II"));

  const Recap removeAgain = Play("remove.yml", second);
  ASSERT_EQ(removeAgain.code, 0) << removeAgain.output;
  EXPECT_EQ(removeAgain.changed, 0) << removeAgain.output;
}

// A destination whose "\n" a shell or YAML's double quotes turned into a line break is refused
// before anything is installed.
TEST_F(Ansible, RefusesADestinationWithALineBreak) {
  std::string output;
  const int code = kit::Run(
      {"env", "HOME=" + (tmp_.path() / "home").string(), "ANSIBLE_NOCOLOR=1", "ansible-playbook",
       "-i", "localhost,", "-c", "local", std::string(QZR_SOURCE_DIR "/deploy/install.yml"), "-e",
       "{\"halvenor_hosts\": \"all\", \"halvenor_wineprefix\": \"" + prefix(1).string() +
           "\", \"halvenor_stage\": \"" + stage(1).string() +
           "\", \"halvenor_destination\": \"C:\\\\Apps\\new\"}"},
      &output);
  EXPECT_NE(code, 0) << output;
  EXPECT_NE(output.find("without control characters"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(prefix(1)));
}

}  // namespace
