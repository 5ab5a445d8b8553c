// What the readers work out a file will cost before they allocate, and the files they refuse
// for it: small files that decode to far more than they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp/bmp_builder.h"
#include "formats/bmp.h"
#include "formats/error.h"
#include "formats/limits.h"
#include "formats/spr.h"
#include "spr/spr_test_util.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using test::Bytes;
using test::Concat;
using test::SprHeader;

class MemoryLimit : public ::testing::Test {
 protected:
  void TearDown() override { SetMemoryLimit(0); }
};

Bytes U16(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

Bytes Repeat(const Bytes& unit, std::size_t times) {
  Bytes out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// A coded 8-bit image of `width` x `height` made of "00 00" pairs (256 zeros each).
Bytes ZeroRunImage(std::uint16_t width, std::uint16_t height) {
  const std::size_t pairs = (std::size_t{width} * height + 255) / 256;
  return Concat(
      {U16(width), U16(height), U16(static_cast<std::uint32_t>(2 * pairs)), Repeat({0, 0}, pairs)});
}

// What decoding actually allocated, as the measuring pass counts it.
std::uint64_t Allocated(const FrameSequence& frames) {
  std::uint64_t total = 0;
  for (const SpriteFrame& f : frames)
    total += f.pixels.size() + f.alpha.size() + kFrameOverhead;
  return total;
}

TEST_F(MemoryLimit, SprNeedIsWhatDecodingAllocates) {
  struct Case {
    const char* what;
    Bytes file;
  };
  const Bytes palette = test::FilePalette();
  const Case cases[] = {
      {"coded", Concat({SprHeader(1, 2, 2, 1),
                        ZeroRunImage(7, 5),
                        {3, 0, 2, 0, 5, 0, 1, 2, 0, 3, 9},
                        U16(2),
                        U16(1),
                        Repeat({9}, 8),
                        palette})},
      {"plain",
       Concat(
           {SprHeader(0, 2, 2, 0), U16(3), U16(2), Repeat({4}, 6), U16(1), U16(1), {7}, palette})},
      {"empty images", Concat({SprHeader(1, 2, 3, 0), Repeat({0, 0, 0, 0, 0, 0}, 3), palette})},
      // Image 1 is cut short: the decoder allocates it, then fails; image 2 is never reached.
      {"truncated", Concat({SprHeader(1, 2, 3, 0), ZeroRunImage(9, 9), U16(20), U16(20), U16(40),
                            Repeat({5}, 40)})},
  };
  for (const Case& c : cases) {
    FrameSequence frames;
    const Status s = DecodeSpr(c.file, frames);
    if (std::string(c.what) == "truncated") {
      EXPECT_EQ(s.error, FormatError::kTruncatedImage) << c.what;
      EXPECT_EQ(SprMemoryNeed(c.file),
                2 * kFrameOverhead + RowStride(8, 9) * 9 + RowStride(8, 20) * 20)
          << c.what;
      continue;
    }
    ASSERT_TRUE(s.ok()) << c.what << ": " << Describe(s);
    EXPECT_EQ(SprMemoryNeed(c.file), Allocated(frames)) << c.what;
  }
}

TEST_F(MemoryLimit, HostileFilesAreRefusedBeforeTheyAllocate) {
  SetMemoryLimit(std::uint64_t{8} << 20);
  struct Case {
    const char* what;
    Bytes file;
    bool spr;
    std::string refusal;
  };
  // An RLE8 BMP whose runs of 255 fill a 4096 x 4096 frame.
  test::BmpLayout rle;
  rle.biWidth = 4096;
  rle.biHeight = 4096;
  rle.biCompression = 1;
  rle.pixels = Repeat(Concat({Repeat({255, 1}, 16), {16, 1, 0, 0}}), 4096);
  test::BmpLayout wide;  // a 24-bit frame claiming more rows than the file holds
  wide.biWidth = 65535;
  wide.biHeight = 65535;
  wide.biBitCount = 24;
  wide.pixels = Bytes(64);
  const Case cases[] = {
      {"a square of zero runs", Concat({SprHeader(1, 2, 1, 0), ZeroRunImage(4096, 4096)}), true,
       "needs 16 MiB to decode; the limit is 8.0 MiB"},
      {"tall thin images", Concat({SprHeader(1, 2, 100, 0), Repeat(ZeroRunImage(1, 65535), 100)}),
       true, "needs 25 MiB to decode; the limit is 8.0 MiB"},
      {"many empty images", Concat({SprHeader(0, 2, 65535, 65535), Repeat(Bytes(4), 131070)}), true,
       "needs 160 MiB to decode; the limit is 8.0 MiB"},
      {"RLE8 runs", test::BuildBmp(rle), false, "needs 16 MiB to decode; the limit is 8.0 MiB"},
      // Not a memory matter: the rows are not in the file, which is said as such.
      {"missing rows", test::BuildBmp(wide), false, "truncated pixel data"},
  };
  for (const Case& c : cases) {
    FrameSequence frames;
    SpriteFrame frame;
    bool table = false;
    const Status s = c.spr ? DecodeSpr(c.file, frames) : DecodeBmp(c.file, frame, table);
    EXPECT_EQ(Describe(s), c.refusal) << c.what << " (" << c.file.size() << " bytes)";
    EXPECT_TRUE(frames.empty()) << c.what;
    EXPECT_TRUE(frame.pixels.empty()) << c.what;
  }
  // The limit grows with the file: 16 bytes for each of its bytes.
  const Bytes small = Concat({SprHeader(1, 2, 1, 0), ZeroRunImage(1000, 1000)});
  FrameSequence frames;
  EXPECT_EQ(Describe(DecodeSpr(small, frames)), "ok");
  SetMemoryLimit(1 << 20);
  EXPECT_EQ(Describe(DecodeSpr(small, frames)), "ok") << "just under the limit";
  SetMemoryLimit(900 << 10);
  EXPECT_EQ(Describe(DecodeSpr(small, frames)), "needs 978 KiB to decode; the limit is 900 KiB");
  SetMemoryLimit(1024);
  EXPECT_EQ(Describe(DecodeSpr(small, frames)), "needs 978 KiB to decode; the limit is 122 KiB")
      << "16 x " << small.size() << " bytes";
}

TEST_F(MemoryLimit, BmpNeedIsWhatDecodingAllocates) {
  struct Case {
    const char* what;
    test::BmpLayout layout;
  };
  test::BmpLayout kept;
  kept.biWidth = 5;
  kept.biHeight = 3;
  kept.table = test::RampTable(256);
  kept.pixels = Bytes(8 * 3, 1);
  test::BmpLayout alpha;
  alpha.biWidth = 3;
  alpha.biHeight = 2;
  alpha.biBitCount = 32;
  alpha.pixels = Bytes(3 * 2 * 4, 0x80);
  test::BmpLayout fourBit;
  fourBit.biWidth = 7;
  fourBit.biHeight = -4;  // top-down: converted
  fourBit.biBitCount = 4;
  fourBit.table = test::RampTable(16);
  fourBit.pixels = Bytes(4 * 4, 0x12);
  const Case cases[] = {{"kept 8-bit", kept}, {"32-bit alpha", alpha}, {"4-bit", fourBit}};
  for (const Case& c : cases) {
    const Bytes file = test::BuildBmp(c.layout);
    SpriteFrame frame;
    bool table = false;
    ASSERT_TRUE(DecodeBmp(file, frame, table).ok()) << c.what;
    std::uint64_t need = 0;
    ASSERT_TRUE(MeasureBmp(file, need).ok()) << c.what;
    EXPECT_EQ(need, frame.pixels.size() + frame.alpha.size() + kFrameOverhead) << c.what;
  }
}

}  // namespace
}  // namespace tessel
