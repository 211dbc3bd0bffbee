// What the journal of a job asks of Windows itself: the registry through its API (a key saved
// whole into a registry file and put back from one, a file that is not ours or is damaged
// refused before the key changes), the Recycle Bin for what a job set aside, and the console's
// events as stop signals. The registry's cases work in a key of their own under
// HKEY_CURRENT_USER, and Wine's own `reg` is the peer that reads and writes the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/run.h"
#include "kit/temp_folder.h"
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/registry_file.h"
#include "platform/stop_signals.h"
#include "platform/stop_signals_win32.h"
#include "platform/trash.h"
#include "platform/wine_registry.h"
#include "tests/platform/native_system_win32.h"
#include "tests/platform/registry_print.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using win::regfile::Key;
using win::regfile::Value;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes) {
    out += static_cast<char>(b);
  }
  return out;
}

// Lines of a registry file after its byte-order mark.
std::string Lines(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A path as kit::Run passes arguments: UTF-8.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A key's values and subkeys in an order of their own: the registry lists subkeys by name, and
// values in an order that is its own.
std::vector<Key> Sorted(std::vector<Key> keys) {
  for (Key& key : keys) {
    std::sort(key.values.begin(), key.values.end(),
              [](const Value& a, const Value& b) { return a.name < b.name; });
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.path < b.path; });
  return keys;
}

// The keys as the registry gives them back. Wine 8 ends a text (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) that lacks its final NUL with one as it sets it; Windows keeps the bytes that it
// was given, the reason why a program that reads a text from the registry must not count on the
// NUL.
std::vector<Key> AsKept(std::vector<Key> keys) {
  if (!nativetest::UnderWine()) {
    return keys;
  }
  using namespace win::regfile;
  for (Key& key : keys) {
    for (Value& value : key.values) {
      const bool text = value.type == kText || value.type == kExpandText || value.type == kTextList;
      if (text && value.data.size() >= 2 && value.data.size() % 2 == 0 &&
          value.data.substr(value.data.size() - 2) != std::string(2, '\0')) {
        value.data += std::string(2, '\0');
      }
    }
  }
  return keys;
}

class NativeRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = "HKEY_CURRENT_USER\\Software\\Halvenor Test " + std::to_string(nativetest::ProcessId());
    std::string why;
    win::DeleteRegistryKey(key_, why);
  }
  void TearDown() override {
    std::string why;
    win::DeleteRegistryKey(key_, why);
  }

  std::u16string Wide(const std::string& under = "") const {
    return win::AnsiToWide(under.empty() ? key_ : key_ + "\\" + under);
  }

  // The key as it stands, read back through a file that ExportRegistryKey writes.
  std::optional<std::vector<Key>> Exported() {
    std::string why;
    const fs::path file = tmp_.path() / "exported.reg";
    const win::KeyExport result = win::ExportRegistryKey(key_, file, why);
    if (result == win::KeyExport::Missing) {
      return std::vector<Key>{};
    }
    EXPECT_EQ(result, win::KeyExport::Saved) << why;
    const auto keys = win::regfile::Read(testenv::ReadFile(file), why);
    EXPECT_TRUE(keys.has_value()) << why;
    return keys;
  }

  bool Import(const std::string& bytes, std::string& why) {
    const fs::path file = tmp_.path() / "import.reg";
    testenv::WriteFile(file, bytes);
    return win::ImportRegistryFile(file, why);
  }

  // Every kind of value, in the key and in a subkey.
  std::vector<Key> EveryKindOfValue() const {
    std::string binary;
    for (int i = 0; i < 200; ++i) {
      binary += static_cast<char>(i * 13);
    }
    using namespace win::regfile;
    return {
        Key{Wide(),
            {
                {u"Text", kText, TextData(u"C:\\Program Files\\Halvenor \"II\"")},
                {u"", kText, TextData(u"the default")},
                {u"Wide", kText, TextData(u"M\u00fcller \u0422\u0435\u0441\u0442")},
                {u"Lines", kText, TextData(u"one\r\ntwo")},
                {u"Unended", kText, Bytes({'a', 0})},
                {u"Path", kExpandText, TextData(u"%SystemRoot%\\system32")},
                {u"List", kTextList, TextData(std::u16string(u"one\0two\0", 8))},
                {u"Number", kNumber, NumberData(0xDEADBEEF)},
                {u"Large", kLargeNumber, Bytes({1, 2, 3, 4, 5, 6, 7, 0x80})},
                {u"Bytes", kBinary, binary},
                {u"No bytes", kBinary, ""},
                {u"Nothing", kNone, Bytes({7})},
                {u"Own type", 0x12345, Bytes({9, 8})},
            }},
        Key{Wide("Sub"), {{u"Inner", kNumber, NumberData(1)}}},
        Key{Wide("Sub\\Deeper"), {}},
    };
  }

  kit::TempFolder tmp_;
  std::string key_;
};

