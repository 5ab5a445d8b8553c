/*
 * Draws the layers of an action's frames onto RGBA canvases. Sprite frames are first rendered into
 * two lists, which layers address by image type and number. Place turns a layer into a transform
 * and a box; both the measuring pass and the drawing pass go through it, so they agree on where a
 * layer lands. ComposeAction measures all frames of an action for one common canvas, checks size
 * and memory, then composes and enlarges each frame.
 */
#include "render/compose.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "formats/limits.h"

namespace tessel {
namespace {

// The geometry of one drawn layer, for mapping canvas pixels back to image pixels.
struct Transform {
  // In canvas coordinates; it ends in .5 when the side on screen is odd.
  double cx = 0;  // the centre of the drawn box
  double cy = 0;
  double kx = 1;  // image pixels to drawn pixels, signed: negative flips
  double ky = 1;
  double cosine = 1;
  double sine = 0;
  double halfWidth = 0;  // of the image, in image pixels
  double halfHeight = 0;
};

// cos and sin of a whole number of degrees, exact for the quarter turns (a turned sprite should
// land on whole pixels, not one row off because cos 90 is 6e-17).
void Turn(std::int32_t degrees, double& cosine, double& sine) {
  // The remainder keeps the sign of its left side, so 360 is added and the remainder taken again:
  // -90 becomes 270.
  const int d = static_cast<int>(((static_cast<std::int64_t>(degrees) % 360) + 360) % 360);
  switch (d) {
    case 0:
      cosine = 1, sine = 0;
      return;
    case 90:
      cosine = 0, sine = 1;
      return;
    case 180:
      cosine = -1, sine = 0;
      return;
    case 270:
      cosine = 0, sine = -1;
      return;
    default: {
      const double radians = d * 3.14159265358979323846 / 180;
      cosine = std::cos(radians);
      sine = std::sin(radians);
    }
  }
}

// Fills `t` and `bounds` only when it returns kDrawn, so callers must look at the result before
// using either.
LayerPlacement::Kind Place(const ActLayer& layer, const RgbaImage& image, Transform& t,
                           CanvasRect& bounds) {
  using Kind = LayerPlacement::Kind;
  if (image.empty()) return Kind::kNothing;
  const double sx = layer.scaleX;
  const double sy = layer.scaleY;
  // NaN must be stopped here: it compares false with everything, so it would pass both size tests
  // below and reach the casts to integers.
  if (!std::isfinite(sx) || !std::isfinite(sy)) return Kind::kNothing;
  const double drawnW = std::round(image.width * std::fabs(sx));
  const double drawnH = std::round(image.height * std::fabs(sy));
  if (drawnW < 1 || drawnH < 1) return Kind::kNothing;
  if (drawnW > kMaxRenderSide || drawnH > kMaxRenderSide) return Kind::kTooLarge;

  // A negative scale and the mirror flag cancel out: scaleX -1 with mirror set is drawn unflipped.
  const bool flip = (sx < 0) != (layer.mirror != 0);
  // The factor comes from the rounded size, not from the scale, so that the image fills its box
  // exactly: 5 pixels at 1.5 round to 8 and give 1.6.
  t.kx = drawnW / image.width * (flip ? -1 : 1);
  t.ky = drawnH / image.height * (sy < 0 ? -1 : 1);
  t.halfWidth = image.width / 2.0;
  t.halfHeight = image.height / 2.0;
  Turn(layer.rotation, t.cosine, t.sine);
  // The box is centred on whole pixels by its size on screen: a quarter turn swaps the sides, so
  // that an odd side still puts its extra pixel right of or below the offset.
  const bool sideways = t.cosine == 0;
  const double screenW = sideways ? drawnH : drawnW;
  const double screenH = sideways ? drawnW : drawnH;
  // With x = 10, a width of 5 gives 10 - 2 + 2.5 = 10.5 and covers pixels 8 to 12, while a width
  // of 4 gives 10 and covers 8 to 11.
  t.cx = layer.x - std::floor(screenW / 2) + screenW / 2;
  t.cy = layer.y - std::floor(screenH / 2) + screenH / 2;

  // The turned box's corners.
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const double ex : {-drawnW / 2, drawnW / 2}) {
    for (const double ey : {-drawnH / 2, drawnH / 2}) {
      const double x = t.cx + ex * t.cosine - ey * t.sine;
      const double y = t.cy + ex * t.sine + ey * t.cosine;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  // Rounded outwards, so pixels the box only partly touches are included; DrawLayer skips those
  // whose centre misses the image. Right and bottom are exclusive.
  bounds = {static_cast<std::int64_t>(std::floor(minX)),
            static_cast<std::int64_t>(std::floor(minY)), static_cast<std::int64_t>(std::ceil(maxX)),
            static_cast<std::int64_t>(std::ceil(maxY))};
  return Kind::kDrawn;
}

// The 127 rounds to the nearest value, and 255 acts as one: 255 times b gives b back, and 128
// times 128 gives 16511 / 255 = 64.
std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// Straight-alpha "source over destination".
void Over(std::uint8_t* dst, const std::uint8_t src[4]) {
  const unsigned sa = src[3];
  if (sa == 0) return;
  const unsigned da = dst[3];
  // An opaque source hides what is below and a clear destination adds nothing, so both cases are
  // plain copies.
  if (sa == 255 || da == 0) {
    std::copy(src, src + 4, dst);
    return;
  }
  const unsigned keep = da * (255 - sa);  // the destination's share, scaled by 255
  // An alpha of 128 over an opaque pixel gives 32640 + 32385 = 65025, which becomes 255 again
  // below. The source alpha is not zero here, so neither is this divisor.
  const unsigned total = sa * 255 + keep;
  for (int c = 0; c < 3; ++c) {
    // Colours are weighted by their alpha shares; the sum stays below about 16.7 million and fits
    // 32 bits.
    dst[c] = static_cast<std::uint8_t>((src[c] * sa * 255 + dst[c] * keep + total / 2) / total);
  }
  dst[3] = static_cast<std::uint8_t>((total + 127) / 255);
}

// Walks the canvas pixels and looks each one up in the image, rather than the reverse, so that
// turned or enlarged layers have no holes.
void DrawLayer(const ActLayer& layer, const RgbaImage& image, const CanvasRect& canvas,
               RgbaImage& out) {
  Transform t;
  CanvasRect box;
  if (Place(layer, image, t, box) != LayerPlacement::Kind::kDrawn) return;
  // Clipping to the canvas keeps the offsets into `out` within its rows. For a layer wholly
  // outside, an upper limit does not exceed its lower one and nothing is drawn.
  const std::int64_t left = std::max(box.left, canvas.left);
  const std::int64_t right = std::min(box.right, canvas.right);
  const std::int64_t top = std::max(box.top, canvas.top);
  const std::int64_t bottom = std::min(box.bottom, canvas.bottom);
  const auto width = static_cast<std::size_t>(out.width);
  for (std::int64_t y = top; y < bottom; ++y) {
    const double py = y + 0.5 - t.cy;
    std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y - canvas.top) * width * 4;
    for (std::int64_t x = left; x < right; ++x) {
      // The half samples at the pixel's centre. For a 2-pixel-wide image drawn 4 wide with cx = 2,
      // x = 1 gives -0.5 / 2 + 1 = 0.75 and column 0, and x = 2 gives 1.25 and column 1.
      const double px = x + 0.5 - t.cx;
      // Back through the turn, then the scale, into image pixels.
      const double qx = px * t.cosine + py * t.sine;
      const double qy = -px * t.sine + py * t.cosine;
      const double u = std::floor(qx / t.kx + t.halfWidth);
      const double v = std::floor(qy / t.ky + t.halfHeight);
      // The corners of a turned box lie outside the image. This test has to precede the casts
      // below, which need values that are not negative.
      if (u < 0 || v < 0 || u >= image.width || v >= image.height) continue;
      const std::uint8_t* s = image.pixels.data() +
                              (static_cast<std::size_t>(v) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(u)) *
                                  4;
      // The fourth tint value scales the alpha, so a 0 there makes the layer vanish; 255 in all
      // four leaves the pixel unchanged.
      const std::uint8_t tinted[4] = {Multiply(s[0], layer.tint[0]), Multiply(s[1], layer.tint[1]),
                                      Multiply(s[2], layer.tint[2]), Multiply(s[3], layer.tint[3])};
      Over(row + static_cast<std::size_t>(x - canvas.left) * 4, tinted);
    }
  }
}

}  // namespace

CanvasRect CanvasRect::United(const CanvasRect& other) const {
  // An empty rectangle is dropped rather than merged, so its coordinates cannot stretch the
  // result.
  if (other.empty()) return *this;
  if (empty()) return other;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

// Returns a pointer into one of the two lists, valid only while that list is not changed. A
// negative number, another image type or a number past the end gives null, and such layers are
// skipped by the callers here.
const RgbaImage* ActionImages::Find(const ActLayer& layer) const {
  if (layer.image < 0) return nullptr;
  const std::vector<RgbaImage>* list = nullptr;
  if (layer.imageType == static_cast<std::int32_t>(ActImageType::kIndexed)) list = &indexed;
  if (layer.imageType == static_cast<std::int32_t>(ActImageType::kRgba)) list = &rgba;
  if (list == nullptr || static_cast<std::size_t>(layer.image) >= list->size()) return nullptr;
  return &(*list)[static_cast<std::size_t>(layer.image)];
}

ActionImages MakeActionImages(const FrameSequence& frames) {
  ActionImages images;
  for (const SpriteFrame& frame : frames) {
    // Each list numbers its own images: for frames of 8, 24 and 8 bits, the third is indexed image
    // 1 and the second is RGBA image 0.
    if (frame.infoHeader.biBitCount == 8) images.indexed.push_back(RenderFrame(frame));
    if (frame.infoHeader.biBitCount == 24) images.rgba.push_back(RenderFrame(frame));
  }
  return images;
}

LayerPlacement PlaceLayer(const ActLayer& layer, const RgbaImage& image) {
  LayerPlacement placement;
  Transform t;
  placement.kind = Place(layer, image, t, placement.bounds);
  // A layer that is too large gets empty bounds too, so it does not widen the union in
  // FrameBounds.
  if (placement.kind != LayerPlacement::Kind::kDrawn) placement.bounds = {};
  return placement;
}

CanvasRect FrameBounds(const ActFrame& frame, const ActionImages& images, bool* tooLarge) {
  CanvasRect bounds;
  for (const ActLayer& layer : frame.layers) {
    const RgbaImage* image = images.Find(layer);
    if (image == nullptr) continue;
    const LayerPlacement p = PlaceLayer(layer, *image);
    // The flag is only ever raised, so one variable can collect over many frames; the caller has
    // to start it at false.
    if (p.kind == LayerPlacement::Kind::kTooLarge && tooLarge != nullptr) *tooLarge = true;
    bounds = bounds.United(p.bounds);
  }
  return bounds;
}

RgbaImage ComposeFrame(const ActFrame& frame, const ActionImages& images,
                       const CanvasRect& canvas) {
  if (canvas.empty() || canvas.width() > kMaxRenderSide || canvas.height() > kMaxRenderSide) {
    return {};
  }
  RgbaImage out;
  out.width = static_cast<int>(canvas.width());
  out.height = static_cast<int>(canvas.height());
  out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4,
                    0);
  // List order is drawing order: later layers cover earlier ones.
  for (const ActLayer& layer : frame.layers) {
    if (const RgbaImage* image = images.Find(layer)) DrawLayer(layer, *image, canvas, out);
  }
  return out;
}

RgbaImage ScaleNearest(const RgbaImage& image, int factor) {
  if (factor <= 1 || image.empty()) return image;
  RgbaImage out;
  out.width = image.width * factor;
  out.height = image.height * factor;
  const auto inWidth = static_cast<std::size_t>(image.width);
  const auto outWidth = static_cast<std::size_t>(out.width);
  out.pixels.resize(outWidth * static_cast<std::size_t>(out.height) * 4);
  for (std::size_t y = 0; y < static_cast<std::size_t>(out.height); ++y) {
    // The division repeats each source row: at factor 3, output rows 0 to 2 read row 0 and rows 3
    // to 5 read row 1. Columns work the same way.
    const std::uint8_t* in = image.pixels.data() + (y / factor) * inWidth * 4;
    std::uint8_t* row = out.pixels.data() + y * outWidth * 4;
    for (std::size_t x = 0; x < outWidth; ++x)
      std::copy(in + (x / factor) * 4, in + (x / factor) * 4 + 4, row + x * 4);
  }
  return out;
}

// The common canvas keeps sprites in place from one frame to the next. `out` is replaced only on
// success.
Status ComposeAction(const ActFile& act, std::size_t action, const ActionImages& images, int scale,
                     ComposedAction& out) {
  if (action >= act.actions.size() || scale < 1) {
    return Status::Fail(FormatError::kIndexOutOfRange);
  }
  const auto item = static_cast<std::int32_t>(action);
  const ActAction& a = act.actions[action];
  CanvasRect canvas;
  bool tooLarge = false;
  for (const ActFrame& frame : a.frames)
    canvas = canvas.United(FrameBounds(frame, images, &tooLarge));
  // An action that draws nothing still gets one clear pixel, because ComposeFrame returns an image
  // without pixels for an empty canvas.
  if (canvas.empty()) canvas = {0, 0, 1, 1};
  if (tooLarge || canvas.width() * scale > kMaxRenderSide ||
      canvas.height() * scale > kMaxRenderSide) {
    return Status::Fail(FormatError::kCanvasTooLarge, item);
  }
  const auto pixels = static_cast<std::uint64_t>(canvas.width() * scale) *
                      static_cast<std::uint64_t>(canvas.height() * scale);
  // The extra image leaves room for the unscaled one that exists beside the scaled ones. A 100 by
  // 50 canvas at scale 2 with 4 frames needs 200 * 100 * 4 * 5 = 400000 bytes.
  Status status = CheckMemoryNeed(pixels * 4 * (a.frames.size() + 1), 0);
  if (!status.ok()) return status;

  try {
    ComposedAction composed;
    composed.canvas = canvas;
    composed.frames.reserve(a.frames.size());
    for (const ActFrame& frame : a.frames) {
      composed.frames.push_back(ScaleNearest(ComposeFrame(frame, images, canvas), scale));
      composed.milliseconds.push_back(FrameMilliseconds(act, action));
    }
    out = std::move(composed);
  } catch (const std::bad_alloc&) {
    // Allocation can still fail after the check above; the partial result is then dropped.
    return Status::Fail(FormatError::kOutOfMemory);
  }
  return Status::Ok();
}

}  // namespace tessel
