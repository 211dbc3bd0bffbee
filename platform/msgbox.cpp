/*
 * Keeps the one installed message-box service and a catalogue that gives each MsgId its log name
 * and its kind of box. ShowMessageBox builds a Message from the catalogue, logs it with its
 * detail, then hands it to the current service, if there is one. SetMessageBoxService swaps the
 * pointer and returns the old one, which ScopedMessageRecorder uses to put it back. Lookups index
 * the catalogue by the identifier's value, so a compile-time check holds it in order.
 */
#include "platform/msgbox.h"

#include <array>

#include "platform/step_log.h"

namespace win {

namespace {

// Not owned; while it is null, boxes are only logged.
MessageBoxService* current = nullptr;

struct Catalogued {
  MsgId id;
  const char* name;
  MsgKind kind;
};

// In the order of the identifiers.
constexpr std::array<Catalogued, 21> kCatalogue{{
    {MsgId::ArchiveMissing, "archive-missing", MsgKind::Information},
    {MsgId::ArchiveUnreadable, "archive-unreadable", MsgKind::Error},
    {MsgId::MemberMissing, "member-missing", MsgKind::Error},
    {MsgId::NotInstalled, "not-installed", MsgKind::Information},
    {MsgId::AlreadyRunning, "already-running", MsgKind::Information},
    {MsgId::WorkingFolderNotMade, "working-folder-not-made", MsgKind::Error},
    {MsgId::DestinationNotMade, "destination-not-made", MsgKind::Error},
    {MsgId::UnpackFailed, "unpack-failed", MsgKind::Error},
    {MsgId::InstallationFailed, "installation-failed", MsgKind::Error},
    {MsgId::Installed, "installed", MsgKind::Information},
    {MsgId::SettingsUnreadable, "settings-unreadable", MsgKind::Information},
    {MsgId::Removed, "removed", MsgKind::Information},
    {MsgId::ComNotInitialized, "com-not-initialized", MsgKind::Plain},
    {MsgId::ComAlreadyInitialized, "com-already-initialized", MsgKind::Plain},
    {MsgId::ArchiveComponent, "archive-component", MsgKind::Plain},
    {MsgId::PrefixNotLocked, "prefix-not-locked", MsgKind::Error},
    {MsgId::JournalRefused, "journal-refused", MsgKind::Error},
    {MsgId::InstalledElsewhere, "installed-elsewhere", MsgKind::Error},
    {MsgId::LogNotWritten, "log-not-written", MsgKind::Error},
    {MsgId::WizardMissing, "wizard-missing", MsgKind::Information},
    {MsgId::Error, "error", MsgKind::Error},
}};

// Entry i must carry the identifier whose value is i, and Error must be the last entry, so an
// identifier added without its entry stops the build.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (static_cast<std::size_t>(kCatalogue[i].id) != i) {
      return false;
    }
  }
  return static_cast<std::size_t>(MsgId::Error) + 1 == kCatalogue.size();
}
static_assert(InOrder(), "every identifier has its entry, in order");

}  // namespace

const char* KindName(MsgKind kind) {
  // Indexed by the enum's value, so this order must follow Information, Error, Plain; Plain is
  // named "message".
  static const char* const kNames[] = {"information", "error", "message"};
  return kNames[static_cast<int>(kind)];
}

const char* IdName(MsgId id) {
  // A direct index, valid only because InOrder proves that each entry's position equals its
  // identifier's value.
  return kCatalogue[static_cast<std::size_t>(id)].name;
}

MsgKind KindOf(MsgId id) {
  return kCatalogue[static_cast<std::size_t>(id)].kind;
}

std::string TextWithDetail(const Message& message) {
  // Text "Can't create directory!" with detail "denied" gives "Can't create directory! (denied)";
  // an empty detail gives the text alone.
  return message.detail.empty() ? message.text : message.text + " (" + message.detail + ")";
}

void ShowMessageBox(MsgId id, const std::string& text, const std::string& detail) {
  const Message message{id, KindOf(id), text, detail};
  // Logged before it is shown, so the log holds the box even while a modal box waits for its
  // answer.
  LogStep(std::string("Message ") + IdName(id) + " (" + KindName(message.kind) +
          "): " + TextWithDetail(message));
  if (current) {
    current->Show(message);
  }
}

MessageBoxService* SetMessageBoxService(MessageBoxService* service) {
  MessageBoxService* previous = current;
  current = service;
  return previous;
}

std::vector<MsgId> MessageRecorder::ids() const {
  std::vector<MsgId> shown;
  shown.reserve(boxes.size());
  for (const Box& box : boxes) {
    shown.push_back(box.id);
  }
  return shown;
}

}  // namespace win
