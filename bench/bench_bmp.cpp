// Reading and writing a numbered run of 1,000 small BMP frames, as a sprite's walk cycle
// exported for an image editor and read back.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "formats/bmp.h"

namespace {

namespace fs = std::filesystem;

// The random suffix gives each benchmark run its own folder, so files from one run are unlikely to
// meet those of another.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("tessel-bench-bmp-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, which matters in a
    // destructor; a folder that cannot be removed is left behind.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

tessel::FrameSequence Run(int count, int size, std::uint16_t bits) {
  tessel::Palette palette{};
  for (int i = 0; i < 256; ++i)
    palette[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7), 0};
  tessel::FrameSequence frames;
  for (int k = 0; k < count; ++k) {
    tessel::SpriteFrame f = tessel::MakeFrame(size, size, bits, palette);
    // Fills every byte with 0 to 250. Adding k shifts the pattern per frame: byte 9 is 279 % 251 =
    // 28 in frame 0 and 29 in frame 1. Frames 251 apart are identical.
    for (std::size_t i = 0; i < f.pixels.size(); ++i)
      f.pixels[i] = std::uint8_t((i * 31 + k) % 251);
    frames.push_back(std::move(f));
  }
  return frames;
}

void BM_SaveBmpSequence(benchmark::State& state) {
  TempFolder dir;
  const auto frames = Run(1000, 64, static_cast<std::uint16_t>(state.range(0)));
  for (auto _ : state) {
    if (!tessel::SaveBmpSequence(frames, dir.path() / "walk_000.bmp"))
      state.SkipWithError("save failed");
  }
  // Items are frames, so items/s reads as frames per second.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SaveBmpSequence)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_LoadBmpSequence(benchmark::State& state) {
  TempFolder dir;
  const auto frames = Run(1000, 64, static_cast<std::uint16_t>(state.range(0)));
  // Saved once before the timed loop, so only loading is measured.
  if (!tessel::SaveBmpSequence(frames, dir.path() / "walk_000.bmp")) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    // Declared inside the loop, so each pass starts empty and freeing the frames counts towards
    // the time.
    tessel::FrameSequence back;
    if (tessel::LoadBmpSequence(back, dir.path() / "walk_000.bmp") != 1000) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadBmpSequence)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
