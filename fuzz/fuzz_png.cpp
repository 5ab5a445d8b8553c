// Feeds arbitrary bytes to the PNG reader and, when they decode, checks what the writer promises:
// the frame written and read again comes back with the same pixels, palette and alpha.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "formats/limits.h"
#include "formats/png/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small inputs can still claim large images; keep each run's memory modest.
  static const bool limited = (tessel::SetMemoryLimit(std::uint64_t{64} << 20), true);
  (void)limited;
  tessel::SpriteFrame frame;
  bool hasColourTable = false;
  if (!tessel::DecodePng(std::span(data, size), frame, hasColourTable)) return 0;
  if (hasColourTable != (frame.infoHeader.biBitCount == 8)) std::abort();

  std::vector<std::uint8_t> png;
  if (!tessel::EncodeFramePng(frame, png)) std::abort();
  tessel::SpriteFrame again;
  bool againTable = false;
  if (!tessel::DecodePng(png, again, againTable) || againTable != hasColourTable) std::abort();
  if (again.pixels != frame.pixels || again.alpha != frame.alpha) std::abort();
  if (hasColourTable && again.palette != frame.palette) std::abort();
  return 0;
}
