// The engine's jobs as a front end sees them, for the suites that drive the engine: every report
// of the view and every box, in the order they came, each box answered at once, as an
// unattended front end answers it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job_view.h"
#include "platform/msgbox.h"

class RecordingView : public engine::JobView, public win::MessageBoxService {
 public:
  RecordingView() : previous_(win::SetMessageBoxService(this)) {}
  ~RecordingView() override { win::SetMessageBoxService(previous_); }
  RecordingView(const RecordingView&) = delete;
  RecordingView& operator=(const RecordingView&) = delete;

  void ShowProgress(int maximum) override {
    this->maximum = maximum;
    Note("show progress of " + std::to_string(maximum));
  }
  void StepProgress(const std::string& file) override {
    steps.push_back(file);
    Note("step " + file);
  }
  void StepDone(std::uint64_t done, std::uint64_t total) override {
    lastDone = done;
    lastTotal = total;
  }
  void HideProgress() override { Note("hide progress"); }
  void InstallationFailed() override { Note("installation failed"); }
  void InstallationCompleted() override { Note("installation completed"); }
  void RemovalFailed() override { Note("removal failed"); }
  void RemovalCompleted() override { Note("removal completed"); }
  void JobStopped() override { Note("job stopped"); }
  void Show(const win::Message& message) override {
    boxes.push_back(message);
    Note(std::string("box ") + win::IdName(message.id));
  }

  // The identifiers of the boxes shown, in order.
  std::vector<win::MsgId> ids() const {
    std::vector<win::MsgId> shown;
    for (const win::Message& box : boxes) {
      shown.push_back(box.id);
    }
    return shown;
  }
  // The last reports, in order: how a job ended.
  std::vector<std::string> Last(std::size_t count) const {
    return {events.end() - static_cast<std::ptrdiff_t>(std::min(count, events.size())),
            events.end()};
  }
  void Clear() {
    events.clear();
    steps.clear();
    boxes.clear();
    maximum = -1;
  }

  std::vector<std::string> events;  // every report and box
  std::vector<std::string> steps;   // the files that the bar stepped for
  std::vector<win::Message> boxes;
  int maximum = -1;
  std::uint64_t lastDone = 0;
  std::uint64_t lastTotal = 0;

 private:
  void Note(std::string event) { events.push_back(std::move(event)); }

  win::MessageBoxService* previous_;
};
