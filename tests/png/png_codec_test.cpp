// PNG frames written and read back, and files that lie about themselves.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/limits.h"
#include "formats/png/png.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using test::PatternFrame;

// PNG stores its numbers with the highest byte first: 0, 0, 3, 0 reads as 768. Widening each byte
// to unsigned before the shift keeps a byte of 0x80 or more out of a sign bit. There is no bounds
// check, so four bytes must exist at that offset.
std::uint32_t ReadBe32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Overwrites four existing bytes and never grows the vector. The shifts run 24, 16, 8, 0, so 65536
// is stored as 0, 1, 0, 0.
void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Offset of the first chunk of that type (its length field), or 0.
std::size_t FindChunk(const std::vector<std::uint8_t>& png, const char* type) {
  // Chunks start after the 8-byte signature, and each has 4 bytes of length, 4 of type, the data
  // and 4 of checksum. With 13 bytes of data, a chunk at 8 is followed by one at 8 + 12 + 13 = 33.
  // The loop condition keeps the length and type reads inside the file.
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + ReadBe32(png, at)) {
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
  }
  return 0;
}

// Recomputes the checksum of the chunk at `at` after a test has changed its data.
void FixCrc(std::vector<std::uint8_t>& png, std::size_t at) {
  const std::uint32_t length = ReadBe32(png, at);
  // The checksum covers the type and the data but not the length field, hence the start at +4 and
  // the 4 extra bytes. It is stored right behind the data, at +8 plus the length.
  const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, length + 4));
  PutBe32(png, at + 8 + length, crc);
}

// A failed encode is recorded but does not stop the caller, because a function that returns a
// value cannot use the ASSERT macros.
std::vector<std::uint8_t> Encode(const SpriteFrame& frame) {
  std::vector<std::uint8_t> png;
  const Status s = EncodeFramePng(frame, png);
  EXPECT_TRUE(s.ok()) << Describe(s);
  return png;
}

struct RoundTrip {
  const char* name;
  int width;
  int height;
  int bitCount;
  bool alpha;
};

TEST(PngRoundTrip, FramesComeBackExactlyAndEncodeToTheSameBytes) {
  // Rows are padded to a multiple of four bytes, so widths 1 to 7 meet every amount of padding in
  // 8-bit frames. 65535 is the last width accepted; 65536 is refused further down.
  const std::vector<RoundTrip> cases = {
      {"8-bit width 1 (rows padded by 3)", 1, 5, 8, false},
      {"8-bit width 2", 2, 5, 8, false},
      {"8-bit width 3", 3, 5, 8, false},
      {"8-bit width 4 (no padding)", 4, 5, 8, false},
      {"8-bit width 5", 5, 3, 8, false},
      {"8-bit width 6", 6, 3, 8, false},
      {"8-bit width 7", 7, 3, 8, false},
      {"8-bit 1x1", 1, 1, 8, false},
      {"8-bit at the widest frame", 65535, 1, 8, false},
      {"24-bit with soft alpha, width 5", 5, 4, 24, true},
      {"24-bit with soft alpha, width 6", 6, 3, 24, true},
      {"24-bit opaque (no alpha plane)", 7, 3, 24, false},
      {"24-bit 1x1 with alpha", 1, 1, 24, true},
      {"24-bit at the widest frame", 65535, 1, 24, true},
  };
  for (const RoundTrip& c : cases) {
    SpriteFrame frame = PatternFrame(c.width, c.height, c.bitCount, 3, c.alpha);
    if (c.bitCount == 8) {
      frame.palette[7].fourth = 0x5A;  // the byte a PNG palette has no room for
    } else {
      frame.palette = {};  // true-colour files bring no palette
    }
    const std::vector<std::uint8_t> png = Encode(frame);
    EXPECT_EQ(Encode(frame), png) << c.name << ": not byte-stable";
    SpriteFrame back;
    bool hasTable = false;
    const Status s = DecodePng(png, back, hasTable);
    ASSERT_TRUE(s.ok()) << c.name << ": " << Describe(s);
    EXPECT_EQ(hasTable, c.bitCount == 8) << c.name;
    EXPECT_EQ(back.infoHeader.biBitCount, c.bitCount) << c.name;
    EXPECT_EQ(back.infoHeader.biWidth, c.width) << c.name;
    EXPECT_EQ(back.infoHeader.biHeight, c.height) << c.name;
    EXPECT_TRUE(back.pixels == frame.pixels) << c.name;
    EXPECT_TRUE(back.alpha == frame.alpha) << c.name;
    EXPECT_TRUE(back.palette == frame.palette) << c.name;
  }
}