TEST_F(NativeRegistry, IsThereWithoutWineOrAPrefix) {
  EXPECT_EQ(win::WineRegistryMissing(), "");
  std::string what;
  EXPECT_EQ(win::BootPrefix(what), win::Boot::NotNeeded);
}

TEST_F(NativeRegistry, EveryKindOfValueComesBackThroughTheRegistry) {
  const std::vector<Key> keys = EveryKindOfValue();
  std::string why;
  ASSERT_TRUE(Import(win::regfile::Write(keys), why)) << why;
  const auto exported = Exported();
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(Sorted(*exported), Sorted(AsKept(keys)));
  // Put back from its own file after a deletion, as an undo does.
  const fs::path saved = tmp_.path() / "saved.reg";
  ASSERT_EQ(win::ExportRegistryKey(key_, saved, why), win::KeyExport::Saved) << why;
  ASSERT_TRUE(win::DeleteRegistryKey(key_, why)) << why;
  EXPECT_EQ(Exported()->size(), 0u);
  ASSERT_TRUE(win::ImportRegistryFile(saved, why)) << why;
  EXPECT_EQ(Sorted(*Exported()), Sorted(AsKept(keys)));
}

TEST_F(NativeRegistry, TheValuesThatSetupSetsAreTheOnesImported) {
  std::string why;
  ASSERT_TRUE(Import(win::RegistryFile(key_, {{"DisplayName", "Halvenor Player II"},
                                              {"InstallLocation", "C:\\Program Files\\H\xe4lvenor"},
                                              {"NoModify", "", 1, true}}),
                     why))
      << why;
  using namespace win::regfile;
  EXPECT_EQ(Sorted(*Exported()),
            Sorted({Key{Wide(),
                        {{u"DisplayName", kText, TextData(u"Halvenor Player II")},
                         {u"InstallLocation", kText,
                          TextData(win::AnsiToWide("C:\\Program Files\\H\xe4lvenor"))},
                         {u"NoModify", kNumber, NumberData(1)}}}}));
  // A file that sets values leaves the key's others as they are.
  ASSERT_TRUE(Import(win::RegistryFile(key_, {{"DisplayVersion", "2.0"}}), why)) << why;
  EXPECT_EQ(Exported()->front().values.size(), 4u);
}

// Wine's own `reg` reads the files that the layer writes, and the layer reads those that `reg`
// writes: the format is the registry editor's and not a dialect of our own.
TEST_F(NativeRegistry, WinesRegReadsAndWritesTheSameFiles) {
  const std::vector<Key> keys = EveryKindOfValue();
  const fs::path ours = tmp_.path() / "ours.reg";
  testenv::WriteFile(ours, win::regfile::Write(keys));
  std::string output;
  ASSERT_EQ(kit::Run({"reg", "import", Utf8(ours)}, &output), 0) << output;
  EXPECT_EQ(Sorted(*Exported()), Sorted(AsKept(keys)));
  const fs::path theirs = tmp_.path() / "theirs.reg";
  ASSERT_EQ(kit::Run({"reg", "export", key_, Utf8(theirs), "/y"}, &output), 0) << output;
  std::string why;
  const auto read = win::regfile::Read(testenv::ReadFile(theirs), why);
  ASSERT_TRUE(read.has_value()) << why;
  EXPECT_EQ(Sorted(*read), Sorted(AsKept(keys)));
  ASSERT_TRUE(win::DeleteRegistryKey(key_, why)) << why;
  ASSERT_TRUE(win::ImportRegistryFile(theirs, why)) << why;
  EXPECT_EQ(Sorted(*Exported()), Sorted(AsKept(keys)));
}

