// An installation or a removal as one transaction: its changes are journaled (platform/
// journal.h), and whatever ends it short of success (a failure it reports, an error that
// escapes one of its steps, a stop by a signal) undoes them after the messages the job shows.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

#include "engine/job_view.h"
#include "platform/journal.h"

namespace engine {

// Runs `body` with a new journal in the prefix, which catches the stop signals. The body commits
// the journal itself once its work is done, before it reports success; any journal that it
// leaves open is rolled back. An exception that leaves the body is shown in an error box with
// its text, as the class library's default handler shows it, and then undone.
Outcome RunJob(std::string_view job, JobView& view,
               const std::function<Outcome(win::Journal&)>& body);

// Shows an error that escaped a job or an event handler in the application's default error box
// with its text, as the class library's default handler shows it ("Unknown exception." for
// anything that is not a standard exception).
void ShowEscapedError(const std::exception_ptr& error);

// Completes what a setup program that was killed left in this prefix (its journal), before
// this one's job; the log says what was done. False, said in a box, when that journal is not
// this program's to complete or could not be completed: no job may run then. Call it while
// holding the prefix's lock.
bool FinishInterruptedJob();

}  // namespace engine
