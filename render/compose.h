// Drawing the frames of an action: every layer's image placed on its offset, mirrored, scaled,
// rotated and tinted, composited in order onto one RGBA canvas. The canvas of an action covers
// all of its frames, so that a played or exported animation keeps its place from frame to frame.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/act.h"
#include "formats/error.h"
#include "frames/sprite_frame.h"
#include "render/render.h"

namespace tessel {

// A rectangle in a frame's coordinates: x to the right and y down from the frame's origin (the
// character's feet), right and bottom exclusive.
struct CanvasRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;

  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  // The smallest rectangle holding both; an empty one adds nothing.
  CanvasRect United(const CanvasRect& other) const;

  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// A sprite's images as the layers see them: type 0 counts the 8-bit frames, type 1 the 24-bit
// ones, each in sequence order. Rendered once with index 0 and alpha transparent.
struct ActionImages {
  std::vector<RgbaImage> indexed;
  std::vector<RgbaImage> rgba;

  // The image a layer draws, or null for an empty layer, an unknown type or a missing image.
  const RgbaImage* Find(const ActLayer& layer) const;
};
ActionImages MakeActionImages(const FrameSequence& frames);

// Where one layer lands. Its image, scaled to round(width x |scale x|) by
// round(height x |scale y|) pixels, is centred on (x, y): for an odd drawn width the extra column
// falls right of x, for an odd height the extra row below y (after a quarter turn the sides as
// they stand on screen count). It is flipped when mirrored (a negative scale flips too, and both
// together cancel) and turned `rotation` degrees clockwise about that centre. Sampling is
// nearest-neighbour; the tint multiplies each channel, alpha included.
struct LayerPlacement {
  enum class Kind { kNothing, kDrawn, kTooLarge } kind = Kind::kNothing;
  CanvasRect bounds;  // the pixels the layer may touch
};
LayerPlacement PlaceLayer(const ActLayer& layer, const RgbaImage& image);

// The union of a frame's layer bounds; `tooLarge` is set when a layer's drawn size exceeds
// kMaxRenderSide.
CanvasRect FrameBounds(const ActFrame& frame, const ActionImages& images, bool* tooLarge = nullptr);

// Draws `frame` onto a transparent canvas covering `canvas`, layers in order with alpha-over
// compositing (straight alpha). Layers whose drawn size exceeds kMaxRenderSide are left out.
// An empty image when `canvas` is empty or has a side above kMaxRenderSide.
RgbaImage ComposeFrame(const ActFrame& frame, const ActionImages& images, const CanvasRect& canvas);

// Every pixel repeated `factor` times in both directions (factor >= 1).
RgbaImage ScaleNearest(const RgbaImage& image, int factor);

struct ComposedAction {
  CanvasRect canvas;  // before scaling, in frame coordinates
  std::vector<RgbaImage> frames;
  std::vector<double> milliseconds;  // how long each frame shows
};

// All frames of action `action` on the action's common canvas, enlarged `scale` times. An action
// that draws nothing gets a 1 x 1 transparent canvas at the origin. Fails with kIndexOutOfRange
// for a missing action, kCanvasTooLarge (item: the action) when the canvas would have a side
// above kMaxRenderSide, and kNeedsTooMuchMemory when its frames would not fit the memory limit.
Status ComposeAction(const ActFile& act, std::size_t action, const ActionImages& images, int scale,
                     ComposedAction& out);

}  // namespace tessel
