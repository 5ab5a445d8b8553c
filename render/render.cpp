/*
 * Converts a sprite frame of 8 or 24 bits into top-down RGBA, looking 8-bit pixels up in the
 * palette and reordering 24-bit ones from blue, green, red, with alpha from a separate plane. The
 * output starts as zeros, so pixels missing from the source stay transparent.
 */
#include "render/render.h"

#include <algorithm>
#include <cstddef>

namespace tessel {

RgbaImage RenderFrame(const SpriteFrame& frame, const RenderOptions& options) {
  const BitmapInfoHeader& info = frame.infoHeader;
  const std::uint16_t bits = info.biBitCount;
  // Checked before the casts to std::size_t, which would turn a negative side into a huge one.
  if (info.biWidth <= 0 || info.biHeight <= 0 || info.biWidth > kMaxRenderSide ||
      info.biHeight > kMaxRenderSide || (bits != 8 && bits != 24)) {
    return {};
  }
  RgbaImage image;
  image.width = info.biWidth;
  image.height = info.biHeight;
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  image.pixels.assign(width * height * 4, 0);

  const auto stride = static_cast<std::size_t>(RowStride(bits, info.biWidth));
  const std::size_t bytesPerPixel = bits / 8;
  const std::vector<std::uint8_t>& src = frame.pixels;
  // The alpha plane holds one byte per pixel without row padding. One that is too short is ignored
  // as a whole, and the frame is drawn opaque.
  const bool hasAlpha = bits == 24 && frame.alpha.size() >= width * height;

  // A 256-entry lookup of the palette as RGBA, index 0 cleared when it is the background.
  std::uint8_t lut[256][4];
  if (bits == 8) {
    for (std::size_t i = 0; i < 256; ++i) {
      const PaletteEntry& e = frame.palette[i];
      lut[i][0] = e.red;
      lut[i][1] = e.green;
      lut[i][2] = e.blue;
      lut[i][3] = 255;
    }
    if (options.transparency) lut[0][3] = 0;
  }

  for (std::size_t row = 0; row < height; ++row) {
    // Frame rows are stored bottom-up.
    const std::size_t start = (height - 1 - row) * stride;
    std::uint8_t* out = image.pixels.data() + row * width * 4;
    // Later rows start earlier in the array, so a short array lacks the top of the picture: skip
    // the row and go on.
    if (start >= src.size()) continue;
    // Counts whole pixels only: 20 bytes left at 3 bytes per pixel give 6.
    const std::size_t have = std::min(width, (src.size() - start) / bytesPerPixel);
    const std::uint8_t* in = src.data() + start;
    if (bits == 8) {
      for (std::size_t x = 0; x < have; ++x, out += 4) {
        const std::uint8_t* c = lut[in[x]];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out[3] = c[3];
      }
    } else {
      const std::uint8_t* a = hasAlpha ? frame.alpha.data() + (height - 1 - row) * width : nullptr;
      for (std::size_t x = 0; x < have; ++x, out += 4, in += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = options.transparency && a != nullptr ? a[x] : 255;
      }
    }
  }
  return image;
}

}  // namespace tessel
