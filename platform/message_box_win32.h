// The message-box service of a Windows program: each box is Windows' own MessageBoxA, modal,
// with one OK button, the icon of its kind and the caption that the program gives. The
// recorder that tests install stays the same as on Linux (msgbox.h).
#pragma once

#include <string>

#include "platform/msgbox.h"

namespace win {

class SystemMessageBoxes : public MessageBoxService {
 public:
  // `owner` is the window that the boxes belong to (an HWND), or none for a program without one.
  explicit SystemMessageBoxes(std::string caption, void* owner = nullptr)
      : caption_(std::move(caption)), owner_(owner) {}
  void Show(const Message& message) override;

 private:
  std::string caption_;
  void* owner_;
};

}  // namespace win
