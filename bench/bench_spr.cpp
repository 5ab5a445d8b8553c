// SPR decoding and encoding throughput in decoded bytes (pixel arrays and alpha planes) per
// second, beside a memset of the same bytes. Sprites are a mix of sizes from 16x16 to 512x512:
// 8-bit files are run-length coded throughout. "typical" sprites are a figure on a transparent
// background (long zero runs around it, a few short ones inside), "worst" ones alternate zero
// and non-zero pixels, the densest run coding there is.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "formats/spr.h"

namespace tessel {
namespace {

enum class Kind { kTypical, kWorst, kRgb };

Palette GreyPalette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p[i] = {v, v, v, 0};
  }
  return p;
}

SpriteFrame MakeSprite(int w, int h, Kind kind, std::mt19937& rng) {
  SpriteFrame f = MakeFrame(w, h, kind == Kind::kRgb ? 24 : 8, GreyPalette());
  const auto stride = static_cast<std::size_t>(RowStride(f.infoHeader.biBitCount, w));
  const double cx = w / 2.0, cy = h / 2.0, rx = w * 0.38, ry = h * 0.45;
  if (kind == Kind::kRgb) f.alpha.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = f.pixels.data() + y * stride;
    std::uint8_t colour = 0;
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      const bool inside = dx * dx + dy * dy < 1.0;
      if (kind == Kind::kWorst) {
        row[x] = (x + y) % 2 == 0 ? 0 : static_cast<std::uint8_t>(1 + rng() % 255);
      } else if (kind == Kind::kTypical) {
        // Inside the figure: colours in short strokes, a gap between the legs and now and then
        // a stray transparent pixel.
        const bool gap = y < cy && (x - cx) * (x - cx) < w * w / 400.0;
        if (!inside || gap) {
          row[x] = 0;
        } else {
          if (colour == 0 || rng() % 6 == 0) colour = static_cast<std::uint8_t>(1 + rng() % 255);
          row[x] = rng() % 150 == 0 ? 0 : colour;
        }
      } else {
        for (int c = 0; c < 3; ++c)
          row[3 * x + c] = inside ? static_cast<std::uint8_t>(rng()) : 0;
        f.alpha[static_cast<std::size_t>(y) * w + x] = inside ? 0xFF : 0;
      }
    }
  }
  return f;
}

struct Mix {
  FrameSequence frames;
  std::vector<std::uint8_t> file;
  std::int64_t decodedBytes = 0;
};

// 8-bit images always run-length coded, even those whose coding outgrows the 2-byte length field
// (the writer would store the whole file plain then; the reader does not use the field).
std::vector<std::uint8_t> CodedFile(const FrameSequence& frames) {
  std::vector<std::uint8_t> file;
  ByteWriter out(file);
  out.PutBytes(std::vector<std::uint8_t>{'S', 'P', 1, 2});
  out.PutU16(static_cast<std::uint16_t>(frames.size()));
  out.PutU16(0);
  for (const SpriteFrame& f : frames) {
    const auto w = static_cast<std::uint16_t>(f.infoHeader.biWidth);
    const auto h = static_cast<std::uint16_t>(f.infoHeader.biHeight);
    const std::vector<std::uint8_t> coded = CodeIndexedPixels(w, h, f.pixels);
    out.PutU16(w);
    out.PutU16(h);
    out.PutU16(static_cast<std::uint16_t>(coded.size()));
    out.PutBytes(coded);
  }
  out.PutBytes(std::vector<std::uint8_t>(kPaletteBytes, 0));
  return file;
}

// side 0: the whole mix of sizes; otherwise eight frames of that size.
const Mix& GetMix(Kind kind, int side) {
  static std::map<std::pair<Kind, int>, Mix> mixes;
  Mix& mix = mixes[{kind, side}];
  if (mix.frames.empty()) {
    std::mt19937 rng(42);
    if (side == 0) {
      for (int s : {16, 24, 32, 48, 64, 96, 128, 200, 256, 512}) {
        mix.frames.push_back(MakeSprite(s, s, kind, rng));
        mix.frames.push_back(MakeSprite(s + 3, s / 2 + 1, kind, rng));
      }
    } else {
      for (int i = 0; i < 8; ++i)
        mix.frames.push_back(MakeSprite(side, side, kind, rng));
    }
    for (const SpriteFrame& f : mix.frames) {
      mix.decodedBytes += static_cast<std::int64_t>(f.pixels.size() + f.alpha.size());
    }
    if (kind == Kind::kRgb) {
      if (!EncodeSpr(mix.frames, mix.file).ok()) std::abort();
    } else {
      mix.file = CodedFile(mix.frames);
    }
  }
  return mix;
}

void BM_Decode(benchmark::State& state, Kind kind) {
  const Mix& mix = GetMix(kind, static_cast<int>(state.range(0)));
  FrameSequence frames;
  for (auto _ : state) {
    if (!DecodeSpr(mix.file, frames).ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(state.iterations() * mix.decodedBytes);
  state.counters["file_bytes"] = static_cast<double>(mix.file.size());
}

void BM_Encode(benchmark::State& state, Kind kind) {
  const Mix& mix = GetMix(kind, static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (!EncodeSpr(mix.frames, out).ok()) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * mix.decodedBytes);
}

// The reference: setting the same number of bytes, frame by frame, into arrays already there.
void BM_MemsetReference(benchmark::State& state, Kind kind) {
  const Mix& mix = GetMix(kind, static_cast<int>(state.range(0)));
  std::vector<std::vector<std::uint8_t>> arrays;
  for (const SpriteFrame& f : mix.frames)
    arrays.emplace_back(f.pixels.size() + f.alpha.size());
  std::uint8_t value = 0;
  for (auto _ : state) {
    ++value;
    for (auto& a : arrays) {
      std::memset(a.data(), value, a.size());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * mix.decodedBytes);
}

// Argument: the side of every frame, or 0 for the mix of sizes from 16x16 to 512x512.
// The same into arrays allocated for the purpose, as the decoder's are (page faults included
// when the allocator hands out fresh memory).
void BM_NewArraysReference(benchmark::State& state, Kind kind) {
  const Mix& mix = GetMix(kind, static_cast<int>(state.range(0)));
  std::uint8_t value = 0;
  for (auto _ : state) {
    ++value;
    std::vector<std::vector<std::uint8_t>> arrays;
    for (const SpriteFrame& f : mix.frames) {
      arrays.emplace_back(f.pixels.size() + f.alpha.size(), value);
      benchmark::DoNotOptimize(arrays.back().data());
    }
  }
  state.SetBytesProcessed(state.iterations() * mix.decodedBytes);
}

BENCHMARK_CAPTURE(BM_NewArraysReference, typical, Kind::kTypical)
    ->Arg(0)
    ->Arg(16)
    ->Arg(64)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_MemsetReference, typical, Kind::kTypical)->Arg(0)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Decode, typical, Kind::kTypical)->Arg(0)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Encode, typical, Kind::kTypical)->Arg(0)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_Decode, worst, Kind::kWorst)->Arg(0);
BENCHMARK_CAPTURE(BM_Encode, worst, Kind::kWorst)->Arg(0);
BENCHMARK_CAPTURE(BM_MemsetReference, rgb, Kind::kRgb)->Arg(0);
BENCHMARK_CAPTURE(BM_Decode, rgb, Kind::kRgb)->Arg(0);
BENCHMARK_CAPTURE(BM_Encode, rgb, Kind::kRgb)->Arg(0);

}  // namespace
}  // namespace tessel

BENCHMARK_MAIN();
