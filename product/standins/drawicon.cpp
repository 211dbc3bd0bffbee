// drawicon: writes the icons of the stand-in programs as Windows .ico files, drawn here so that
// no picture has to be kept in the repository.
//
//   drawicon player|editor OUT.ico
//
// Each file holds a 32 x 32 and a 16 x 16 image, 32 bits a pixel with an alpha channel, and
// the one-bit transparency mask that older readers go by.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Colour {
  std::uint8_t r, g, b, a;
};

// The player: a play triangle on a round blue disc. The editor: a pencil stroke across a
// rounded green square.
Colour Pixel(bool player, double x, double y) {
  const Colour clear{0, 0, 0, 0};
  const Colour white{255, 255, 255, 255};
  const double cx = x - 0.5, cy = y - 0.5;
  if (player) {
    if (cx * cx + cy * cy > 0.25) {
      return clear;
    }
    const bool inTriangle = x >= 0.36 && x <= 0.76 && std::fabs(y - 0.5) <= (0.76 - x) * 0.62;
    return inTriangle ? white : Colour{32, 64, 176, 255};
  }
  const double corner = 0.18;
  const double dx = std::fmax(std::fabs(cx) - (0.5 - corner), 0.0);
  const double dy = std::fmax(std::fabs(cy) - (0.5 - corner), 0.0);
  if (dx * dx + dy * dy > corner * corner) {
    return clear;
  }
  const double along = (x + (1.0 - y)) / 2.0, across = std::fabs(x - (1.0 - y));
  const bool inStroke = across < 0.16 && along > 0.2 && along < 0.8;
  return inStroke ? white : Colour{32, 140, 64, 255};
}

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xffff));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// One image as an icon resource holds it: a bitmap header of twice the height, the pixels
// bottom-up in BGRA order, then the mask bottom-up, its rows padded to 32 bits.
std::string Image(bool player, int size) {
  const int maskRow = (size + 31) / 32 * 4;
  std::string out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(size * 2));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(size * size * 4 + maskRow * size));
  for (int i = 0; i < 4; ++i) {
    Put32(out, 0);
  }
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskRow * size), 0);
  for (int row = size - 1; row >= 0; --row) {
    for (int col = 0; col < size; ++col) {
      const Colour c = Pixel(player, (col + 0.5) / size, (row + 0.5) / size);
      out.push_back(static_cast<char>(c.b));
      out.push_back(static_cast<char>(c.g));
      out.push_back(static_cast<char>(c.r));
      out.push_back(static_cast<char>(c.a));
      if (c.a == 0) {
        mask[static_cast<std::size_t>((size - 1 - row) * maskRow + col / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (col % 8));
      }
    }
  }
  out.append(mask.begin(), mask.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "player") != 0 && std::strcmp(argv[1], "editor") != 0)) {
    std::fprintf(stderr, "usage: drawicon player|editor OUT.ico\n");
    return 2;
  }
  const bool player = std::strcmp(argv[1], "player") == 0;
  const int sizes[] = {32, 16};
  std::string header, images;
  Put16(header, 0);
  Put16(header, 1);
  Put16(header, 2);
  const std::uint32_t firstImage = 6 + 16 * 2;
  for (int size : sizes) {
    const std::string image = Image(player, size);
    header.push_back(static_cast<char>(size));
    header.push_back(static_cast<char>(size));
    header.push_back(0);
    header.push_back(0);
    Put16(header, 1);
    Put16(header, 32);
    Put32(header, static_cast<std::uint32_t>(image.size()));
    Put32(header, firstImage + static_cast<std::uint32_t>(images.size()));
    images += image;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << header << images;
  out.close();
  if (!out) {
    std::fprintf(stderr, "drawicon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
