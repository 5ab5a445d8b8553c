// Frames as pictures: straight (not premultiplied) RGBA, top row first. The editor's preview, the
// converter and the animation export all draw frames through here, so that they agree on what
// is transparent.
#pragma once

#include <cstdint>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes: red, green, blue, alpha

  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

struct RenderOptions {
  // Index 0 of 8-bit frames is the background and the alpha of 32-bit frames is kept: both show
  // as transparent. Off: the raw picture, index 0 in its palette colour and every pixel opaque.
  bool transparency = true;
};

// Larger sides than this are not sprite frames; such a frame renders as an empty image rather
// than asking for gigabytes.
inline constexpr std::int32_t kMaxRenderSide = 32768;

// The frame as RGBA. An empty image for a frame whose header gives no drawable size (or a side
// above kMaxRenderSide) or an unknown depth. Pixels that the frame's array does not hold (a
// short array) render as transparent black.
RgbaImage RenderFrame(const SpriteFrame& frame, const RenderOptions& options = {});

}  // namespace tessel