// A file that is not ours, or is damaged, changes nothing: not even the values that come before
// the line that shows it.
TEST_F(NativeRegistry, AFileThatIsNotOursOrIsDamagedLeavesTheKeyAsItWas) {
  std::string why;
  ASSERT_TRUE(Import(win::regfile::Write(EveryKindOfValue()), why)) << why;
  const auto before = Exported();
  const std::string good = win::regfile::Write(
      {Key{Wide(), {{u"Text", win::regfile::kText, win::regfile::TextData(u"changed")}}},
       Key{Wide("New"), {{u"Fresh", win::regfile::kNumber, win::regfile::NumberData(2)}}}});
  const std::u16string key = Wide();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short in its last line", good.substr(0, good.size() - 6)},
      {"damaged in its last line",
       good.substr(0, good.size() - 4) + std::string("\x00\xD8\r\x00\n\x00", 6)},
      {"a key beside its own", good + Lines(u"[" + Wide() + u"2]\r\n")},
      {"a deletion", good + Lines(u"[-" + Wide() + u"]\r\n")},
      {"in ANSI", "Windows Registry Editor Version 5.00\r\n\r\n[" + win::WideToAnsi(key) +
                      "]\r\n\"Text\"=\"changed\"\r\n"},
      {"of another editor", "\xFF\xFE" + std::string("R\0E\0G\0E\0D\0I\0T\0\x34\0\r\0\n\0", 20)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    why.clear();
    EXPECT_FALSE(Import(c.bytes, why));
    EXPECT_NE(why.find("refused"), std::string::npos) << why;
    EXPECT_EQ(Exported(), before);
  }
  EXPECT_FALSE(win::ImportRegistryFile(tmp_.path() / "none.reg", why));
  EXPECT_EQ(Exported(), before);
}

TEST_F(NativeRegistry, DeletingTakesTheKeyWholeAndAMissingOneIsSaidToBe) {
  std::string why;
  const fs::path file = tmp_.path() / "missing.reg";
  EXPECT_EQ(win::ExportRegistryKey(key_, file, why), win::KeyExport::Missing);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(win::DeleteRegistryKey(key_, why));
  EXPECT_NE(why.find("no key"), std::string::npos) << why;
  // A sibling that begins with the same name stays.
  const std::string sibling = key_ + " sibling";
  ASSERT_TRUE(Import(win::RegistryFile(sibling, {{"A", "b"}}), why)) << why;
  ASSERT_TRUE(Import(win::regfile::Write(EveryKindOfValue()), why)) << why;
  ASSERT_TRUE(win::DeleteRegistryKey(key_, why)) << why;
  EXPECT_EQ(win::ExportRegistryKey(key_, file, why), win::KeyExport::Missing);
  EXPECT_EQ(win::ExportRegistryKey(key_ + "\\Sub", file, why), win::KeyExport::Missing);
  EXPECT_EQ(win::ExportRegistryKey(sibling, file, why), win::KeyExport::Saved) << why;
  EXPECT_TRUE(win::DeleteRegistryKey(sibling, why)) << why;
  // A hive is never the program's to delete or keep, and a name under no hive is none.
  for (const char* name : {"HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\", "HKEY_NOWHERE\\X"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(win::DeleteRegistryKey(name, why));
    EXPECT_EQ(win::ExportRegistryKey(name, file, why), win::KeyExport::Failed);
  }
}

class NativeRecycleBin : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::WriteFile(original_, "successor");
    testenv::WriteFile(aside_, "the replaced file");
  }

  kit::TempFolder tmp_;
  const fs::path original_ = tmp_.path() / "qzr2.exe";
  const fs::path aside_ = tmp_.path() / ".qzr~job-1.old";
  const fs::path binFolder_ = tmp_.path() / ".qzr~job-1.old.bin";
};

// Wine 8's shell answers E_NOTIMPL to every step of IFileOperation, so the file stays where it
// was set aside and is kept beside its successor; its SHFileOperationW moves a file into the
// desktop trash, but says nothing by which a file sent there could be told from one deleted
// for good, so it is not used.
TEST_F(NativeRecycleBin, AReplacedFileGoesToTheBinOrStaysWhole) {
  const bool recycled = win::MoveToTrash(aside_, original_);
  if (nativetest::UnderWine()) {
    EXPECT_FALSE(recycled);
  }
  EXPECT_EQ(fs::exists(aside_), !recycled);
  EXPECT_FALSE(fs::exists(binFolder_));
  EXPECT_EQ(testenv::ReadFile(original_), "successor");
  if (!recycled) {
    EXPECT_EQ(testenv::ReadFile(aside_), "the replaced file");
    EXPECT_EQ(win::KeepAsBackup(aside_, original_), fs::path(original_.wstring() + L".bak"));
    EXPECT_EQ(testenv::ReadFile(original_.wstring() + L".bak"), "the replaced file");
  }
}

// An attempt cut short left the file's second name in the folder of ours; one of someone else's
// there is left alone, and so is the file.
TEST_F(NativeRecycleBin, WhatACutShortAttemptLeftIsClearedAndNothingElse) {
  fs::create_directory(binFolder_);
  fs::create_hard_link(aside_, binFolder_ / "qzr2.exe");
  const bool recycled = win::MoveToTrash(aside_, original_);
  EXPECT_FALSE(fs::exists(binFolder_));
  EXPECT_EQ(fs::exists(aside_), !recycled);

  testenv::WriteFile(aside_, "the replaced file");
  testenv::WriteFile(binFolder_ / "qzr2.exe", "someone else's");
  EXPECT_FALSE(win::MoveToTrash(aside_, original_));
  EXPECT_EQ(testenv::ReadFile(binFolder_ / "qzr2.exe"), "someone else's");
  EXPECT_EQ(testenv::ReadFile(aside_), "the replaced file");
  // Nothing to move, or nothing but a folder.
  EXPECT_FALSE(win::MoveToTrash(tmp_.path() / "none", original_));
  EXPECT_FALSE(win::MoveToTrash(binFolder_, original_));
  win::RemoveNote(aside_);
  EXPECT_TRUE(fs::exists(aside_));
}

