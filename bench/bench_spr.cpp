// SPR decoding and encoding throughput in decoded bytes (pixel arrays and alpha planes) per
// second, beside a memset of the same bytes.
//
// The corpus benchmarks (Corpus*) run over whole files like real ones (bench/corpus.h), or over
// real files given as a list of paths, one per line:
//
//   bench_spr --files LIST           (or TESSEL_BENCH_FILES=LIST bench_spr)
//   bench_spr --corpus-files N       how many generated files (default 2000, seed 1)
//   bench_spr --write-corpus DIR     writes the generated files and DIR/list.txt, then exits
//
// Their "x_memset" counter is the time per pass divided by that of setting the same decoded
// bytes into freshly allocated arrays, one per frame, measured in the same run.
//
// The older mix below: sizes from 16x16 to 512x512,
// 8-bit files are run-length coded throughout. "typical" sprites are a figure on a transparent
// background (long zero runs around it, a few short ones inside), "worst" ones alternate zero
// and non-zero pixels, the densest run coding there is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.h"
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

// The corpus benchmarks.

struct Corpus {
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<FrameSequence> decoded;
  std::vector<std::vector<std::size_t>> arraySizes;  // per file, per frame: pixels + alpha
  std::int64_t decodedBytes = 0;
  std::int64_t fileBytes = 0;
};

std::string g_listPath;               // --files LIST
std::size_t g_generatedFiles = 2000;  // --corpus-files N

std::vector<std::vector<std::uint8_t>> ReadList(const std::string& list) {
  std::ifstream in(list);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", list.c_str());
    std::exit(2);
  }
  std::vector<std::vector<std::uint8_t>> files;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::ifstream f(line, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    if (!f.eof() && !f) {
      std::fprintf(stderr, "%s: cannot be read\n", line.c_str());
      continue;
    }
    files.push_back(std::move(bytes));
  }
  return files;
}

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    if (!g_listPath.empty()) {
      c.files = ReadList(g_listPath);
    } else {
      c.files = bench::GenerateCorpus(g_generatedFiles);
    }
    std::vector<std::vector<std::uint8_t>> kept;
    for (auto& file : c.files) {
      FrameSequence frames;
      if (!DecodeSpr(file, frames).ok()) continue;  // a real file the reader refuses
      std::vector<std::size_t> sizes;
      for (const SpriteFrame& f : frames) {
        sizes.push_back(f.pixels.size() + f.alpha.size());
        c.decodedBytes += static_cast<std::int64_t>(sizes.back());
      }
      c.fileBytes += static_cast<std::int64_t>(file.size());
      c.arraySizes.push_back(std::move(sizes));
      c.decoded.push_back(std::move(frames));
      kept.push_back(std::move(file));
    }
    c.files = std::move(kept);
    return c;
  }();
  return corpus;
}

// One pass of the reference: every frame's decoded bytes set into arrays allocated for the
// purpose, one per frame. As with the decoder's frames in BM_CorpusDecode, a file's arrays are
// held until the next file's are made, so that they are not simply the memory just released
// (which would stay in the cache from one file to the next).
void MemsetPass(const Corpus& c, std::uint8_t value) {
  std::vector<std::vector<std::uint8_t>> held;
  for (const auto& sizes : c.arraySizes) {
    std::vector<std::vector<std::uint8_t>> arrays;
    arrays.reserve(sizes.size());
    for (std::size_t n : sizes) {
      arrays.emplace_back(n, value);
      benchmark::DoNotOptimize(arrays.back().data());
    }
    held.swap(arrays);
  }
}

// Measured once per run, when the first corpus benchmark ends.
double SecondsPerMemsetPass(const Corpus& c) {
  static double seconds = 0;
  if (seconds != 0) return seconds;
  using Clock = std::chrono::steady_clock;
  MemsetPass(c, 1);
  int passes = 0;
  const auto start = Clock::now();
  auto now = start;
  do {
    MemsetPass(c, static_cast<std::uint8_t>(passes));
    ++passes;
    now = Clock::now();
  } while (now - start < std::chrono::milliseconds(500));
  seconds = std::chrono::duration<double>(now - start).count() / passes;
  return seconds;
}

template <class Pass>
void RunCorpus(benchmark::State& state, Pass pass) {
  const Corpus& c = GetCorpus();
  if (c.files.empty()) {
    state.SkipWithError("no readable files");
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto _ : state)
    pass(c);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetBytesProcessed(state.iterations() * c.decodedBytes);
  state.counters["files"] = static_cast<double>(c.files.size());
  state.counters["x_memset"] =
      seconds / static_cast<double>(state.iterations()) / SecondsPerMemsetPass(c);
}

// Every file decoded in turn into one sequence, as a batch converter's loop does.
void BM_CorpusDecode(benchmark::State& state) {
  FrameSequence frames;
  RunCorpus(state, [&](const Corpus& c) {
    for (const auto& file : c.files) {
      if (!DecodeSpr(file, frames).ok()) std::abort();
      benchmark::DoNotOptimize(frames);
    }
  });
}

void BM_CorpusEncode(benchmark::State& state) {
  std::vector<std::uint8_t> out;
  RunCorpus(state, [&](const Corpus& c) {
    for (const FrameSequence& frames : c.decoded) {
      if (!EncodeSpr(frames, out).ok()) std::abort();
      benchmark::DoNotOptimize(out.data());
    }
  });
}

void BM_CorpusMemset(benchmark::State& state) {
  std::uint8_t value = 0;
  RunCorpus(state, [&](const Corpus& c) { MemsetPass(c, ++value); });
}

BENCHMARK(BM_CorpusMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusEncode)->Unit(benchmark::kMillisecond);

int WriteCorpus(const std::filesystem::path& dir) {
  bench::CorpusStats stats;
  const auto files = bench::GenerateCorpus(g_generatedFiles, 1, &stats);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::ofstream list(dir / "list.txt");
  for (std::size_t i = 0; i < files.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sprite_%05zu.spr", i);
    const std::filesystem::path path = std::filesystem::absolute(dir / name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(files[i].data()),
              static_cast<std::streamsize>(files[i].size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", path.string().c_str());
      return 1;
    }
    list << path.string() << '\n';
  }
  std::printf(
      "%zu files (%zu plain), %zu frames (%zu 32-bit), %.2f coded bytes per 8-bit pixel, "
      "%zu zero runs, %zu literal spans, %.1f MB\n",
      stats.files, stats.plainFiles, stats.frames, stats.rgbFrames,
      static_cast<double>(stats.codedBytes) /
          static_cast<double>(std::max<std::size_t>(1, stats.indexedPixels)),
      stats.zeroRuns, stats.literalSpans, static_cast<double>(stats.fileBytes) / 1e6);
  return list ? 0 : 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) {
  std::string writeDir;
  if (const char* env = std::getenv("TESSEL_BENCH_FILES")) tessel::g_listPath = env;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if ((a == "--files" || a == "--corpus-files" || a == "--write-corpus") && i + 1 < argc) {
      const char* value = argv[++i];
      if (a == "--files") tessel::g_listPath = value;
      if (a == "--corpus-files") tessel::g_generatedFiles = std::strtoul(value, nullptr, 10);
      if (a == "--write-corpus") writeDir = value;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!writeDir.empty()) return tessel::WriteCorpus(writeDir);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
