// Feeds arbitrary bytes to the palette reader and, when they decode, remaps a frame built from the
// same bytes onto the result, checking what remapping promises: every pixel keeps its colour or
// its index, fill bytes stay as they were, and only spare target entries differ from the target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "fuzz_limits.h"

using tessel::Palette;
using tessel::SpriteFrame;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Palette target{};
  if (!tessel::DecodePalette(bytes, target)) return 0;

  // The frame's palette mixes the target's own colours at other indices (so that searches find
  // them), colours the target may lack, and entries left as they are; the size and the pixels come
  // from the input too.
  Palette framePalette = target;
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t pick = data[(i * 17 + 3) % size];
    if (pick % 3 == 1) framePalette[i] = target[data[(i * 29 + 5) % size]];
    if (pick % 3 == 2) framePalette[i] = {pick, static_cast<std::uint8_t>(i), 0x5A, 0};
  }
  const int width = 1 + data[size - 1] % 9;  // a decoded file holds at least 778 bytes
  const int height = 1 + data[size - 2] % 5;
  SpriteFrame frame = tessel::MakeFrame(width, height, 8, framePalette);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = data[(i * 131 + 7) % size];
  }
  const SpriteFrame before = frame;
  if (!tessel::MatchPalette(target, frame)) std::abort();

  const auto stride = static_cast<std::size_t>(tessel::RowStride(8, width));
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::uint8_t was = before.pixels[i];
    const std::uint8_t now = frame.pixels[i];
    const bool fill = i % stride >= static_cast<std::size_t>(width);
    if (fill ? now != was : now != was && frame.palette[now] != before.palette[was]) std::abort();
  }
  for (std::size_t i = 0; i < 256; ++i) {
    if (frame.palette[i] == target[i]) continue;
    if (i == 0 || target[i] != target[i - 1]) std::abort();
    for (const auto& entry : before.palette) {
      if (entry == target[i]) std::abort();
    }
  }

  // Whatever decodes must encode to a file that decodes to the same palette.
  Palette again{};
  if (!tessel::DecodePalette(tessel::EncodePalette(target, false), again) || again != target) {
    std::abort();
  }
  return 0;
}
