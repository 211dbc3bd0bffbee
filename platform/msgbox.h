// The one gate for every message box. The form never opens a box itself: it asks this
// service, which the application fills with a real modal box and tests with a recorder.
#pragma once

#include <string>
#include <vector>

namespace win {

enum class MsgKind { Information, Error, Plain };

// How a box of this kind is named in text: "information", "error" or "message".
const char* KindName(MsgKind kind);

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // One OK button, the application title as caption; returns when the user has answered.
  virtual void Show(MsgKind kind, const std::string& text) = 0;
};

// Shows a box through the installed service. Without a service the call does nothing.
void ShowMessageBox(MsgKind kind, const std::string& text);

// Installs a service (not owned) and returns the one it replaces.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);

// Records every box and answers it at once.
class MessageRecorder : public MessageBoxService {
 public:
  struct Box {
    MsgKind kind;
    std::string text;
    bool operator==(const Box&) const = default;
  };
  void Show(MsgKind kind, const std::string& text) override { boxes.push_back({kind, text}); }
  std::vector<Box> boxes;
};

// Installs a recorder for the lifetime of the object and restores the previous service.
class ScopedMessageRecorder : public MessageRecorder {
 public:
  ScopedMessageRecorder() : previous_(SetMessageBoxService(this)) {}
  ~ScopedMessageRecorder() override { SetMessageBoxService(previous_); }
  ScopedMessageRecorder(const ScopedMessageRecorder&) = delete;
  ScopedMessageRecorder& operator=(const ScopedMessageRecorder&) = delete;

 private:
  MessageBoxService* previous_;
};

}  // namespace win
