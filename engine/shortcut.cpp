// CreateShortcut: one program-group link to a file in the destination folder, made through
// the shell-link object of COM. Failures are silent apart from the two COM start-up boxes;
// the installation goes on whatever happens here.
#include <string>

#include "engine/installation.h"
#include "engine/menu_entries.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/types.h"

namespace {

// Balances a successful CoInitialize when the call ends, after every interface is released.
class ComApartment {
 public:
  ComApartment() = default;
  ~ComApartment() { win::CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

}  // namespace

namespace engine {

void Installation::CreateShortcut(const std::string& targetFile, const std::string& shortcutName) {
  const std::string targetPath = destination_ + "\\" + targetFile;
  const std::string linkPath = folders_.GroupFolder + shortcutName + ".LNK";

  const win::HRESULT init = win::CoInitialize(nullptr);
  if (init != win::S_OK && init != win::S_FALSE) {
    win::ShowMessageBox(win::MsgId::ComNotInitialized, "COM library could not initialize");
    return;
  }
  // Declared before the interfaces, so they are released first and COM last.
  const ComApartment apartment;
  if (init == win::S_FALSE) {
    win::ShowMessageBox(win::MsgId::ComAlreadyInitialized, "COM already initialized");
    return;
  }

  win::ComPtr<win::IShellLinkA> link;
  if (win::FAILED(win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER,
                                        win::IID_IShellLinkA, link.Out()))) {
    return;
  }
  // A target the shell refuses would leave a link to nothing.
  if (win::FAILED(link->SetPath(targetPath.c_str()))) {
    return;
  }
  link->SetDescription(shortcutName.c_str());
  link->SetArguments("");
  // Only a target path that holds "\qzr.exe" takes the product icon "qzr2i.ico" from its
  // folder. The player is "qzr2.exe", so none of the product's shortcuts does: each shows its
  // own target's icon, as the program has always made them.
  const std::string iconPath = targetPath.find("\\qzr.exe") != std::string::npos
                                   ? win::ExtractFileDir(targetPath) + "\\qzr2i.ico"
                                   : targetPath;
  link->SetIconLocation(iconPath.c_str(), 0);
  link->SetWorkingDirectory(win::ExtractFilePath(targetPath).c_str());

  win::ComPtr<win::IPersistFile> file;
  if (win::FAILED(link->QueryInterface(win::IID_IPersistFile, file.Out()))) {
    return;
  }
  // A program group that is a link leads into someone else's folder, which the removal would
  // empty: nothing goes there, as if the group could not be created.
  if (win::IsSymbolicLink(win::ExtractFileDir(linkPath))) {
    return;
  }
  // The shell takes the link path in a MAX_PATH buffer of wide characters. A path that does not
  // fit cannot be handed over whole, and a cut one would name another file: no link then.
  const std::u16string widePath = win::AnsiToWide(linkPath);
  if (widePath.size() + 1 > win::MAX_PATH) {
    return;
  }
  const win::HRESULT saved = file->Save(widePath.c_str(), false);
  file->SaveCompleted(widePath.c_str());

  if (win::SUCCEEDED(saved)) {
    AddMenuEntry(shortcutName, targetPath, iconPath);
  }
}

}  // namespace engine
