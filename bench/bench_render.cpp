// Drawing and GIF-encoding one action of a monster-like sprite: 6 frames of 60 x 80 figures with
// a second, smaller layer, as the corpus's typical sizes suggest. "indexed" keeps the sprite's
// palette, "rgba" has a 32-bit layer, so a palette is chosen for the action.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "render/compose.h"
#include "render/gif/gif_export.h"

namespace tessel {
namespace {

Palette SomePalette() {
  Palette p{};
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i * 7), 0};
  return p;
}

// Draws a filled ellipse of random pixels. Its half-axes are 0.4 w and 0.45 h, so a 60 x 80 frame
// gets 24 by 36 pixels around its centre. The generator advances with each drawn pixel, so
// successive figures differ.
SpriteFrame Figure(int w, int h, int bits, std::mt19937& rng) {
  SpriteFrame f = MakeFrame(w, h, static_cast<std::uint16_t>(bits), SomePalette());
  const auto stride = static_cast<std::size_t>(RowStride(bits, w));
  // Alpha starts at 0 everywhere, and the ellipse test skips outside pixels, so the surroundings
  // stay fully transparent.
  if (bits == 24) f.alpha.assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / (w * 0.4), dy = (y - h / 2.0) / (h * 0.45);
      if (dx * dx + dy * dy >= 1) continue;
      if (bits == 8) {
        // The range is 1 to 255, so index 0 never occurs inside the figure.
        f.pixels[y * stride + x] = static_cast<std::uint8_t>(1 + rng() % 255);
      } else {
        for (int c = 0; c < 3; ++c)
          f.pixels[y * stride + 3 * x + c] = static_cast<std::uint8_t>(rng());
        // The alpha plane is indexed by width alone, while the colour rows above step by stride.
        f.alpha[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(rng());
      }
    }
  }
  return f;
}

struct Scene {
  FrameSequence sprite;
  ActFile act;
};

// The fixed seed makes each call with the same flag build the same scene.
Scene MakeScene(bool rgba) {
  std::mt19937 rng(7);
  Scene s;
  for (int i = 0; i < 6; ++i)
    s.sprite.push_back(Figure(60, 80, 8, rng));
  s.sprite.push_back(Figure(24, 24, rgba ? 24 : 8, rng));
  s.act.actions.resize(1);
  s.act.actions[0].interval = 4;
  for (int k = 0; k < 6; ++k) {
    ActFrame frame;
    ActLayer body;
    body.x = k * 2;
    body.y = -40;
    body.image = k;
    frame.layers.push_back(body);
    ActLayer effect;
    effect.x = 20;
    effect.y = -60 + k;
    // The small figure is the seventh frame pushed, index 6. As the only 24-bit frame it is
    // addressed as image 0 of type 1 instead, since numbering is separate for each image type.
    effect.image = rgba ? 0 : 6;
    effect.imageType = rgba ? 1 : 0;
    // Turns from 0 to 150 degrees over the six frames, so only the first is drawn unrotated.
    effect.rotation = 30 * k;
    effect.tint = {255, 200, 200, 200};
    frame.layers.push_back(effect);
    s.act.actions[0].frames.push_back(frame);
  }
  return s;
}

void Compose(benchmark::State& state, bool rgba) {
  const Scene scene = MakeScene(rgba);
  // Scene and images are prepared once, outside the loop, so the timing covers composing alone.
  const ActionImages images = MakeActionImages(scene.sprite);
  for (auto _ : state) {
    ComposedAction composed;
    benchmark::DoNotOptimize(ComposeAction(scene.act, 0, images, 1, composed));
  }
}

void ComposeAndEncode(benchmark::State& state, bool rgba) {
  const Scene scene = MakeScene(rgba);
  const ActionImages images = MakeActionImages(scene.sprite);
  Palette palette;
  // Decided once before timing; when this is false the encoder receives nullptr instead of a
  // palette.
  const bool indexed = IndexedOnlyPalette(scene.sprite, palette);
  for (auto _ : state) {
    ComposedAction composed;
    ComposeAction(scene.act, 0, images, 1, composed);
    // A new vector each pass, so growing the output buffer is part of the measured time.
    std::vector<std::uint8_t> gif;
    benchmark::DoNotOptimize(
        EncodeGif(composed.frames, composed.milliseconds, indexed ? &palette : nullptr, gif));
  }
}

BENCHMARK_CAPTURE(Compose, indexed, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compose, rgba, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComposeAndEncode, indexed, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComposeAndEncode, rgba, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessel

BENCHMARK_MAIN();
