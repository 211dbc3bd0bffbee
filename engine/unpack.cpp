// UnpackFile: one payload of the install archive to its installed file. Each payload is its
// own extraction request; the deciphering writes into the destination folder.
#include "engine/installation.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace engine {

bool Installation::UnpackFile(const std::string& baseName) {
  // The bar moves first, so that a payload that fails still shows as attempted.
  view_.StepProgress("Unpacking " + baseName);

  const std::string memberName = baseName + ".cry";
  Zip.FSpecArgs.clear();
  Zip.FSpecArgs.push_back(memberName);
  Zip.Extract();
  if (Zip.ExtractedCount() == 0) {
    win::ShowMessageBox(win::MsgKind::Error, "INTERNAL ERROR E01");
    return false;
  }

  const std::string payloadPath = folders_.TempFolder + memberName;
  const std::string containerPath = destination_ + "\\xxx.tmp";
  if (DecryptFile(payloadPath, containerPath)) {
    win::DeleteFile(payloadPath);
    return true;
  }
  win::ShowMessageBox(win::MsgKind::Error, std::string(DecryptText(StoredUnpackFailureMessage)));
  return false;
}

}  // namespace engine
