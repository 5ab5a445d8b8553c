// The decoder on small files built in place: RLE escapes, masks and alpha, and every way a file
// can lie about itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp/bmp_builder.h"
#include "formats/bmp.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using test::BmpLayout;
using test::BuildBmp;

// Bottom-up frame rows of an 8-bit frame, padding dropped.
std::vector<std::vector<int>> Rows8(const SpriteFrame& f) {
  std::vector<std::vector<int>> rows;
  // Rows are padded to a multiple of four bytes, so a 3-pixel row takes 4 and the next one starts
  // at offset 4, not 3.
  const auto stride = static_cast<std::size_t>(RowStride(8, f.infoHeader.biWidth));
  for (int y = 0; y < f.infoHeader.biHeight; ++y) {
    rows.emplace_back(f.pixels.begin() + y * stride,
                      f.pixels.begin() + y * stride + f.infoHeader.biWidth);
  }
  return rows;
}

// Wraps a run-length stream in an otherwise valid 8-bit file, with biSizeImage set to the stream's
// length. The table has only four entries, yet streams below use values such as 9: the decoder is
// expected to keep indices that lie beyond the table.
BmpLayout Rle8(int width, int height, std::vector<std::uint8_t> data) {
  BmpLayout s;
  s.biWidth = width;
  s.biHeight = height;
  s.biCompression = 1;
  s.table = test::RampTable(4);
  s.biClrUsed = 4;
  s.biSizeImage = static_cast<std::uint32_t>(data.size());
  s.pixels = std::move(data);
  return s;
}

TEST(BmpDecodeRle, EscapesPlacePixelsWhereTheStreamSays) {
  struct Case {
    const char* what;
    BmpLayout layout;
    std::vector<std::vector<int>> rows;  // bottom-up
  };
  // Five nibbles take three bytes, leaving the low half of 0x50 unused, and one zero byte brings
  // the block to an even four before the end mark 0, 1.
  BmpLayout rle4 = Rle8(5, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1});  // absolute, odd count, padded
  rle4.biBitCount = 4;
  rle4.biCompression = 2;
  // The high nibble comes first, so a run of 5 with 0xAB gives A, B, A, B, A.
  BmpLayout rle4run = Rle8(5, 1, {5, 0xAB, 0, 1});
  rle4run.biBitCount = 4;
  rle4run.biCompression = 2;
  // A negative height means the first coded row is the top one. The frame is stored bottom-up, so
  // the row of 7s must end up second.
  BmpLayout topDown = Rle8(2, 2, {2, 7, 0, 0, 2, 8, 0, 1});
  topDown.biHeight = -2;
  // In the delta case the first run leaves the position at x 1, y 0; the escape 0, 2, 1, 2 moves
  // it by 1 and 2 to x 2, y 2, where the 8 lands. Everything skipped stays zero.
  const Case cases[] = {
      {"runs and end of line", Rle8(3, 2, {3, 1, 0, 0, 2, 2, 1, 3, 0, 1}), {{1, 1, 1}, {2, 2, 3}}},
      {"absolute block padded to even length", Rle8(3, 1, {0, 3, 4, 5, 6, 0, 0, 1}), {{4, 5, 6}}},
      {"delta skips pixels and rows",
       Rle8(3, 3, {1, 9, 0, 2, 1, 2, 1, 8, 0, 1}),
       {{9, 0, 0}, {0, 0, 0}, {0, 0, 8}}},
      {"early end of bitmap leaves the rest zero", Rle8(2, 2, {1, 5, 0, 1}), {{5, 0}, {0, 0}}},
      {"stream may stop without end of bitmap after the last row",
       Rle8(2, 2, {2, 1, 0, 0, 2, 2, 0, 0}),
       {{1, 1}, {2, 2}}},
      {"pad pixel coded up to the 32-bit row end is dropped",
       Rle8(3, 1, {4, 7, 0, 1}),
       {{7, 7, 7}}},
      {"RLE4 absolute block of odd length", rle4, {{1, 2, 3, 4, 5}}},
      {"RLE4 run alternates nibbles", rle4run, {{0xA, 0xB, 0xA, 0xB, 0xA}}},
      {"top-down stream is turned bottom-up", topDown, {{8, 8}, {7, 7}}},
  };
  for (const Case& c : cases) {
    SpriteFrame f;
    bool table = false;
    const Status s = DecodeBmp(BuildBmp(c.layout), f, table);
    ASSERT_TRUE(s.ok()) << c.what << ": " << Describe(s);
    // Four-bit streams are also expected as one byte per pixel, which is why Rows8 can read each
    // result.
    EXPECT_EQ(f.infoHeader.biBitCount, 8) << c.what;
    EXPECT_GT(f.infoHeader.biHeight, 0) << c.what;
    EXPECT_EQ(Rows8(f), c.rows) << c.what;
    const auto stride = static_cast<std::size_t>(RowStride(8, f.infoHeader.biWidth));
    // Padding must be zero even when the stream coded something there: the run of four 7s on a
    // 3-pixel row may not leave its last 7 behind.
    for (std::size_t i = 0; i < f.pixels.size(); ++i) {
      if (i % stride >= static_cast<std::size_t>(f.infoHeader.biWidth)) {
        EXPECT_EQ(f.pixels[i], 0) << c.what << " padding byte " << i;
      }
    }
  }
}

