#include "platform/stop_signals.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>

namespace win {

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> stopSignal{0};
std::array<struct sigaction, kStopSignals.size()> previous;

void NoteStop(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
}

}  // namespace

Stopped::Stopped(int signal)
    : std::runtime_error("Setup was stopped by " + DescribeStop(signal) + "."), signal_(signal) {}

StopSignals::StopSignals() {
  stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  // Calls in progress go on: the job looks at the flag between its steps, and a read that failed
  // with EINTR would only be a fault of its own.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &action, &previous[i]);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &previous[i], nullptr);
  }
}

int StopRequested() {
  return stopSignal.load();
}

void ThrowIfStopped() {
  if (const int signal = stopSignal.load(); signal != 0) {
    throw Stopped(signal);
  }
}

std::string DescribeStop(int signal) {
  return "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

}  // namespace win
