// Approximating frames to a palette, as a batch conversion does it: 1,000 frames remapped onto a
// target palette, each frame from a pristine copy so that every call does the full work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/palette_match.h"
#include "frames/sprite_frame.h"

namespace {

using tessel::Palette;
using tessel::PaletteEntry;
using tessel::SpriteFrame;

constexpr int kFrames = 1000;
constexpr int kVariants = 16;

// A game-like palette: 192 distinct colours, then the same filler colour up to the end, which
// leaves 63 spare entries.
Palette Target() {
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i < 192 ? i : 255);
    palette[i] = {static_cast<std::uint8_t>(v * 5), static_cast<std::uint8_t>(v * 3 + 1),
                  static_cast<std::uint8_t>(255 - v), 0};
  }
  palette[0] = {255, 0, 255, 0};  // the magenta background sprites use
  return palette;
}

// A sprite drawn on another palette: mostly the target's colours, some at other indices, and a
// handful of colours the target lacks. Pixels: a background of index 0 around blobs of colour.
SpriteFrame Frame(int width, int height, unsigned seed, bool samePalette) {
  std::mt19937 random(seed);
  Palette palette = Target();
  for (int k = 0; k < (samePalette ? 0 : 12); ++k) {
    const auto from = random() % 192;
    const auto to = random() % 192;
    std::swap(palette[from], palette[to]);
  }
  for (int k = 0; k < (samePalette ? 0 : 8); ++k) {
    palette[1 + random() % 190] = {static_cast<std::uint8_t>(random()), 7,
                                   static_cast<std::uint8_t>(k), 0};
  }
  SpriteFrame frame = tessel::MakeFrame(width, height, 8, palette);
  const auto stride = static_cast<std::size_t>(tessel::RowStride(8, width));
  const int cx = width / 2;
  const int cy = height / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int dx = x - cx;
      const int dy = y - cy;
      const bool inside = dx * dx + dy * dy < cx * cy;
      const auto shade = static_cast<std::uint8_t>(1 + ((x / 4 + y / 3 + seed) % 191));
      frame.pixels[y * stride + x] = inside ? shade : 0;
    }
  }
  return frame;
}

void MatchFrames(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool samePalette = state.range(2) != 0;
  const Palette target = Target();
  std::vector<SpriteFrame> pristine;
  for (int v = 0; v < kVariants; ++v)
    pristine.push_back(Frame(width, height, 17u * v + 3, samePalette));
  std::vector<SpriteFrame> work;
  for (int i = 0; i < kFrames; ++i)
    work.push_back(pristine[i % kVariants]);

  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kFrames; ++i) {
      const SpriteFrame& from = pristine[i % kVariants];
      work[i].palette = from.palette;
      std::copy(from.pixels.begin(), from.pixels.end(), work[i].pixels.begin());
    }
    state.ResumeTiming();
    for (SpriteFrame& frame : work)
      benchmark::DoNotOptimize(tessel::MatchPalette(target, frame));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);  // items/s = frames/s
  state.SetBytesProcessed(state.iterations() * kFrames *
                          static_cast<std::int64_t>(work.front().pixels.size()));
}

}  // namespace

BENCHMARK(MatchFrames)
    ->Args({256, 256})
    ->Name("MatchPalette/1000_frames_256x256")
    ->Unit(benchmark::kMillisecond);
// Sprite-sized frames, where the palette searches weigh more than the pixels.
BENCHMARK(MatchFrames)
    ->Args({64, 96})
    ->Name("MatchPalette/1000_frames_64x96")
    ->Unit(benchmark::kMillisecond);
// Frames already on the target palette, as when every frame of a sprite shares one.
BENCHMARK(MatchFrames)
    ->Args({256, 256, 1})
    ->Name("MatchPalette/1000_frames_256x256_on_target")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