// 32-bit pixels: which files give the frame an alpha plane.
TEST(BmpDecodeAlpha, OnlyAnAlphaThatVariesOrIsPartialIsKept) {
  // Builds a one-row image with a pixel for each alpha value given. Blue is 10 plus the pixel's
  // position, green 20 and red 30, so swapped channels show up in the checks.
  auto file = [](std::vector<std::uint8_t> alphas, std::uint32_t compression,
                 std::vector<std::uint32_t> masks, std::uint32_t biSize = 40) {
    BmpLayout s;
    s.biSize = biSize;
    s.biWidth = static_cast<std::int32_t>(alphas.size());
    s.biHeight = 1;
    s.biBitCount = 32;
    s.biCompression = compression;
    s.masks = std::move(masks);
    for (std::size_t i = 0; i < alphas.size(); ++i) {
      s.pixels.insert(s.pixels.end(), {std::uint8_t(10 + i), 20, 30, alphas[i]});
    }
    return BuildBmp(s);
  };
  const std::vector<std::uint32_t> bgra = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  const std::vector<std::uint32_t> bgr = {0x00FF0000, 0x0000FF00, 0x000000FF};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> alpha;
  };
  // The last case names red and blue the wrong way round and gives no alpha mask. If the decoder
  // used those masks, the first byte would be 30 and the alpha plane empty; 10 and the three alpha
  // values show that the plain layout was used.
  const Case cases[] = {
      {"fourth byte zero everywhere is unused", file({0, 0, 0}, 0, {}), {}},
      {"fourth byte 255 everywhere is opaque", file({255, 255, 255}, 0, {}), {}},
      {"fourth byte that varies is alpha", file({0, 128, 255}, 0, {}), {0, 128, 255}},
      {"uniform partial alpha is kept", file({64, 64}, 0, {}), {64, 64}},
      {"bit fields without an alpha mask have none", file({0, 128, 255}, 3, bgr), {}},
      {"alpha bit fields after a 40-byte header", file({1, 2, 3}, 6, bgra), {1, 2, 3}},
      {"alpha mask inside a 108-byte header", file({9, 0, 200}, 3, bgra, 108), {9, 0, 200}},
      {"masks in the header of a BI_RGB file are ignored",
       file({0, 128, 255}, 0, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, 124),
       {0, 128, 255}},
  };
  for (const Case& c : cases) {
    SpriteFrame f;
    // Starts as true so that the check below proves the decoder cleared it.
    bool table = true;
    const Status s = DecodeBmp(c.bytes, f, table);
    ASSERT_TRUE(s.ok()) << c.what << ": " << Describe(s);
    EXPECT_FALSE(table) << c.what;
    // The colours become a 24-bit frame and the alpha, when kept, is a separate plane with one
    // byte per pixel.
    EXPECT_EQ(f.infoHeader.biBitCount, 24) << c.what;
    EXPECT_EQ(f.alpha, c.alpha) << c.what;
    EXPECT_EQ(f.pixels[0], 10) << c.what << " blue";
    EXPECT_EQ(f.pixels[2], 30) << c.what << " red";
  }
}

