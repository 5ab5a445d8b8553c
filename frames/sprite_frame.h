// The frame store: every image being edited is one SpriteFrame, and all frames of the sprite
// stand in one ordered sequence. The operations take the sequence as a parameter: the editor's
// document owns its sequence, and batch work holds many sprites at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tessel {

// The 14-byte BMP file header, field for field.
struct BitmapFileHeader {
  std::uint16_t bfType = 0;
  std::uint32_t bfSize = 0;
  std::uint16_t bfReserved1 = 0;
  std::uint16_t bfReserved2 = 0;
  std::uint32_t bfOffBits = 0;

  friend bool operator==(const BitmapFileHeader&, const BitmapFileHeader&) = default;
};

// The 40-byte BMP info header, field for field.
struct BitmapInfoHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;  // positive: rows stand bottom-up
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;

  friend bool operator==(const BitmapInfoHeader&, const BitmapInfoHeader&) = default;
};

inline constexpr std::uint16_t kBitmapSignature = 0x4D42;  // "BM" read little-endian
inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kPaletteBytes = 1024;

// One colour-table entry in BMP order. Its colour is red, green and blue: palette matching
// compares those alone, and the fourth byte (which the game's files carry, and many programs
// write as 0) is kept as stored but is not part of the colour. Equality below compares all four
// bytes, as the stored bytes are compared.
struct PaletteEntry {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t fourth = 0;

  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

using Palette = std::array<PaletteEntry, 256>;
static_assert(sizeof(PaletteEntry) == 4);
static_assert(sizeof(Palette) == kPaletteBytes, "a palette is exactly 1024 bytes");

struct SpriteFrame {
  BitmapFileHeader fileHeader;
  BitmapInfoHeader infoHeader;
  Palette palette{};
  // BMP rows, bottom-up, each padded with zeros to a multiple of 4 bytes; at least
  // PixelArraySize(infoHeader) bytes.
  std::vector<std::uint8_t> pixels;
  // One opacity byte per pixel (0 transparent .. 255 opaque), rows in the same order as
  // `pixels`, no padding. Empty for frames without alpha, which are opaque.
  std::vector<std::uint8_t> alpha;

  friend bool operator==(const SpriteFrame&, const SpriteFrame&) = default;
};

using FrameSequence = std::deque<SpriteFrame>;

// Bytes in one padded row of `width` pixels at `bitCount` bits per pixel (8 or 24), computed
// without overflow for any 16-bit width.
std::int64_t RowStride(std::int64_t bitCount, std::int64_t width);

// The pixel-array size rule: biSizeImage when it is non-zero, otherwise the padded row size times
// the height. Negative results (a negative height) are reported as 0.
std::int64_t PixelArraySize(const BitmapInfoHeader& info);

// A frame with the headers that the SPR reader gives its images: "BM", 40-byte info header, one
// plane, no compression, positive height, biSizeImage the padded size for 8-bit frames and 0 for
// 24-bit ones, and a zero-filled pixel array. bitCount is 8 or 24.
SpriteFrame MakeFrame(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                      const Palette& palette);
// The same in place, reusing the frame's storage (readers that make thousands of small frames).
void ResetFrame(SpriteFrame& frame, std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                const Palette& palette);

// Removes every frame, releasing its pixels.
void ClearFrames(FrameSequence& frames);

// Removes the frame at `index` and returns the count afterwards; an index not below the count
// changes nothing and returns the count.
std::int32_t DeleteFrame(FrameSequence& frames, std::uint32_t index);

}  // namespace tessel
