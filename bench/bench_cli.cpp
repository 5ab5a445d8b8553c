// Batch conversion speed: a generated folder of sprites converted to BMP runs and back, on one
// worker thread and on every core. Wall time is what counts (UseRealTime); "files/s" is
// sprites per second and "speedup" compares each all-cores run with its one-thread run.
//
//   TESSEL_BENCH_DIR      where the sprites are generated (default: the system temp folder;
//                         /dev/shm takes the disk out of the measurement)
//   TESSEL_BENCH_SPRITES  how many sprites (default 2000)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "cli/batch.h"
#include "formats/file_io.h"
#include "formats/spr.h"

namespace {

namespace fs = std::filesystem;
using namespace tessel;

int SpriteCount() {
  const char* text = std::getenv("TESSEL_BENCH_SPRITES");
  return text != nullptr ? std::max(1, std::atoi(text)) : 2000;
}

// Typical sprites: 10 to 40 frames of 20 to 120 pixels, mostly 8-bit with transparent zero
// runs around the figure, a few 32-bit frames with soft alpha.
FrameSequence GenerateSprite(std::mt19937& random) {
  std::uniform_int_distribution<int> frameCount(10, 40);
  std::uniform_int_distribution<int> side(20, 120);
  std::uniform_int_distribution<int> colour(1, 255);
  Palette palette{};
  for (PaletteEntry& e : palette) {
    e = {static_cast<std::uint8_t>(colour(random)), static_cast<std::uint8_t>(colour(random)),
         static_cast<std::uint8_t>(colour(random)), 0};
  }
  FrameSequence frames;
  const int count = frameCount(random);
  for (int f = 0; f < count; ++f) {
    const bool rgb = f >= count - count / 8;
    const int width = side(random);
    const int height = side(random);
    SpriteFrame frame = MakeFrame(width, height, rgb ? 24 : 8, palette);
    const auto stride = static_cast<std::size_t>(RowStride(rgb ? 24 : 8, width));
    const int bytesPerPixel = rgb ? 3 : 1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // A filled ellipse on a transparent background.
        const double dx = (x - width / 2.0) / (width / 2.0);
        const double dy = (y - height / 2.0) / (height / 2.0);
        if (dx * dx + dy * dy > 0.8) continue;
        for (int b = 0; b < bytesPerPixel; ++b) {
          frame.pixels[y * stride + x * bytesPerPixel + b] =
              static_cast<std::uint8_t>(colour(random));
        }
      }
    }
    if (rgb) {
      frame.alpha.resize(static_cast<std::size_t>(width) * height);
      for (std::uint8_t& a : frame.alpha)
        a = static_cast<std::uint8_t>(colour(random));
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct Workspace {
  fs::path root;
  fs::path sprites;
  fs::path runs;
  double oneThreadSeconds[2] = {0, 0};  // to BMP, to SPR

  Workspace() {
    const char* dir = std::getenv("TESSEL_BENCH_DIR");
    root = (dir != nullptr ? fs::path(dir) : fs::temp_directory_path()) /
           ("tessel-bench-cli-" + std::to_string(std::random_device{}()));
    sprites = root / "sprites";
    runs = root / "runs";
    std::mt19937 random(12345);
    for (int i = 0; i < SpriteCount(); ++i) {
      std::vector<std::uint8_t> bytes;
      if (!EncodeSpr(GenerateSprite(random), bytes).ok()) throw std::runtime_error("encode");
      const fs::path path =
          sprites / ("folder" + std::to_string(i % 20)) / ("sprite" + std::to_string(i) + ".spr");
      fs::create_directories(path.parent_path());
      if (!WriteFileAtomically(path, bytes).ok()) throw std::runtime_error("write");
    }
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

cli::BatchSummary Convert(const fs::path& from, const fs::path& to, cli::InputKind kind,
                          unsigned threads) {
  cli::BatchOptions options;
  options.root = from;
  options.outRoot = to;
  options.from = kind;
  options.threads = threads;
  cli::ProgressReporter reporter(stdout, stderr, cli::ProgressMode::kQuiet);
  return cli::RunBatch(options, reporter);
}

// range(0): 0 converts the sprites to runs, 1 the runs back to sprites; range(1): threads.
void BM_ConvertTree(benchmark::State& state) {
  Workspace& w = Shared();
  const bool toSpr = state.range(0) == 1;
  const auto threads = static_cast<unsigned>(state.range(1));
  if (toSpr && !fs::exists(w.runs)) Convert(w.sprites, w.runs, cli::InputKind::kSpr, 0);
  int round = 0;
  double seconds = 0;
  for (auto _ : state) {
    const fs::path out = w.root / ("out" + std::to_string(round++));
    const auto start = std::chrono::steady_clock::now();
    const cli::BatchSummary summary = toSpr
                                          ? Convert(w.runs, out, cli::InputKind::kRun, threads)
                                          : Convert(w.sprites, out, cli::InputKind::kSpr, threads);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (summary.converted != SpriteCount() || summary.failed != 0) {
      state.SkipWithError("conversion failed");
      break;
    }
    state.PauseTiming();
    if (!toSpr && !fs::exists(w.runs)) {
      fs::rename(out, w.runs);
    } else {
      fs::remove_all(out);
    }
    state.ResumeTiming();
  }
  const double perRound = seconds / std::max(round, 1);
  state.counters["files/s"] = SpriteCount() / perRound;
  if (threads == 1) {
    w.oneThreadSeconds[toSpr] = perRound;
  } else if (w.oneThreadSeconds[toSpr] > 0) {
    state.counters["speedup"] = w.oneThreadSeconds[toSpr] / perRound;
  }
  state.counters["threads"] = threads;
}

const long kCores = std::max(1u, std::thread::hardware_concurrency());

BENCHMARK(BM_ConvertTree)
    ->ArgNames({"to_spr", "threads"})
    ->Args({0, 1})
    ->Args({0, kCores})
    ->Args({1, 1})
    ->Args({1, kCores})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
