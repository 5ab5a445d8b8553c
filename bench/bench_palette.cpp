// Approximating frames to a palette, as a batch conversion does it: 1,000 frames remapped onto a
// target palette, each frame from a pristine copy so that every call does the full work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/palette_match.h"
#include "formats/true_colour.h"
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

// One frame that stays in the cache, remapped onto the target and back onto its own palette in
// turn: every call renumbers all pixels. Time per iteration is two remaps.
void MatchOneFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const Palette target = Target();
  SpriteFrame frame = Frame(width, height, 3, false);
  const Palette own = frame.palette;
  tessel::MatchReport report;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessel::MatchPalette(target, frame, {}, &report));
    benchmark::DoNotOptimize(tessel::MatchPalette(own, frame, {}, &report));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2);  // items/s = remaps/s
}

// A frame whose colours the target lacks and has no spare entry for: the nearest-colour path.
void MatchWithNearest(benchmark::State& state) {
  Palette target = Target();
  for (int i = 192; i < 256; ++i)
    target[i] = {static_cast<std::uint8_t>(i), 9, static_cast<std::uint8_t>(255 - i), 0};
  SpriteFrame pristine = Frame(256, 256, 5, false);
  for (int i = 1; i < 192; i += 2)
    pristine.palette[i].green ^= 0x11;  // half the colours missing
  SpriteFrame frame = pristine;
  for (auto _ : state) {
    state.PauseTiming();
    frame.palette = pristine.palette;
    std::copy(pristine.pixels.begin(), pristine.pixels.end(), frame.pixels.begin());
    state.ResumeTiming();
    tessel::MatchReport report;
    benchmark::DoNotOptimize(tessel::MatchPalette(target, frame, {}, &report));
  }
}

// A 256 x 256 true-colour frame of a few hundred colours onto the target: with the colours
// already remembered (a later frame of the same run), and from a fresh search each time.
void ConvertTrueColour(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  const Palette target = Target();
  SpriteFrame frame = tessel::MakeFrame(256, 256, 24, Palette{});
  const auto stride = static_cast<std::size_t>(tessel::RowStride(24, 256));
  for (std::size_t y = 0; y < 256; ++y) {
    for (std::size_t x = 0; x < 256; ++x) {
      std::uint8_t* p = frame.pixels.data() + y * stride + 3 * x;
      const bool inside = (x - 128) * (x - 128) + (y - 128) * (y - 128) < 100 * 100;
      p[0] = inside ? static_cast<std::uint8_t>(x / 16 * 16) : 255;
      p[1] = inside ? static_cast<std::uint8_t>(y / 16 * 16) : 0;
      p[2] = inside ? static_cast<std::uint8_t>((x + y) / 32 * 32) : 255;
    }
  }
  tessel::NearestColours nearest(target);
  SpriteFrame out;
  for (auto _ : state) {
    if (warm) {
      benchmark::DoNotOptimize(tessel::ConvertToIndexed(frame, target, {}, nearest, out));
    } else {
      benchmark::DoNotOptimize(tessel::ConvertToIndexed(frame, target, {}, out));
    }
  }
}

}  // namespace

BENCHMARK(MatchOneFrame)->Args({256, 256})->Name("MatchPalette/one_256x256_frame_twice");
BENCHMARK(MatchOneFrame)->Args({64, 96})->Name("MatchPalette/one_64x96_frame_twice");
BENCHMARK(MatchWithNearest)->Name("MatchPalette/256x256_half_the_colours_nearest");
BENCHMARK(ConvertTrueColour)->Arg(1)->Name("ConvertToIndexed/256x256_colours_remembered");
BENCHMARK(ConvertTrueColour)->Arg(0)->Name("ConvertToIndexed/256x256_fresh");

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
