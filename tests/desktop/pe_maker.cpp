/*
 * Builds, byte by byte, the Windows programs and icon files that the icon tests read. Put16 and
 * Put32 write little-endian integers at absolute offsets and grow the string as needed, so no
 * layout has to be sized in advance. IconImageBytes encodes one picture either as a PNG or as a
 * 32-bit bitmap with its mask. MakeProgram stores those bytes as RT_ICON resources and adds one
 * RT_GROUP_ICON directory per group, whose entries, built by EntryFields, refer to the icons by
 * ID; MakeIconFile puts the same entries and bytes into an icon file. The resource tree is built
 * first, so that its final size can go into the headers placed in front of it.
 */
#include "tests/desktop/pe_maker.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>

namespace testdesktop {

namespace {

// Writes the low 16 bits of value at offset at, low byte first. Higher bits are dropped, and any
// gap before at is filled with zero bytes.
void Put16(std::string& bytes, std::size_t at, std::uint32_t value) {
  if (bytes.size() < at + 2) {
    bytes.resize(at + 2);
  }
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

// The address at which the resource section is mapped. Data entries hold this address plus the
// data's offset in the tree, and the section header maps it back to file offset kResourceSection.
constexpr std::uint32_t kResourceRva = 0x2000;

// The entry fields that an icon group and an icon file share: size, colours, planes, bits.
std::string EntryFields(const IconPicture& picture, std::uint32_t bytes) {
  std::string fields(12, '\0');
  // Width and height take one byte each, where 0 stands for 256 or more. The colour count and
  // reserved bytes stay zero, planes is 1, bits per pixel is 32, and the last four bytes give the
  // image's byte count.
  fields[0] = static_cast<char>(picture.size >= 256 ? 0 : picture.size);
  fields[1] = fields[0];
  Put16(fields, 4, 1);
  Put16(fields, 6, 32);
  Put32(fields, 8, bytes);
  return fields;
}

}  // namespace

std::string IconImageBytes(const IconPicture& picture) {
  if (picture.png) {
    QImage image(picture.size, picture.size, QImage::Format_ARGB32);
    image.fill(picture.colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
  }
  const int size = picture.size;
  std::string dib(40, '\0');
  // A 40-byte bitmap info header holding width, doubled height, one plane and 32 bits per pixel;
  // compression and every later field stay zero.
  Put32(dib, 0, 40);
  Put32(dib, 4, static_cast<std::uint32_t>(size));
  Put32(dib, 8, static_cast<std::uint32_t>(size * 2));  // the colour rows and the mask's
  Put16(dib, 12, 1);
  Put16(dib, 14, 32);
  // One pixel per loop, in the order blue, green, red, alpha.
  for (int i = 0; i < size * size; ++i) {
    dib += static_cast<char>(picture.colour.blue());
    dib += static_cast<char>(picture.colour.green());
    dib += static_cast<char>(picture.colour.red());
    dib += static_cast<char>(picture.colour.alpha());
  }
  // The mask has one bit per pixel, with each row padded to four bytes, giving (size + 31) / 32 *
  // 4 bytes a row: a 16-pixel image gets 4 bytes a row, 64 bytes in all, every bit zero.
  dib.append(static_cast<std::size_t>((size + 31) / 32 * 4 * size), '\0');
  return dib;
}

std::string MakeProgram(const std::vector<std::vector<ResourceIcon>>& groups, bool pe32plus) {
  // The icons of all groups are flattened in order; each icon's position picks its language
  // directory slot and its data entry slot.
  std::vector<const ResourceIcon*> icons;
  for (const auto& group : groups) {
    for (const ResourceIcon& icon : group) {
      icons.push_back(&icon);
    }
  }
  // The tree: root, the two name levels, a language level for each resource, the data entries,
  // then the data.
  const std::size_t iconNames = 32;
  const std::size_t groupNames = iconNames + 16 + icons.size() * 8;
  std::size_t at = groupNames + 16 + groups.size() * 8;
  const std::size_t languages = at;
  const std::size_t resources = icons.size() + groups.size();
  const std::size_t dataEntries = languages + resources * 24;
  at = dataEntries + resources * 16;

  std::string tree;
  // The root has two ID entries, 3 for icons and 14 for icon groups, in ascending order; the top
  // bit of each offset marks a subdirectory.
  Put16(tree, 14, 2);
  Put32(tree, 16, 3);
  Put32(tree, 20, 0x80000000u | iconNames);
  Put32(tree, 24, 14);
  Put32(tree, 28, 0x80000000u | groupNames);
  Put16(tree, iconNames + 14, static_cast<std::uint32_t>(icons.size()));
  Put16(tree, groupNames + 14, static_cast<std::uint32_t>(groups.size()));

  std::size_t resource = 0;
  // Each resource gets a name entry with its ID, a language directory with one entry for language
  // 0x409, and a data entry, whose offset has no top bit set because it is a leaf.
  const auto addResource = [&](std::size_t nameEntry, std::uint32_t id, const std::string& data) {
    const std::size_t language = languages + resource * 24;
    const std::size_t dataEntry = dataEntries + resource * 16;
    Put32(tree, nameEntry, id);
    Put32(tree, nameEntry + 4, 0x80000000u | language);
    Put16(tree, language + 14, 1);
    Put32(tree, language + 16, 0x409);
    Put32(tree, language + 20, static_cast<std::uint32_t>(dataEntry));
    // Data is aligned to four bytes. The tree is grown to that point first, so the data always
    // goes after any padding.
    at = (at + 3) & ~std::size_t{3};
    Put32(tree, dataEntry, static_cast<std::uint32_t>(kResourceRva + at));
    Put32(tree, dataEntry + 4, static_cast<std::uint32_t>(data.size()));
    tree.resize(std::max(tree.size(), at));
    tree.replace(at, data.size(), data);
    at += data.size();
    ++resource;
  };
  for (std::size_t i = 0; i < icons.size(); ++i) {
    addResource(iconNames + 16 + i * 8, icons[i]->id, IconImageBytes(icons[i]->picture));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // A group directory holds reserved 0, type 1 and the image count, then for each image the 12
    // shared bytes and its 2-byte RT_ICON ID; groups are numbered from 1.
    std::string group(6, '\0');
    Put16(group, 2, 1);
    Put16(group, 4, static_cast<std::uint32_t>(groups[g].size()));
    for (const ResourceIcon& icon : groups[g]) {
      group += EntryFields(icon.picture,
                           static_cast<std::uint32_t>(IconImageBytes(icon.picture).size()));
      group += std::string(2, '\0');
      Put16(group, group.size() - 2, icon.id);
    }
    addResource(groupNames + 16 + g * 8, static_cast<std::uint32_t>(g + 1), group);
  }

  // The headers fill the first kResourceSection bytes, so the tree appended after them starts at
  // that file offset.
  std::string file(kResourceSection, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, kPeHeader);
  file.replace(kPeHeader, 4, std::string("PE\0\0", 4));
  // The 64-bit optional header is 240 bytes with data directories from offset 112, and the 32-bit
  // header is 224 bytes with them from 96. The directory count of 16 sits just before them, and
  // the resource directory is entry 2, at +16.
  const std::size_t optionalSize = pe32plus ? 240 : 224;
  const std::size_t directories = pe32plus ? 112 : 96;
  Put16(file, kPeHeader + 4, pe32plus ? 0x8664 : 0x14C);
  Put16(file, kPeHeader + 6, 1);
  Put16(file, kPeHeader + 20, static_cast<std::uint32_t>(optionalSize));
  const std::size_t optional = kPeHeader + 24;
  Put16(file, optional, pe32plus ? 0x20B : 0x10B);
  Put32(file, optional + directories - 4, 16);
  Put32(file, optional + directories + 16, kResourceRva);
  Put32(file, optional + directories + 20, static_cast<std::uint32_t>(tree.size()));
  const std::size_t section = optional + optionalSize;
  // The section header gives name, virtual size, virtual address, raw size and raw offset, all
  // covering exactly the tree.
  file.replace(section, 5, ".rsrc");
  Put32(file, section + 8, static_cast<std::uint32_t>(tree.size()));
  Put32(file, section + 12, kResourceRva);
  Put32(file, section + 16, static_cast<std::uint32_t>(tree.size()));
  Put32(file, section + 20, kResourceSection);
  return file + tree;
}

std::string MakeIconFile(const std::vector<IconPicture>& pictures) {
  std::string header(6, '\0');
  Put16(header, 2, 1);
  Put16(header, 4, static_cast<std::uint32_t>(pictures.size()));
  std::string data;
  // Image data follows the 6-byte header and the 16-byte entries, so with two pictures the first
  // image starts at 38 and each later one follows the bytes before it.
  const std::size_t first = 6 + pictures.size() * 16;
  for (const IconPicture& picture : pictures) {
    const std::string bytes = IconImageBytes(picture);
    header += EntryFields(picture, static_cast<std::uint32_t>(bytes.size()));
    header += std::string(4, '\0');
    Put32(header, header.size() - 4, static_cast<std::uint32_t>(first + data.size()));
    data += bytes;
  }
  return header + data;
}

}  // namespace testdesktop