TEST(BmpDecodeMasks, SixteenBitChannelsScaleToFullRange) {
  struct Case {
    const char* what;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    std::uint16_t pixel;
    std::uint8_t blue, green, red;
  };
  // Channels scale by their maximum: a 5-bit 1 gives 255 / 31, about 8, and red 24 gives 24 * 255
  // / 31, about 197. Repeating the top bits instead would give 198, so that case tells the two
  // methods apart. A zero mask has no maximum to divide by and must give 0.
  const Case cases[] = {
      {"5-5-5 white", 0, {}, 0x7FFF, 255, 255, 255},
      {"5-5-5 one step of each", 0, {}, 0x0421, 8, 8, 8},
      {"5-6-5 pure green", 3, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0, 255, 0},
      {"5-6-5 red 24", 3, {0xF800, 0x07E0, 0x001F}, 24 << 11, 0, 0, 197},
      {"zero masks give black", 3, {0, 0, 0}, 0xFFFF, 0, 0, 0},
  };
  for (const Case& c : cases) {
    BmpLayout s;
    s.biWidth = 1;
    s.biHeight = 1;
    s.biBitCount = 16;
    s.biCompression = c.compression;
    s.masks = c.masks;
    // The pixel is stored low byte first, and two zero bytes fill the row to four.
    s.pixels = {std::uint8_t(c.pixel), std::uint8_t(c.pixel >> 8), 0, 0};
    SpriteFrame f;
    bool table = false;
    ASSERT_TRUE(DecodeBmp(BuildBmp(s), f, table).ok()) << c.what;
    EXPECT_EQ(f.pixels[0], c.blue) << c.what;
    EXPECT_EQ(f.pixels[1], c.green) << c.what;
    EXPECT_EQ(f.pixels[2], c.red) << c.what;
  }
}

TEST(BmpDecodeTable, ColourTableFollowsTheHeaders) {
  struct Case {
    const char* what;
    BmpLayout layout;
    bool hasTable;
    int entries;  // leading entries that come from the file; the rest must be zero
  };
  auto layout = [](std::uint16_t bits, std::uint32_t clrUsed, int tableEntries) {
    BmpLayout s;
    s.biWidth = 1;
    s.biHeight = 1;
    s.biBitCount = bits;
    s.biClrUsed = clrUsed;
    s.table = test::RampTable(tableEntries);
    // One pixel fills a single padded row of four bytes at each depth used here.
    s.pixels.assign(4, 0);
    return s;
  };
  // With the default offset the pixels start after the 16 bytes of table that are present. The
  // decoder must stop there and leave the other 252 entries zero instead of reading pixels as
  // colours.
  BmpLayout cut = layout(8, 0, 4);  // claims 256 entries, pixels begin after 4
  BmpLayout v5 = layout(4, 0, 16);
  v5.biSize = 124;
  // For 24-bit files a table is recognised by biClrUsed or by a gap of exactly 1024 bytes before
  // the pixels; the 12-byte gap of three entries counts as none. The last case has room for 256
  // entries, which outweighs a biClrUsed of 16.
  const Case cases[] = {
      {"biClrUsed entries", layout(8, 3, 3), true, 3},
      {"0 means 2^bits for 4 bits", layout(4, 0, 16), true, 16},
      {"0 means 2^bits for 1 bit", layout(1, 0, 2), true, 2},
      {"table cut where the pixels begin", cut, true, 4},
      {"after a 124-byte header", v5, true, 16},
      {"24-bit with a 1024-byte gap has a full table", layout(24, 0, 256), true, 256},
      {"24-bit with biClrUsed has that many", layout(24, 2, 2), true, 2},
      {"24-bit with pixels right after the header has none", layout(24, 0, 0), false, 0},
      {"24-bit with an odd gap has none", layout(24, 0, 3), false, 0},
      {"an 8-bit frame-layout table is full whatever biClrUsed says", layout(8, 16, 256), true,
       256},
  };
  for (const Case& c : cases) {
    SpriteFrame f;
    // Starts as the opposite of the expected value, so a decoder that never sets it fails.
    bool table = !c.hasTable;
    const Status s = DecodeBmp(BuildBmp(c.layout), f, table);
    ASSERT_TRUE(s.ok()) << c.what << ": " << Describe(s);
    EXPECT_EQ(table, c.hasTable) << c.what;
    const std::vector<PaletteEntry> ramp = test::RampTable(256);
    for (int e = 0; e < 256; ++e) {
      EXPECT_EQ(f.palette[e], e < c.entries ? ramp[e] : PaletteEntry{}) << c.what << " entry " << e;
    }
  }
}

