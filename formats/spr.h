// SPR sprite files: a header, the 8-bit palette images (plain or run-length coded), the 32-bit
// images, and, when there are 8-bit images, a 256-colour palette in the file's last 1024 bytes.
// The frames of a file without 8-bit images carry an all-zero palette, which nothing uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/error.h"
#include "frames/sprite_frame.h"

namespace tessel {

struct SprImageInfo {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t depth = 0;  // 8 or 32, as stored in the file
};

// What the headers of an SPR file say, for `tessel-cli info`.
struct SprInfo {
  std::uint8_t versionBytes[2] = {0, 0};  // file offsets 2 and 3
  std::uint16_t indexedCount = 0;
  std::uint16_t rgbaCount = 0;
  std::vector<SprImageInfo> images;  // 8-bit images first, then 32-bit, as in the file
  bool hasPalette = false;  // there are 8-bit images and at least 1024 bytes follow the images
};

// Parses a whole SPR file held in memory. On success `out` is replaced by the file's frames
// (8-bit images first); on failure `out` is left exactly as it was. `info`, when given, is
// filled on success. A file whose decoding would need more than MemoryLimitForFile (see
// SprMemoryNeed) fails with kNeedsTooMuchMemory before anything is allocated.
Status DecodeSpr(std::span<const std::uint8_t> bytes, FrameSequence& out, SprInfo* info = nullptr);

// What DecodeSpr allocates for the file at most: every image's pixel arrays, each counted only
// when its pixels can come from the bytes that code it (the decoder refuses the others before
// allocating), plus kFrameOverhead per frame. Worked out from the image headers and a scan of
// the coded data, without allocating. 0 for a file that is not an SPR file.
std::uint64_t SprMemoryNeed(std::span<const std::uint8_t> bytes);

// Builds the bytes of an SPR file from `frames`: every 8-bit frame first, then every 24-bit
// frame, and the last 8-bit frame's palette (none when there is no 8-bit frame). Fails
// (kNoFrames, kUnsupportedFrame with the frame's index) without touching `out` for a sequence the
// layout cannot hold.
Status EncodeSpr(const FrameSequence& frames, std::vector<std::uint8_t>& out);

// The building blocks of DecodeSpr and EncodeSpr, one image record at a time.

// Reads the image record at the reader's position (width, height, pixels) into `frame`, which is
// replaced by an 8-bit frame (bitCount 8) or a 24-bit frame with alpha (bitCount 24) carrying
// `palette`. On failure (kTruncatedImage, kImageTooLarge; `item` is left to the caller) the
// reader's position is unspecified and `frame` may hold a partial image.
Status ReadSprImage(ByteReader& reader, std::uint16_t bitCount, const Palette& palette,
                    bool runLength, SpriteFrame& frame);

// Decodes the pixels of an 8-bit record into `pixels`, a zero-filled bottom-up array of
// RowStride(8, width) * height bytes. Run-length data starts with its 2-byte length field, which
// is skipped. Fails without reading past the data when the image cannot be complete.
Status ReadIndexedPixels(ByteReader& reader, std::uint16_t width, std::uint16_t height,
                         std::span<std::uint8_t> pixels, bool runLength);

// Decodes the pixels of a 32-bit record into `pixels`, a zero-filled array of
// RowStride(24, width) * height bytes (rows bottom-up like the file's), and the first byte of every
// pixel into `alpha` (width * height bytes).
Status ReadRgbPixels(ByteReader& reader, std::uint16_t width, std::uint16_t height,
                     std::span<std::uint8_t> pixels, std::span<std::uint8_t> alpha);

// Appends an 8-bit image record made from a bottom-up array of at least
// RowStride(8, width) * height bytes. With runLength the coded data must fit its 2-byte length
// field: when it would not, or when `pixels` is shorter than that, nothing is appended and the
// result is false.
bool WriteIndexedImage(ByteWriter& out, std::uint16_t width, std::uint16_t height,
                       std::span<const std::uint8_t> pixels, bool runLength);

// The run-length coding of an 8-bit bottom-up array (at least RowStride(8, width) * height
// bytes), top row first, without a length field; it may be longer than 65535 bytes. Empty when
// `pixels` is too short.
std::vector<std::uint8_t> CodeIndexedPixels(std::uint16_t width, std::uint16_t height,
                                            std::span<const std::uint8_t> pixels);

// Appends a 32-bit image record made from a 24-bit bottom-up array of at least
// RowStride(24, width) * height bytes; `alpha` (width * height bytes) gives each pixel's first
// byte, and an empty `alpha` writes 0xFF (opaque) throughout. False, with nothing appended, when
// an array is shorter than that.
bool WriteRgbImage(ByteWriter& out, std::uint16_t width, std::uint16_t height,
                   std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> alpha);

// Reads an SPR file into `frames`: the new frame count (0 for a file without images), or -1 with
// `frames` untouched.
std::int32_t LoadSpr(FrameSequence& frames, const std::filesystem::path& path,
                     Status* why = nullptr);

// Writes `frames` as an SPR file, atomically: on false no file is created and an existing one is
// unchanged.
bool SaveSpr(const FrameSequence& frames, const std::filesystem::path& path, Status* why = nullptr);

}  // namespace tessel
