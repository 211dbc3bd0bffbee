// UnpackFile: one payload of the install archive to its installed file. Each payload is its
// own extraction request; the deciphering writes into the destination folder.
#include <QProgressBar>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "wizard/form.h"

bool TForm1::UnpackFile(const std::string& baseName) {
  // The bar moves first, so that a payload that fails still shows as attempted.
  PB->setValue(PB->value() + 1);

  const std::string memberName = baseName + ".cry";
  Zip.FSpecArgs.clear();
  Zip.FSpecArgs.push_back(memberName);
  Zip.Extract();
  if (Zip.ExtractedCount() == 0) {
    win::ShowMessageBox(win::MsgKind::Error, "INTERNAL ERROR E01");
    return false;
  }

  const std::string payloadPath = TempFolder + memberName;
  const std::string containerPath = DestinationFolder() + "\\xxx.tmp";
  if (DecryptFile(payloadPath, containerPath)) {
    win::DeleteFile(payloadPath);
    return true;
  }
  win::ShowMessageBox(win::MsgKind::Error, std::string(DecryptText(StoredUnpackFailureMessage)));
  return false;
}
