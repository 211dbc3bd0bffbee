// What a job shows while it runs. The wizard shows it with the labels, bar and buttons of its
// Installing and Removing pages; the command line on the terminal. Messages go through the
// message-box service (platform/msgbox.h), which each front end fills.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class JobView {
 public:
  virtual ~JobView() = default;

  // The progress bar: shown at 0 of maximum, moved one step for each payload and copy (the
  // name of the file as the user will find it), and hidden.
  virtual void ShowProgress(int maximum) = 0;
  virtual void StepProgress(const std::string& file) = 0;
  virtual void HideProgress() = 0;
  // How far the step's payload has come, in bytes of its member; often, for a large one.
  virtual void StepDone(std::uint64_t /*done*/, std::uint64_t /*total*/) {}

  // The installation stopped: the bar and labels go and the user may leave.
  virtual void InstallationFailed() = 0;
  // The installation is complete and its message answered.
  virtual void InstallationCompleted() = 0;
  // The removal could not read where the product is, or removed it and said so.
  virtual void RemovalFailed() = 0;
  virtual void RemovalCompleted() = 0;
  // A signal stopped the job, and what it had changed was undone.
  virtual void JobStopped() = 0;
};

// How a job ended, for the command line's exit code.
enum class Outcome {
  Done,
  WorkingFolderNotMade,
  DestinationNotMade,
  ArchiveUnreadable,
  PayloadFailed,
  CopyFailed,
  SettingsUnreadable,
  InstalledElsewhere,  // the settings name another folder than the program's own
  AlreadyRunning,      // another setup program took the prefix before the job could
  Stopped,             // by a signal
  Error,  // an error that a step raised (a full disk, a settings file that cannot be written)
};

}  // namespace engine
