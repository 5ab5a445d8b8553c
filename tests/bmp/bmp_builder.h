// Small BMP files built field by field, so that a test can state the one field that lies.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel::test {

struct BmpLayout {
  std::uint16_t bfType = kBitmapSignature;
  std::optional<std::uint32_t> bfOffBits;  // default: right after the masks and colour table
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 2;
  std::int32_t biHeight = 2;
  std::uint16_t biBitCount = 8;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::uint32_t biClrUsed = 0;
  // Written after the 40 bytes of the info header: inside a longer header (biSize > 40 leaves
  // room for them; the rest of a longer header is zero) or after a 40-byte one.
  std::vector<std::uint32_t> masks;
  std::vector<PaletteEntry> table;
  std::vector<std::uint8_t> pixels;
};

std::vector<std::uint8_t> BuildBmp(const BmpLayout& layout);

// A table of `n` entries whose entry i is (i, 2i, 3i, 0) as blue, green, red, fourth byte.
std::vector<PaletteEntry> RampTable(int n);

}  // namespace tessel::test
