// The one gate for every message box. The program never opens a box itself: it asks this
// service, which the wizard fills with a real modal box, the command line with a line on
// standard error, and tests with a recorder. Each box carries an identifier, as an installer
// framework's message-box handler gives them, so that whoever answers it knows the box by what
// it means, not by its wording.
#pragma once

#include <string>
#include <vector>

namespace win {

enum class MsgKind { Information, Error, Plain };

// How a box of this kind is named in text: "information", "error" or "message".
const char* KindName(MsgKind kind);

// Every box that the program shows, with its kind and its text. The texts are the program's
// own, as it has always shown them.
enum class MsgId {
  ArchiveMissing,         // information "INTERNAL ERROR E00": no install archive beside the program
  ArchiveUnreadable,      // error "INTERNAL ERROR E03": the archive lists no member
  MemberMissing,          // error "INTERNAL ERROR E01": a payload did not come out of the archive
  NotInstalled,           // information "Please install first."
  AlreadyRunning,         // information "Setup is already running."
  WorkingFolderNotMade,   // error "Can't create temp directory!"
  DestinationNotMade,     // error "Can't create directory!"
  UnpackFailed,           // error: the product's unpacking-failure message
  InstallationFailed,     // error: the product's failure message
  Installed,              // information: the product's completion message
  SettingsUnreadable,     // information "Can't read configuration data."
  Removed,                // information " OK "
  ComNotInitialized,      // plain "COM library could not initialize"
  ComAlreadyInitialized,  // plain "COM already initialized"
  ArchiveComponent,       // plain: the archive component's own account of a failure
  PrefixNotLocked,        // error: the prefix cannot be locked for this setup program alone
  JournalRefused,         // error: an earlier run's journal that this program may not act on
  InstalledElsewhere,     // error: the settings name another folder than the program's own
  LogNotWritten,          // error: the log asked for cannot be written
  WizardMissing,          // information: no wizard can start here; how to install without one
  Error,                  // error: the text of an error that ended a job or a handler
};

// The identifier as the log and the command line name it: "archive-missing", ...
const char* IdName(MsgId id);
// The kind of box that the identifier is shown in.
MsgKind KindOf(MsgId id);

struct Message {
  MsgId id;
  MsgKind kind;
  std::string text;
  // What the command line and the log add to the box's text, which stays as the program has
  // always shown it: the path that was looked for, the system's reason. Empty when the text
  // says it all.
  std::string detail;
  // The same box is the one that shows the same: the detail is no part of the window.
  bool operator==(const Message& other) const {
    return id == other.id && kind == other.kind && text == other.text;
  }
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // One OK button, the application title as caption; returns when the box has been answered.
  virtual void Show(const Message& message) = 0;
};

// Logs the box with its detail and shows it through the installed service, in the kind that
// its identifier has. Without a service the box is only logged.
void ShowMessageBox(MsgId id, const std::string& text, const std::string& detail = {});
// The box's text with its detail, as the command line and the log give it: "text (detail)".
std::string TextWithDetail(const Message& message);

// Installs a service (not owned) and returns the one it replaces.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);

// Records every box and answers it at once.
class MessageRecorder : public MessageBoxService {
 public:
  using Box = Message;
  void Show(const Message& message) override { boxes.push_back(message); }
  // The identifiers of the boxes shown, in order: what a test answers the boxes by.
  std::vector<MsgId> ids() const;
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
