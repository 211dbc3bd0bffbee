// Windows programs made in memory for the icon reader: DOS and PE headers, one .rsrc section
// with RT_ICON and RT_GROUP_ICON resources, and icon files.
#pragma once

#include <QColor>
#include <cstdint>
#include <string>
#include <vector>

namespace testdesktop {

struct IconPicture {
  int size;
  QColor colour;
  bool png;  // a PNG stream, else a 32-bit bitmap with its mask
};

// A resource image: its RT_ICON number and bytes, and the group entry's fields.
struct ResourceIcon {
  std::uint16_t id;
  IconPicture picture;
};

std::string IconImageBytes(const IconPicture& picture);

// A 64-bit (or 32-bit) program whose resources hold these icon groups, in this order.
std::string MakeProgram(const std::vector<std::vector<ResourceIcon>>& groups, bool pe32plus = true);

// An icon file with these images.
std::string MakeIconFile(const std::vector<IconPicture>& pictures);

// Offsets into what MakeProgram lays out, for tests that damage one structure.
constexpr std::size_t kPeHeader = 0x40;
constexpr std::size_t kResourceSection = 0x400;

}  // namespace testdesktop