TEST(NativeStopSignals, TheConsolesEventsStopAJobAndOnlyAJob) {
  constexpr unsigned long kCtrlC = 0, kCtrlBreak = 1, kClose = 2, kLogOff = 5, kShutDown = 6;
  // No job: the event has its usual effect.
  EXPECT_FALSE(win::detail::OnConsoleEvent(kCtrlC));
  EXPECT_EQ(win::StopRequested(), 0);
  {
    win::StopSignals job;
    EXPECT_NO_THROW(win::ThrowIfStopped());
    EXPECT_TRUE(win::detail::OnConsoleEvent(kCtrlBreak));
    EXPECT_TRUE(win::detail::OnConsoleEvent(kCtrlC));
    // The first asks.
    EXPECT_EQ(win::StopRequested(), 2);
    try {
      win::ThrowIfStopped();
      ADD_FAILURE() << "no Stopped";
    } catch (const win::Stopped& stop) {
      EXPECT_EQ(stop.signal(), 2);
      EXPECT_STREQ(stop.what(), "Setup was stopped by Ctrl+Break.");
    }
  }
  EXPECT_EQ(win::StopRequested(), 2);
  EXPECT_FALSE(win::detail::OnConsoleEvent(kCtrlC));
  const struct {
    unsigned long event;
    const char* text;
  } names[] = {{kCtrlC, "Ctrl+C"},
               {kClose, "the closing of its console"},
               {kLogOff, "the user's logging off"},
               {kShutDown, "the shut-down of Windows"},
               {9, "the console's event 9"}};
  for (const auto& name : names) {
    EXPECT_EQ(win::DescribeStop(static_cast<int>(name.event) + 1), name.text);
  }
}

// Windows ends the process when the handler returns from a close: it returns when the job has
// ended, not before.
TEST(NativeStopSignals, ACloseWaitsForTheJobsEnd) {
  auto job = std::make_unique<win::StopSignals>();
  EXPECT_EQ(win::StopRequested(), 0);
  std::atomic<bool> returned{false};
  std::atomic<bool> taken{false};
  std::thread handler([&] {
    taken = win::detail::OnConsoleEvent(2);  // CTRL_CLOSE_EVENT
    returned = true;
  });
  while (win::StopRequested() == 0) {
    std::this_thread::yield();
  }
  EXPECT_EQ(win::StopRequested(), 3);
  EXPECT_THROW(win::ThrowIfStopped(), win::Stopped);
  EXPECT_FALSE(returned);
  job.reset();
  handler.join();
  EXPECT_TRUE(taken);
}

// A helper program's end, its output, a deadline and a stop, through a job object of its own.
TEST(NativeHelperPrograms, RunWithTheirDeadlineAndEndWithTheJob) {
  const std::chrono::seconds patient{60};
  win::ChildRun run = win::RunWithDeadline({"cmd", "/c", "exit 3"}, patient);
  EXPECT_EQ(run.result, win::ChildResult::Failed);
  EXPECT_EQ(run.exitCode, 3);
  run = win::RunWithDeadline({"cmd", "/c", "echo", "a", "b"}, patient, true);
  EXPECT_EQ(run.result, win::ChildResult::Succeeded);
  EXPECT_EQ(run.output, "a b\r\n");
  EXPECT_EQ(win::Describe({"cmd"}, run), "cmd: done");
  run = win::RunWithDeadline({"qzr-no-such-program"}, patient);
  EXPECT_EQ(run.result, win::ChildResult::NotStarted);
  // A loop that never ends: ended at its deadline, or at once by a stop of the job's.
  const std::vector<std::string> endless = {"cmd", "/c", "for /l %i in (1,0,2) do @rem"};
  run = win::RunWithDeadline(endless, std::chrono::milliseconds(200));
  EXPECT_EQ(run.result, win::ChildResult::TimedOut);
  win::StopSignals job;
  ASSERT_TRUE(win::detail::OnConsoleEvent(0));
  EXPECT_EQ(win::RunWithDeadline(endless, patient, false, win::OnStop::End).result,
            win::ChildResult::Stopped);
}

}  // namespace
