/*
 * Gives test suites scratch folders, whole-file byte I/O, and palettes and frames computed purely
 * from their arguments, so that a repeated call yields the same data. PatternFrame builds on
 * DistinctPalette with the same seed. File helpers report failure by throwing std::runtime_error.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tessel::test {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("tessel-test-" + std::to_string(rd()));
    // An existing folder yields false, so the loop draws another number and never adopts, or later
    // deletes, a folder it did not create. Other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // With the error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::operator/(const std::string& name) const {
#ifdef _WIN32
  return path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
  return path_ / name;
#endif
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators skip no whitespace, and an empty file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Palette DistinctPalette(int seed) {
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    // Wrapping keeps `v` a permutation of 0 to 255, which makes the entries distinct. With seed 3,
    // entry 255 has v = 2 and becomes (2, 253, 17, 0).
    const int v = (i + seed) & 0xFF;
    palette[i] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                  static_cast<std::uint8_t>(v * 7 + seed), 0};
  }
  return palette;
}

SpriteFrame PatternFrame(int width, int height, int bitCount, int seed, bool withAlpha) {
  SpriteFrame frame =
      MakeFrame(width, height, static_cast<std::uint16_t>(bitCount), DistinctPalette(seed));
  // Rows start `stride` bytes apart, but only `width * bytesPerPixel` bytes of each are filled;
  // any padding stays as MakeFrame left it.
  const auto stride = static_cast<std::size_t>(RowStride(bitCount, width));
  const int bytesPerPixel = bitCount / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * bytesPerPixel; ++x) {
      // Zero runs of varying length, as transparent sprite backgrounds have.
      const int v = (x * 31 + y * 17 + seed * 13) % 97;
      // In row 0 with seed 0, v runs 0, 31, 62, 93, 27, giving the bytes 0, 0, 186, 23, 0 (93 * 3
      // = 279 wraps to 23).
      frame.pixels[y * stride + x] = v < 40 ? 0 : static_cast<std::uint8_t>(v * 3 + seed);
    }
  }
  if (withAlpha) {
    // The alpha plane has one byte per pixel and no row padding, unlike the stride-based pixels.
    frame.alpha.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < frame.alpha.size(); ++i) {
      // As 37 is odd, the values go through all 256 levels before repeating.
      frame.alpha[i] = static_cast<std::uint8_t>((i * 37 + seed) % 256);
    }
  }
  return frame;
}

std::filesystem::path DataDir() {
  const char* dir = std::getenv("TESSEL_TEST_DATA");
  // Without the variable, the path is relative to the working directory, so it fits a run from the
  // folder that holds `tests`.
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path("tests/data");
}

}  // namespace tessel::test
