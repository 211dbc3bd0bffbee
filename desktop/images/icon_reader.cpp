// A Portable Executable file keeps its resources in a three-level tree (type, name, language)
// inside the section that its resource data directory points at; an icon group there lists
// its images by their RT_ICON numbers. An icon file lists the same images with offsets. Each
// image, a PNG stream or a device-independent bitmap with its mask, is handed to Qt as an
// icon file of one image. Every offset and size is checked against the file before it is read.
#include "desktop/images/icon_reader.h"

#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/host_file.h"

namespace desktop {

namespace {

constexpr std::uint32_t kIconType = 3;        // RT_ICON
constexpr std::uint32_t kIconGroupType = 14;  // RT_GROUP_ICON
// An image beyond this is no icon: 256 by 256 pixels of 32 bits with its mask take 0.3 MiB.
constexpr std::uint32_t kLargestImage = 16 * 1024 * 1024;

std::uint16_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Dword(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Word(bytes, at)) |
         static_cast<std::uint32_t>(Word(bytes, at + 2)) << 16;
}

class Reader {
 public:
  explicit Reader(win::FileHandle file) : file_(std::move(file)) {}

  std::optional<std::string> ReadAt(std::uint64_t offset, std::uint32_t size) const {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pread(file_.get(), bytes.data() + done, size - done, static_cast<off_t>(offset + done));
      if (n <= 0) {
        return std::nullopt;
      }
      done += static_cast<std::size_t>(n);
    }
    return bytes;
  }

 private:
  win::FileHandle file_;
};

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

// One icon image as its group or file lists it: the directory fields and the image's bytes.
struct IconImage {
  std::string entry;  // the first 8 bytes of the directory entry: size, colours, planes, bits
  std::string data;
};

QImage DecodeImage(const IconImage& image) {
  // An icon file of one image: the header, the entry with its offset, then the image.
  std::string file("\0\0\1\0\1\0", 6);
  file += image.entry;
  const auto size = static_cast<std::uint32_t>(image.data.size());
  for (int shift = 0; shift < 32; shift += 8) {
    file += static_cast<char>(size >> shift & 0xFF);
  }
  file += std::string("\x16\0\0\0", 4);
  file += image.data;
  return QImage::fromData(QByteArray::fromRawData(file.data(), static_cast<qsizetype>(file.size())),
                          "ICO");
}

std::vector<QImage> DecodeAll(const std::vector<IconImage>& images) {
  std::vector<QImage> decoded;
  for (const IconImage& image : images) {
    QImage one = DecodeImage(image);
    if (!one.isNull()) {
      decoded.push_back(std::move(one));
    }
  }
  return decoded;
}

class ResourceTree {
 public:
  ResourceTree(const Reader& file, std::vector<Section> sections, std::uint32_t root)
      : file_(file), sections_(std::move(sections)), root_(root) {}

