/*
 * Runs a job's body over a journal and maps each ending to an Outcome: the body's own result, a
 * win::Stopped, or any other exception, which is shown in a box before the rollback. A journal the
 * body left open is rolled back in every case, and one it ended is left alone.
 */
#include "engine/job.h"

#include <exception>
#include <optional>

#include "platform/msgbox.h"
#include "platform/step_log.h"
#include "platform/stop_signals.h"

namespace engine {

Outcome RunJob(std::string_view job, JobView& view,
               const std::function<Outcome(win::Journal&)>& body) {
  // Made inside the try, so that a journal that cannot be opened ends as an error box with nothing
  // to undo.
  std::optional<win::Journal> journal;
  const auto rollBack = [&journal] {
    if (journal && !journal->Ended()) {
      journal->RollBack();
    }
  };
  try {
    journal.emplace(win::JournalFile(), job);
    const Outcome outcome = body(*journal);
    // A step that ends in a failure of its own may have hidden the stop that caused it.
    if (!journal->Ended()) {
      // Only with the journal still open: a pending stop throws here, so it is reported as a stop
      // and not as the body's own failure.
      win::ThrowIfStopped();
    }
    rollBack();
    return outcome;
  } catch (const win::Stopped& stop) {
    rollBack();
    win::LogStep(std::string(stop.what()) + " What it had changed was undone.");
    view.JobStopped();
    return Outcome::Stopped;
  } catch (...) {
    ShowEscapedError(std::current_exception());
    rollBack();
    return Outcome::Error;
  }
}

void ShowEscapedError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    win::ShowMessageBox(win::MsgId::Error, e.what());
  } catch (...) {
    win::ShowMessageBox(win::MsgId::Error, "Unknown exception.");
  }
}

bool FinishInterruptedJob() {
  const win::Recovery recovery = win::Journal::Recover(win::JournalFile());
  switch (recovery.result) {
    case win::Recovery::Result::None:
      return true;
    case win::Recovery::Result::Completed:
      win::LogStep(recovery.message);
      return true;
    case win::Recovery::Result::Refused:
      win::ShowMessageBox(win::MsgId::JournalRefused, recovery.message);
      return false;
  }
  return false;
}

}  // namespace engine