TEST(BmpDecodeLimits, LargestDimensionsAreAccepted) {
  // 65535 is the largest size accepted in either direction; the refusals below try 65536. The
  // negative height must come back as a positive one.
  for (auto [w, h] : {std::pair{65535, 1}, std::pair{1, 65535}, std::pair{1, -65535}}) {
    BmpLayout s;
    s.biWidth = w;
    s.biHeight = h;
    // A row of 65535 pixels takes 65536 bytes, and a 1-pixel row still takes 4, so the tall images
    // need 262140 bytes. There is no colour table here, and that alone is no reason to refuse the
    // file.
    s.pixels.assign(static_cast<std::size_t>(RowStride(8, w)) * std::abs(h), 1);
    SpriteFrame f;
    bool table = false;
    const Status st = DecodeBmp(BuildBmp(s), f, table);
    EXPECT_TRUE(st.ok()) << w << "x" << h << ": " << Describe(st);
    EXPECT_EQ(f.infoHeader.biHeight, std::abs(h));
  }
}

TEST(BmpDecodeRefusals, LyingHeadersFailCleanly) {
  // A valid 3x2 file: two rows of 4 bytes make the 8 pixel bytes. Each case changes a copy of it,
  // so the error expected comes from that change.
  auto base = [] {
    BmpLayout s;
    s.biWidth = 3;
    s.biHeight = 2;
    s.table = test::RampTable(4);
    s.biClrUsed = 4;
    s.pixels.assign(8, 1);
    return s;
  };
  struct Case {
    const char* what;
    BmpLayout layout;
    FormatError error;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, FormatError error, auto change) {
    BmpLayout s = base();
    change(s);
    cases.push_back({what, s, error});
  };
  using E = FormatError;
  add("no BM", E::kNotBmp, [](BmpLayout& s) { s.bfType = 0x4142; });
  add("12-byte core header", E::kUnsupportedHeader, [](BmpLayout& s) { s.biSize = 12; });
  add("64-byte header", E::kUnsupportedHeader, [](BmpLayout& s) { s.biSize = 64; });
  add("width 0", E::kBadDimensions, [](BmpLayout& s) { s.biWidth = 0; });
  add("negative width", E::kBadDimensions, [](BmpLayout& s) { s.biWidth = -3; });
  add("width 65536", E::kBadDimensions, [](BmpLayout& s) { s.biWidth = 65536; });
  add("height 0", E::kBadDimensions, [](BmpLayout& s) { s.biHeight = 0; });
  add("height 65536", E::kBadDimensions, [](BmpLayout& s) { s.biHeight = 65536; });
  add("height -65536", E::kBadDimensions, [](BmpLayout& s) { s.biHeight = -65536; });
  // INT32_MIN has no positive counterpart, so it must be refused without being negated; negating
  // it would overflow.
  add("height INT_MIN", E::kBadDimensions, [](BmpLayout& s) { s.biHeight = INT32_MIN; });
  add("JPEG inside", E::kUnsupportedCompression, [](BmpLayout& s) { s.biCompression = 4; });
  add("PNG inside", E::kUnsupportedCompression, [](BmpLayout& s) { s.biCompression = 5; });
  add("RLE4 on 8 bits", E::kUnsupportedCompression, [](BmpLayout& s) { s.biCompression = 2; });
  add("bit fields on 8 bits", E::kUnsupportedCompression,
      [](BmpLayout& s) { s.biCompression = 3; });
  add("2 bits", E::kUnsupportedDepth, [](BmpLayout& s) { s.biBitCount = 2; });
  add("0 bits", E::kUnsupportedDepth, [](BmpLayout& s) { s.biBitCount = 0; });
  add("48 bits", E::kUnsupportedDepth, [](BmpLayout& s) { s.biBitCount = 48; });
  add("rows missing", E::kTruncatedPixels, [](BmpLayout& s) { s.pixels.resize(7); });
  add("pixels past the end", E::kTruncatedPixels, [](BmpLayout& s) { s.bfOffBits = 1u << 31; });
  // Offset 20 falls inside the 54 bytes that the two headers take.
  add("pixels inside the header", E::kTruncatedHeader, [](BmpLayout& s) { s.bfOffBits = 20; });
  // The two rows need 8 bytes, so 7 contradicts the dimensions. The default of 0 is accepted and
  // means that no size is stated.
  add("biSizeImage below the rows", E::kBadImageSize, [](BmpLayout& s) { s.biSizeImage = 7; });
  add("biSizeImage beyond the file", E::kTruncatedPixels,
      [](BmpLayout& s) { s.biSizeImage = 4096; });
  add("converted file with small biSizeImage", E::kBadImageSize, [](BmpLayout& s) {
    s.biHeight = -2;
    s.biSizeImage = 4;
  });
  // The offset of 70 leaves room for the four entries biClrUsed claims, but only two are written
  // and the file ends at byte 62.
  add("table past the end", E::kTruncatedHeader, [](BmpLayout& s) {
    s.pixels.clear();
    s.table.resize(2);
    s.bfOffBits = 14 + 40 + 16;
  });
  // Three masks need 12 bytes after the 40-byte header, and only 6 follow.
  add("masks past the end", E::kTruncatedHeader, [](BmpLayout& s) {
    s.biBitCount = 32;
    s.biCompression = 3;
    s.table.clear();
    s.pixels = {0, 0, 0, 0, 0, 0};
  });
  // Run-length data that leaves the image.
  auto rle = [&](const char* what, FormatError error, std::vector<std::uint8_t> data) {
    // Each stream belongs to a 3x2 image, whose rows may be coded up to their padded width of 4.
    cases.push_back({what, Rle8(3, 2, std::move(data)), error});
  };
  rle("run past the padded row end", E::kBadRle, {5, 1, 0, 1});
  // Two pixels and then three make 5, one more than the padded row holds; a run does not continue
  // on the next row.
  rle("run after a short row continues past its end", E::kBadRle, {2, 1, 3, 1, 0, 1});
  rle("absolute block past the row end", E::kBadRle, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1});
  // Two end-of-line marks move past both rows. That is accepted when the stream stops there, as
  // tested above, but a pixel coded after them is an error.
  rle("pixels after the last row", E::kBadRle, {0, 0, 0, 0, 1, 1, 0, 1});
  rle("delta right of the image", E::kBadRle, {0, 2, 5, 0, 0, 1});
  rle("delta below the image", E::kBadRle, {0, 2, 0, 3, 0, 1});
  // Only the first of two rows is finished, so unlike a stream that ends after the last row this
  // one counts as cut short.
  rle("stream ends inside the image", E::kTruncatedPixels, {3, 1, 0, 0});
  rle("absolute block cut short", E::kTruncatedPixels, {0, 3, 1, 2});
  rle("delta cut short", E::kTruncatedPixels, {0, 2, 1});
  rle("no data at all", E::kTruncatedPixels, {});
  // Each dimension is within its limit, but together they ask for about 4 GB of pixels from a
  // two-byte stream, so the size needs a check of its own.
  BmpLayout huge = Rle8(65535, 65535, {0, 1});
  cases.push_back({"tiny stream for a huge image", huge, E::kImageTooLarge});

  for (const Case& c : cases) {
    // The frame and the flag start with recognisable values, because a refused file must leave
    // both outputs exactly as they were.
    SpriteFrame f = test::PatternFrame(2, 2, 8, 1);
    const SpriteFrame before = f;
    bool table = true;
    const Status s = DecodeBmp(BuildBmp(c.layout), f, table);
    EXPECT_EQ(s.error, c.error) << c.what << ": got " << Describe(s);
    EXPECT_EQ(f, before) << c.what;
    EXPECT_TRUE(table) << c.what;
  }
}