  // The entries of the directory at `offset` from the root: (name or number, what it points at).
  std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> Directory(
      std::uint32_t offset) const {
    const auto header = ReadRva(root_ + static_cast<std::uint64_t>(offset), 16);
    if (!header) {
      return std::nullopt;
    }
    const std::uint32_t count = Word(*header, 12) + Word(*header, 14);
    const auto entries = ReadRva(root_ + static_cast<std::uint64_t>(offset) + 16, count * 8);
    if (!entries) {
      return std::nullopt;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    for (std::uint32_t i = 0; i < count; ++i) {
      list.emplace_back(Dword(*entries, i * 8), Dword(*entries, i * 8 + 4));
    }
    return list;
  }

  // What the tree holds for a type and name: its first language's data.
  std::optional<std::string> Data(std::uint32_t nameLevelEntry) const {
    if (!(nameLevelEntry & 0x80000000u)) {
      return std::nullopt;
    }
    const auto languages = Directory(nameLevelEntry & 0x7FFFFFFFu);
    if (!languages || languages->empty() || (languages->front().second & 0x80000000u)) {
      return std::nullopt;
    }
    const auto leaf = ReadRva(root_ + static_cast<std::uint64_t>(languages->front().second), 16);
    if (!leaf || Dword(*leaf, 4) > kLargestImage) {
      return std::nullopt;
    }
    return ReadRva(Dword(*leaf, 0), Dword(*leaf, 4));
  }

  // The name level under a resource type, found by its number.
  std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> Type(
      std::uint32_t type) const {
    const auto types = Directory(0);
    if (!types) {
      return std::nullopt;
    }
    for (const auto& [id, target] : *types) {
      if (id == type && (target & 0x80000000u)) {
        return Directory(target & 0x7FFFFFFFu);
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> ReadRva(std::uint64_t rva, std::uint32_t size) const {
    for (const Section& section : sections_) {
      const std::uint64_t start = section.virtualAddress;
      const std::uint64_t extent = std::max(section.virtualSize, section.rawSize);
      if (rva >= start && rva < start + extent) {
        const std::uint64_t inSection = rva - start;
        if (inSection + size > section.rawSize) {
          return std::nullopt;
        }
        return file_.ReadAt(section.rawOffset + inSection, size);
      }
    }
    return std::nullopt;
  }

  const Reader& file_;
  std::vector<Section> sections_;
  std::uint32_t root_;
};

std::vector<IconImage> ReadExecutableIcon(const Reader& file, int index) {
  const auto dos = file.ReadAt(0, 64);
  if (!dos || dos->compare(0, 2, "MZ") != 0) {
    return {};
  }
  const std::uint32_t peOffset = Dword(*dos, 0x3C);
  const auto pe = file.ReadAt(peOffset, 24);
  if (!pe || pe->compare(0, 4, std::string("PE\0\0", 4)) != 0) {
    return {};
  }
  const std::uint16_t sectionCount = Word(*pe, 6);
  const std::uint16_t optionalSize = Word(*pe, 20);
  const auto optional = file.ReadAt(peOffset + 24ull, optionalSize);
  if (!optional || optionalSize < 2) {
    return {};
  }
  // The data directories follow the fields that PE32 and PE32+ lay out differently.
  const std::uint16_t magic = Word(*optional, 0);
  const std::size_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  constexpr std::size_t kResourceDirectory = 2;
  if (directories == 0 || optionalSize < directories + (kResourceDirectory + 1) * 8 ||
      Dword(*optional, directories - 4) <= kResourceDirectory) {
    return {};
  }
  const std::uint32_t resourceRva = Dword(*optional, directories + kResourceDirectory * 8);
  const auto table = file.ReadAt(peOffset + 24ull + optionalSize, sectionCount * 40u);
  if (!table || resourceRva == 0) {
    return {};
  }
  std::vector<Section> sections;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::size_t at = i * 40u;
    sections.push_back({Dword(*table, at + 12), Dword(*table, at + 8), Dword(*table, at + 16),
                        Dword(*table, at + 20)});
  }
  const ResourceTree tree(file, std::move(sections), resourceRva);

  const auto groups = tree.Type(kIconGroupType);
  if (!groups || index < 0 || static_cast<std::size_t>(index) >= groups->size()) {
    return {};
  }
  const auto group = tree.Data((*groups)[static_cast<std::size_t>(index)].second);
  const auto icons = tree.Type(kIconType);
  if (!group || !icons || group->size() < 6 || Word(*group, 2) != 1) {
    return {};
  }
  std::vector<IconImage> images;
  const std::size_t count = Word(*group, 4);
  for (std::size_t i = 0; i < count && 6 + (i + 1) * 14 <= group->size(); ++i) {
    const std::size_t at = 6 + i * 14;
    const std::uint16_t id = Word(*group, at + 12);
    for (const auto& [name, target] : *icons) {
      if (name == id) {
        if (auto data = tree.Data(target)) {
          images.push_back({group->substr(at, 8), std::move(*data)});
        }
        break;
      }
    }
  }
  return images;
}

std::vector<IconImage> ReadIconFile(const Reader& file, int index) {
  const auto header = file.ReadAt(0, 6);
  if (index != 0 || !header || Word(*header, 0) != 0 || Word(*header, 2) != 1) {
    return {};
  }
  const std::uint16_t count = Word(*header, 4);
  const auto entries = file.ReadAt(6, count * 16u);
  if (!entries) {
    return {};
  }
  std::vector<IconImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * 16;
    const std::uint32_t size = Dword(*entries, at + 8);
    if (size > kLargestImage) {
      continue;
    }
    if (auto data = file.ReadAt(Dword(*entries, at + 12), size)) {
      images.push_back({entries->substr(at, 8), std::move(*data)});
    }
  }
  return images;
}

}  // namespace

std::vector<QImage> ReadIcon(const std::filesystem::path& host, int index) {
  win::FileHandle handle = win::OpenRegularFile(host);
  if (!handle) {
    return {};
  }
  const Reader file(std::move(handle));
  const auto magic = file.ReadAt(0, 2);
  if (!magic) {
    return {};
  }
  return DecodeAll(magic->compare("MZ") == 0 ? ReadExecutableIcon(file, index)
                                             : ReadIconFile(file, index));
}

}  // namespace desktop
