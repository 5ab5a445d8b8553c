// Small helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel::test {

// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` is UTF-8 (on Windows too, where a plain string would go through the ANSI code page).
  std::filesystem::path operator/(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// A palette whose every entry differs from the others: entry i is (i, 255 - i, i * 7 mod 256, 0)
// as blue, green, red, fourth byte, shifted by `seed`.
Palette DistinctPalette(int seed = 0);

// A frame as the SPR reader would make it, with deterministic pixel values (zero runs included
// for 8-bit frames) and, when `withAlpha`, a deterministic alpha plane.
SpriteFrame PatternFrame(int width, int height, int bitCount, int seed = 0, bool withAlpha = false);

// The folder of committed test fixtures (tests/data), from the TESSEL_TEST_DATA environment
// variable that the build sets for every test.
std::filesystem::path DataDir();

}  // namespace tessel::test
