// UnpackFile: one payload of the install archive to its installed file. Each payload is its
// own extraction request; the deciphering writes into the destination folder.
#include <exception>
#include <optional>
#include <vector>

#include "archive/extraction_stream.h"
#include "engine/installation.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/stop_signals.h"
#include "product/product.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace engine {

bool Installation::UnpackFile(const std::string& baseName) {
  // The bar moves first, so that a payload that fails still shows as attempted.
  view_.StepProgress(std::string(product::DisplayName(baseName)));

  const std::string memberName = baseName + ".cry";
  Zip.FSpecArgs.clear();
  Zip.FSpecArgs.push_back(memberName);
  const std::string payloadPath = folders_.TempFolder + memberName;
  const std::string containerPath = destination_ + "\\xxx.tmp";

  std::optional<bool> decrypted;
  std::exception_ptr error;
  int extracted = 0;
  const std::vector<const zip::TZipDirEntry*> members = Zip.MembersFor(memberName);
  if (members.size() > 1) {
    // Members that the request matches one after the other are each written over the last, and
    // the payload is the one left on disk: it is deciphered from there once all are out.
    Zip.Extract();
    extracted = Zip.ExtractedCount();
    if (extracted > 0) {
      try {
        decrypted = DecryptFile(payloadPath, containerPath);
      } catch (...) {
        error = std::current_exception();
      }
    }
  } else {
    // The payload is deciphered as it comes out of the archive, on the other cores, instead of
    // after it: its file is still written to the working folder, and its installed file is
    // placed only when the whole member came out sound. So the user sees what one step after
    // the other showed, and an extraction that fails wins over what the deciphering made of it.
    zip::ExtractionStream extraction(Zip);
    const std::uint64_t size = members.empty() ? 0 : members.back()->UncompressedSize;
    std::uint64_t done = 0;
    if (extraction.Started()) {
      try {
        decrypted =
            DecryptFile(payloadPath, containerPath, [&](std::uint8_t* buffer, std::size_t wanted) {
              const std::size_t n = extraction.Read(buffer, wanted);
              done += n;
              view_.StepDone(done, size);
              return n;
            });
      } catch (const zip::ExtractionFailed&) {
      } catch (...) {
        error = std::current_exception();
      }
    }
    extracted = extraction.Finish();
  }
  // A stop during the extraction is the job's end, not a member that went missing.
  win::ThrowIfStopped();
  if (extracted == 0) {
    win::ShowMessageBox(win::MsgId::MemberMissing, "INTERNAL ERROR E01");
    return false;
  }
  // A deciphering that stopped early leaves the library to finish the file after it.
  win::DeleteFile(payloadPath);
  if (error) {
    std::rethrow_exception(error);
  }
  if (*decrypted) {
    return true;
  }
  win::ShowMessageBox(win::MsgId::UnpackFailed, DecryptText(StoredUnpackFailureMessage));
  return false;
}

}  // namespace engine