// Every prefix of a valid file is either refused or (for run-length data cut after its last row)
// complete; nothing reads past the end.
TEST(BmpDecodeRefusals, EveryTruncationFailsCleanly) {
  const auto dir = test::DataDir() / "bmp";
  for (const char* name : {"pil_8bit_short_table_5x3.bmp", "im_4bit_5x3.bmp",
                           "pil_32bit_alpha_7x4.bmp", "im_v5_32bit_alpha_7x4.bmp",
                           "hand_rle4_5x3.bmp", "im_rle8_7x4.bmp", "hand_topdown_24bit_7x4.bmp"}) {
    const std::vector<std::uint8_t> whole = test::ReadBytes(dir / name);
    SpriteFrame full;
    bool table = false;
    ASSERT_TRUE(DecodeBmp(whole, full, table).ok()) << name;
    // The loop stops one byte short of the whole file, which was decoded above, and begins with an
    // empty one.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const std::vector<std::uint8_t> cut(whole.begin(),
                                          whole.begin() + static_cast<std::ptrdiff_t>(n));
      SpriteFrame f = test::PatternFrame(1, 1, 8);
      const SpriteFrame before = f;
      const Status s = DecodeBmp(cut, f, table);
      // A cut file that decodes must match the whole one in every pixel; a decoder that filled
      // missing rows with zeros would be caught here.
      if (s.ok()) {
        // Only a run-length stream that lost nothing but its end-of-bitmap mark.
        EXPECT_EQ(f.pixels, full.pixels) << name << " cut at " << n;
      } else {
        EXPECT_EQ(f, before) << name << " cut at " << n;
      }
    }
  }
}

}  // namespace
}  // namespace tessel