TEST(PngRoundTrip, IndexedFilesMakeOnlyIndexZeroTransparent) {
  const std::vector<std::uint8_t> png = Encode(PatternFrame(5, 3, 8));
  // The offset found is that of the length field, so reading a number there gives the data size,
  // and the data itself starts 8 bytes later. 0 means the chunk is absent, which is why both
  // offsets are checked before use.
  const std::size_t plte = FindChunk(png, "PLTE");
  const std::size_t trns = FindChunk(png, "tRNS");
  ASSERT_NE(plte, 0u);
  ASSERT_NE(trns, 0u);
  EXPECT_EQ(ReadBe32(png, plte), 256u * 3) << "all 256 entries";
  // Palette entries without a tRNS byte of their own count as opaque, so a single byte is enough
  // to mark index 0 alone.
  ASSERT_EQ(ReadBe32(png, trns), 1u);
  EXPECT_EQ(png[trns + 8], 0) << "index 0 transparent, the rest opaque";
  EXPECT_EQ(FindChunk(png, "tsFB"), 0u) << "no extra chunk while every fourth byte is 0";
}

TEST(PngRoundTrip, FullyOpaqueAlphaIsDroppedAndFramesThatPngCannotHoldAreRefused) {
  SpriteFrame opaque = PatternFrame(3, 2, 24, 0, true);
  // An alpha plane of nothing but 255 says the same as no plane, and the decoder gives back none.
  // Such a frame therefore does not compare equal to its source as a whole, only in its pixels.
  std::fill(opaque.alpha.begin(), opaque.alpha.end(), 255);
  SpriteFrame back;
  bool hasTable = true;
  ASSERT_TRUE(DecodePng(Encode(opaque), back, hasTable).ok());
  EXPECT_TRUE(back.alpha.empty());
  EXPECT_TRUE(back.pixels == opaque.pixels);

  SpriteFrame empty = MakeFrame(0, 0, 8, Palette{});
  // A 4 by 4 frame needs 16 bytes of 8-bit pixels and 16 of alpha. These two hold 8 and 3, so the
  // encoder has to check the sizes before it reads any row.
  SpriteFrame shortRows = PatternFrame(4, 4, 8);
  shortRows.pixels.resize(8);
  SpriteFrame shortAlpha = PatternFrame(4, 4, 24, 0, true);
  shortAlpha.alpha.resize(3);
  SpriteFrame sixteen = PatternFrame(4, 4, 8);
  sixteen.infoHeader.biBitCount = 16;
  for (const SpriteFrame* f : {&empty, &shortRows, &shortAlpha, &sixteen}) {
    std::vector<std::uint8_t> out = {1, 2, 3};
    EXPECT_EQ(EncodeFramePng(*f, out).error, FormatError::kUnsupportedFrame);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3})) << "output untouched";
  }
}

TEST(PngRgba, WritesStraightRgbaRowsTopFirst) {
  const std::vector<std::uint8_t> rgba = {255, 0, 0,   255, 0, 255, 0, 128,  // top row
                                          0,   0, 255, 0,   9, 8,   7, 6};
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(EncodeRgbaPng(2, 2, rgba, png).ok());
  SpriteFrame frame;
  bool hasTable = true;
  ASSERT_TRUE(DecodePng(png, frame, hasTable).ok());
  EXPECT_FALSE(hasTable);
  // Two pixels take 6 bytes and the row is padded to 8. The top row is stored last, so the red of
  // its first pixel is at 8 + 2.
  const auto stride = static_cast<std::size_t>(RowStride(24, 2));
  // Frames are bottom-up and blue, green, red.
  EXPECT_EQ(frame.pixels[stride + 2], 255) << "top-left red";
  // The alpha plane has no padding, so its top row starts at 2, the width.
  EXPECT_EQ(frame.alpha[2 + 1], 128) << "top-right alpha";
  EXPECT_EQ(frame.pixels[0], 255) << "bottom-left blue";
  EXPECT_EQ(frame.pixels[3], 7) << "bottom-right blue";
  EXPECT_EQ(frame.alpha[1], 6);

  EXPECT_EQ(EncodeRgbaPng(0, 2, {}, png).error, FormatError::kBadDimensions);
  // Two by two pixels need 16 bytes; one byte fewer is refused.
  EXPECT_EQ(EncodeRgbaPng(2, 2, std::span(rgba).first(15), png).error, FormatError::kBadDimensions);
}

