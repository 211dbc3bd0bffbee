#include "pages/texts.h"

#include <array>
#include <utility>

namespace pages::text {

const char LicenceAgreement[] =
    "HALVENOR PLAYER II - LICENCE AGREEMENT\n"
    "\n"
    "Please read this agreement before you install the software. By installing it you accept "
    "these terms.\n"
    "\n"
    "1. Grant. You may install and use Halvenor Player II and Halvenor Editor II on any number "
    "of computers that you own or control, for private or business use.\n"
    "\n"
    "2. Copies. You may pass on the complete, unchanged distribution (setup.exe, qzrinst.ilb "
    "and UnzDll.dll) free of charge. You may not sell it or pass on parts of it.\n"
    "\n"
    "3. Restrictions. You may not decompile, disassemble or otherwise reverse engineer the "
    "software, except where the law permits it despite this restriction.\n"
    "\n"
    "4. Media. Sample video and audio files that come with the player are for demonstration "
    "only and may not be redistributed on their own.\n"
    "\n"
    "5. No warranty. The software is provided \"as is\", without warranty of any kind. The "
    "authors are not liable for any damage that arises from its use, to the extent the law "
    "allows.\n"
    "\n"
    "6. Ending. This licence ends when you break its terms; you must then remove the software. "
    "Use the Uninstall choice of this setup program to do so.\n"
    "\n"
    "If you do not accept this agreement, press 'Exit' now.\n";

std::string Mnemonic(std::string_view caption) {
  // The letter of each caption that has one, by its place in the caption. Exit takes the "x",
  // as Windows' own Exit commands do.
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 8> kKeys{{
      {Next, 0},
      {Install, 0},
      {Uninstall, 0},
      {Exit, 1},
      {Close, 0},
      {WhatDo, 0},
      {LicenceLabel, 0},
      {DestinationLabel, 0},
  }};
  std::size_t key = std::string_view::npos;
  for (const auto& [text, at] : kKeys) {
    if (text == caption) {
      key = at;
    }
  }
  std::string marked;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (i == key) {
      marked += '&';
    }
    if (caption[i] == '&') {
      marked += '&';
    }
    marked += caption[i];
  }
  return marked;
}

}  // namespace pages::text
