#include "cli/run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"
#include "product/product.h"

namespace cli {

namespace {

// Every box the wizard would show goes to standard error with its kind and its identifier, by
// which a script knows it whatever its wording, and is answered at once, as its OK button
// would be.
class StandardErrorBoxes : public win::MessageBoxService {
 public:
  // `before` runs before each box, so that a line of progress is ended first.
  explicit StandardErrorBoxes(std::function<void()> before)
      : before_(std::move(before)), previous_(win::SetMessageBoxService(this)) {}
  ~StandardErrorBoxes() override { win::SetMessageBoxService(previous_); }
  StandardErrorBoxes(const StandardErrorBoxes&) = delete;
  StandardErrorBoxes& operator=(const StandardErrorBoxes&) = delete;

  void Show(const win::Message& message) override {
    before_();
    std::fprintf(stderr, "%s [%s]: %s\n", win::KindName(message.kind), win::IdName(message.id),
                 win::AnsiToUtf8(win::TextWithDetail(message)).c_str());
  }

 private:
  std::function<void()> before_;
  win::MessageBoxService* previous_;
};

// Progress on the terminal for /SILENT, nothing for /VERYSILENT. On a terminal one line is
// drawn again as the run goes: the step, the file and a bar with its percentage. Into a file or
// a pipe, a line for each step, and for a large payload one at each tenth of it.
class TerminalView : public engine::JobView {
 public:
  explicit TerminalView(bool quiet) : quiet_(quiet), terminal_(::isatty(STDOUT_FILENO) != 0) {}

  void ShowProgress(int /*maximum*/) override { step_ = 0; }
  void StepProgress(const std::string& file) override {
    EndLine();
    ++step_;
    file_ = win::AnsiToUtf8(file);
    shown_ = -1;
    Show(0);
  }
  void StepDone(std::uint64_t done, std::uint64_t total) override {
    // A small payload is done before a percentage could be read.
    if (total >= kLargePayload) {
      Show(static_cast<int>(std::min<std::uint64_t>(done * 100 / total, 100)));
    }
  }
  void HideProgress() override {}
  void InstallationFailed() override { EndLine(); }
  void InstallationCompleted() override { Say("Installed."); }
  void RemovalFailed() override { EndLine(); }
  void RemovalCompleted() override { Say("Removed."); }
  // Said even with /VERYSILENT: the user who stopped the run learns that nothing is left of it.
  void JobStopped() override {
    EndLine();
    std::fprintf(stderr, "Setup was stopped; what it had changed was undone.\n");
  }

  // Ends a line of progress that is being drawn again, before anything else is written.
  void EndLine() {
    if (open_) {
      std::printf("\n");
      std::fflush(stdout);
      open_ = false;
    }
  }

 private:
  static constexpr std::uint64_t kLargePayload = 4 * 1024 * 1024;
  static constexpr int kBarWidth = 30;

  void Show(int percent) {
    if (quiet_ || percent == shown_ || (!terminal_ && shown_ >= 0 && percent / 10 == shown_ / 10)) {
      return;
    }
    shown_ = percent;
    const std::string step =
        "[" + std::to_string(step_) + "/" + std::to_string(product::ProgressSteps) + "] " + file_;
    if (!terminal_) {
      // A line at each tenth, named by its tenth.
      const int tenth = percent / 10 * 10;
      std::printf("%s%s\n", step.c_str(),
                  tenth > 0 ? (" " + std::to_string(tenth) + "%").c_str() : "");
    } else if (shown_ == 0) {
      // Its name alone until a large payload has a percentage to show.
      std::printf("\r%s", step.c_str());
      open_ = true;
    } else {
      const int filled = percent * kBarWidth / 100;
      std::printf("\r%-40s [%s%s] %3d%%", step.c_str(), std::string(filled, '#').c_str(),
                  std::string(kBarWidth - filled, '.').c_str(), percent);
      open_ = true;
    }
    std::fflush(stdout);
  }

  void Say(const std::string& line) {
    EndLine();
    if (!quiet_) {
      std::printf("%s\n", win::AnsiToUtf8(line).c_str());
      std::fflush(stdout);
    }
  }

  bool quiet_;
  bool terminal_;
  bool open_ = false;
  int step_ = 0;
  int shown_ = -1;
  std::string file_;
};

int ExitCodeOf(engine::Outcome outcome) {
  switch (outcome) {
    case engine::Outcome::Done:
      return kSucceeded;
    case engine::Outcome::WorkingFolderNotMade:
    case engine::Outcome::DestinationNotMade:
      return kFolderNotMade;
    case engine::Outcome::ArchiveUnreadable:
      return kArchiveUnreadable;
    case engine::Outcome::PayloadFailed:
    case engine::Outcome::CopyFailed:
      return kInstallationFailed;
    case engine::Outcome::SettingsUnreadable:
    case engine::Outcome::InstalledElsewhere:
      return kNotInstalled;
    case engine::Outcome::AlreadyRunning:
      return kAlreadyRunning;
    case engine::Outcome::Stopped:
      return kStopped;
    case engine::Outcome::Error:
      return kJobError;
  }
  return kJobError;
}

int RunJob(const Options& options, engine::Session& session, TerminalView& view) {
  if (options.uninstall) {
    if (!session.CheckInstalled()) {
      return kNotInstalled;
    }
    return ExitCodeOf(session.UninstallFiles(view));
  }
  const std::string destination =
      options.dir ? win::Utf8ToAnsi(*options.dir) : std::string(product::DefaultDestination);
  // /DIR= names a whole path, as every installer's command line takes it.
  return ExitCodeOf(session.InstallFiles(view, destination, {true, !options.noIcons}));
}

}  // namespace

int RunUnattended(const Options& options, const std::vector<std::string>& commandLine) {
  TerminalView view(options.display == Display::VerySilent);
  const StandardErrorBoxes boxes([&view] { view.EndLine(); });
  engine::Session session;
  int code = kJobError;
  switch (session.Open({options.log, commandLine})) {
    case engine::Start::AlreadyRunning:
      return kAlreadyRunning;
    case engine::Start::LogNotWritten:
      return kBadOptions;
    case engine::Start::JournalRefused:
      session.End(kJournalRefused);
      return kJournalRefused;
    case engine::Start::ArchiveMissing:
      code = kArchiveUnreadable;
      break;
    case engine::Start::Ready:
      session.Guard([&] { code = RunJob(options, session, view); });
      break;
  }
  // As the wizard does when it closes.
  session.EmptyWorkingFolder();
  session.End(code);
  // A run whose log is short of its end is not one to count as done.
  if (!session.LogWritten() && code == kSucceeded) {
    code = kBadOptions;
  }
  return code;
}

}  // namespace cli
