// Decodes any input as an SPR file; whatever decodes must encode and decode again to the same
// pixels and alpha.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "formats/spr.h"
#include "fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessel;
  FrameSequence frames;
  SprInfo info;
  if (!DecodeSpr(std::span<const std::uint8_t>(data, size), frames, &info).ok()) return 0;
  if (info.images.size() != frames.size()) std::abort();
  if (frames.empty()) return 0;

  std::vector<std::uint8_t> encoded;
  if (!EncodeSpr(frames, encoded).ok()) std::abort();
  FrameSequence again;
  if (!DecodeSpr(encoded, again).ok() || again.size() != frames.size()) std::abort();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (again[i].pixels != frames[i].pixels || again[i].alpha != frames[i].alpha ||
        again[i].infoHeader != frames[i].infoHeader || again[i].palette != frames.back().palette) {
      std::abort();
    }
  }
  return 0;
}
