// The one door into the engine. Each front end opens a session before anything else and only
// presents what the session reports: the start checks and their messages, the archive
// component, the jobs, and the catch-all that shows an error escaping a handler. The session
// holds the prefix for its whole life, so one setup program at a time works in it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/zipbuilder.h"
#include "engine/installation.h"
#include "engine/job_view.h"
#include "engine/log_file.h"
#include "platform/instance.h"
#include "platform/step_log.h"

namespace engine {

struct StartOptions {
  // The log that /LOG asks for: a file name as given (UTF-8), or empty for the default name.
  std::optional<std::string> log;
  // The whole command line, for the log's header.
  std::vector<std::string> commandLine;
};

// How the start checks ended; each but Ready has said so.
enum class Start {
  Ready,           // the prefix is held, the folders settled, the install archive listed
  AlreadyRunning,  // another setup program holds the prefix ("Setup is already running."), or
                   // the prefix cannot be locked
  LogNotWritten,   // the log asked for cannot be written (said on standard error)
  JournalRefused,  // an earlier run's journal is not this program's to complete, or could not
                   // be: nothing was changed
  ArchiveMissing,  // no install archive beside the program: "INTERNAL ERROR E00"
};

// How a front end asks for an installation.
struct InstallChoices {
  bool makeParentFolders = false;  // /DIR=: the destination's missing parents are made too
  bool withIcons = true;           // /NOICONS: no program group, shortcuts or menu entries
};

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The start checks, in the order every setup program makes them: the prefix's lock, which a
  // second program is refused; then the log, which is the lock holder's; what a run that was
  // killed left in the prefix, taken back; the working folder and the program group; and the
  // install archive beside the program, set in the archive component. A prefix that does not
  // exist yet is left so until a job starts (a log asked for in its Temp folder excepted):
  // whoever only looks at the wizard leaves nothing behind.
  Start Open(const StartOptions& options = {});

  const Folders& folders() const { return folders_; }
  // The folder of the running program, with its final "\".
  const std::string& SetupFolder() const { return setupFolder_; }
  zip::TZipBuilder& Zip() { return zip_; }

  // Whether the product's settings lie beside the running program, as they do in the folder
  // that the product was installed in; says "Please install first." when they do not.
  bool CheckInstalled();

  // The installation into `destination` (a Windows path as the user gave it) and the removal,
  // each one transaction (job.h), each shown through `view`. Before either changes anything,
  // the prefix is made ready and held (PrepareForJob).
  Outcome InstallFiles(JobView& view, const std::string& destination, InstallChoices choices);
  Outcome UninstallFiles(JobView& view);
  // The installation with this session's folders and archive component, for its operations
  // one at a time (InstallFiles, UnpackFile, CreateShortcut, WriteDefaultSettings).
  Installation MakeInstallation(JobView& view, const std::string& destination);

  // Runs an event handler; an error that escapes it is shown in the default error box with its
  // text, as the class library shows it, and the program goes on. False after such an error.
  bool Guard(const std::function<void()>& handler);

  // Empties the working folder of its files and tries to remove it, as the program does when
  // it closes. A link in its place was never the program's working folder: what it leads to
  // stays.
  void EmptyWorkingFolder();
  // Says in the log how the program ends.
  void End(int exitCode);
  void EndBySignal(int signal);
  // Whether every line of the log was written; says on standard error why not.
  bool LogWritten() const;

 private:
  // Holds the prefix for this program alone; false, after a box that says why, when another
  // setup program holds it or it cannot be locked.
  bool Lock();
  // The prefix ready to be written: one that Wine has not booted is booted with Wine for an
  // installation, where Wine is installed; one without drives gets the skeleton; and it is
  // held. False, after "Setup is already running.", when another setup program took it first.
  bool PrepareForJob(bool bootWithWine);

  win::InstanceLock lock_;
  std::optional<LogFile> log_;
  std::optional<win::ScopedStepLog> logging_;
  Folders folders_;
  std::string setupFolder_;
  zip::TZipBuilder zip_;
};

}  // namespace engine