TEST(PngRefused, TruncatedFilesFailCleanlyAtEveryLength) {
  const std::vector<std::uint8_t> png = Encode(PatternFrame(13, 9, 24, 1, true));
  const std::size_t idat = FindChunk(png, "IDAT");
  ASSERT_NE(idat, 0u);
  // Once the pixel data is complete, a missing checksum or IEND loses nothing.
  for (std::size_t length = 0; length < idat + 8 + ReadBe32(png, idat); ++length) {
    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(length));
    // The output starts as an unrelated frame, and the flag as true, so anything a failing decode
    // writes to either one shows.
    SpriteFrame out = PatternFrame(2, 2, 8);
    const SpriteFrame before = out;
    bool hasTable = true;
    const Status s = DecodePng(cut, out, hasTable);
    EXPECT_FALSE(s.ok()) << "cut at " << length;
    EXPECT_TRUE(out == before) << "cut at " << length;
    EXPECT_TRUE(hasTable) << "cut at " << length;
    if (length < 8) {
      EXPECT_EQ(s.error, FormatError::kNotPng) << "cut at " << length;
    }
    // A cut exactly at the start of the data is left out: it has to fail like the rest, but the
    // particular error is required only once at least one data byte is present.
    if (length > idat + 8 && length < idat + 8 + ReadBe32(png, idat)) {
      EXPECT_EQ(s.error, FormatError::kTruncatedPixels) << "cut at " << length;
    }
  }
}

TEST(PngRefused, FilesThatLieAboutThemselves) {
  const std::vector<std::uint8_t> good = Encode(PatternFrame(16, 16, 8));
  const std::size_t ihdr = FindChunk(good, "IHDR");
  const std::size_t idat = FindChunk(good, "IDAT");
  ASSERT_EQ(ihdr, 8u);
  // Changes only the size in the header; the pixel data stays that of a 16 by 16 image. The
  // checksum is made right again so that the size is what gets the file refused.
  auto withSize = [&](std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = good;
    PutBe32(png, ihdr + 8, width);
    PutBe32(png, ihdr + 12, height);
    FixCrc(png, ihdr);
    return png;
  };
  // One bit is flipped and the checksum left as it was, so the two disagree. The next file has its
  // checksum repaired, which lets the damage reach the decompressor.
  std::vector<std::uint8_t> badCrc = good;
  badCrc[idat + 9] ^= 0x40;
  std::vector<std::uint8_t> badDeflate = good;
  badDeflate[idat + 8] = 0xFF;  // not a zlib header
  FixCrc(badDeflate, idat);
  struct Lie {
    const char* name;
    std::vector<std::uint8_t> png;
    FormatError error;
  };
  // A side of 60000 is within the width limit, so that file is refused for its total of 3.6
  // billion pixels, while 65536 by 1 is tiny but one too wide.
  const std::vector<Lie> lies = {
      {"taller than its pixel data", withSize(16, 40), FormatError::kTruncatedPixels},
      {"huge image from a few bytes", withSize(60000, 60000), FormatError::kImageTooLarge},
      {"wider than a frame can be", withSize(65536, 1), FormatError::kBadDimensions},
      {"zero width", withSize(0, 16), FormatError::kBadDimensions},
      {"a damaged checksum", badCrc, FormatError::kBadPngData},
      {"a damaged compressed stream", badDeflate, FormatError::kBadPngData},
      {"not a PNG at all", std::vector<std::uint8_t>(100, 'x'), FormatError::kNotPng},
  };
  for (const Lie& lie : lies) {
    SpriteFrame out;
    bool hasTable = false;
    const Status s = DecodePng(lie.png, out, hasTable);
    EXPECT_EQ(s.error, lie.error) << lie.name << ": " << Describe(s);
    EXPECT_TRUE(out.pixels.empty()) << lie.name;
  }
}

TEST(PngRefused, AnImageBeyondTheMemoryLimitIsRefusedBeforeDecoding) {
  // Zero pixels compress about a thousand times, so this file is small.
  const std::vector<std::uint8_t> png = Encode(MakeFrame(2500, 2500, 24, Palette{}));
  // The limit is 16777216 bytes, and the pixels alone take 2500 * 3 * 2500 = 18750000.
  SetMemoryLimit(std::uint64_t{16} << 20);
  SpriteFrame out;
  bool hasTable = false;
  const Status s = DecodePng(png, out, hasTable);
  // The limit outlives this test, so it goes back to the default before any check. The last decode
  // depends on that too.
  SetMemoryLimit(0);
  EXPECT_EQ(s.error, FormatError::kNeedsTooMuchMemory) << Describe(s);
  EXPECT_GT(s.needed, std::uint64_t{16} << 20);
  EXPECT_TRUE(DecodePng(png, out, hasTable).ok()) << "fits the default limit";
}

}  // namespace
}  // namespace tessel
