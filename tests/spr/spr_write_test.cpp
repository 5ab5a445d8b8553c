/*
 * Checks the writing side at three levels: the coded bytes from CodeIndexedPixels, single image
 * records from WriteIndexedImage and WriteRgbImage, and whole files from EncodeSpr. Expected bytes
 * are written out by hand or come from ReferenceCoding, a slow coder kept simple enough to check
 * by eye, and several results are also decoded again with DecodeSpr. The encoder puts 8-bit images
 * before 24-bit ones and stores one palette for the file, so round trips compare against reordered
 * frames with that palette.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "formats/spr.h"
#include "spr/spr_test_util.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using test::Bytes;
using test::Concat;
using test::SprHeader;

// An 8-bit frame from rows given top row first, as an artist reads them.
SpriteFrame IndexedFrame(int width, std::vector<Bytes> topDown) {
  // The number of rows gives the height. Each row is expected to hold width bytes, and nothing
  // here checks that.
  const int height = static_cast<int>(topDown.size());
  SpriteFrame f = MakeFrame(width, height, 8, test::DistinctPalette());
  const auto stride = static_cast<std::size_t>(RowStride(8, width));
  for (int r = 0; r < height; ++r) {
    // Row r lands at (height - 1 - r) * stride. With two rows of three pixels the stride is 4, so
    // the top row goes to offset 4 and the bottom row to offset 0.
    std::copy(topDown[r].begin(), topDown[r].end(),
              f.pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - r) * stride));
  }
  return f;
}

// Writes a single image without file header or palette: width, height, the coded length if
// runLength is set, then the pixels.
Bytes Record(const SpriteFrame& f, bool runLength) {
  Bytes out;
  ByteWriter writer(out);
  EXPECT_TRUE(WriteIndexedImage(writer, static_cast<std::uint16_t>(f.infoHeader.biWidth),
                                static_cast<std::uint16_t>(f.infoHeader.biHeight), f.pixels,
                                runLength));
  return out;
}

// The zero-run coding one pixel at a time, with the counter carried across rows.
Bytes ReferenceCoding(const SpriteFrame& f) {
  // Visits the pixels in file order, top row first, and skips the fill bytes by stopping at w.
  const int w = f.infoHeader.biWidth;
  const int h = f.infoHeader.biHeight;
  const auto stride = RowStride(8, w);
  Bytes out;
  // Number of zeros in the open run, with 0 meaning that no run is open. It is declared outside
  // the row loop so that a run can continue into the next row.
  int counter = 0;
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t p = f.pixels[static_cast<std::size_t>((h - 1 - r) * stride + x)];
      if (p != 0) {
        // A run's count is written when the run ends, so it has to go out before the pixel that
        // ended it.
        if (counter != 0) out.push_back(static_cast<std::uint8_t>(counter));
        counter = 0;
        out.push_back(p);
      } else if (counter == 0) {
        // The first zero writes the marker byte at once, and its count follows later.
        out.push_back(0);
        counter = 1;
      } else if (++counter == 255) {
        // A run is closed at 255, the largest count one byte can hold, and the next zero opens a
        // new pair. 300 zeros thus become 0 255 0 45.
        out.push_back(0xFF);
        counter = 0;
      }
    }
  }
  // A run still open after the last pixel needs its count too, or the data would end on a lone
  // marker.
  if (counter != 0) out.push_back(static_cast<std::uint8_t>(counter));
  return out;
}

TEST(WriteIndexedImage, CodesZeroRunsAcrossRows) {
  struct Case {
    const char* name;
    SpriteFrame frame;
    Bytes record;  // width, height, coded length, coded bytes
  };
  // With the closing 1 the row has 301 pixels, which the record stores as 0x2D 1, low byte first.
  Bytes zeros300(300, 0);
  zeros300.push_back(1);
  // The cases sit around the limit of 255: 255 zeros take one pair, 256 take 0 255 0 1, and 510
  // take exactly two full pairs with no empty third. A row end does not close a run, so 3 0 over 0
  // 4 gives 3 0 2 4.
  const Case cases[] = {
      {"lone pixels and a pair of zeros",
       IndexedFrame(4, {{5, 0, 0, 7}}),
       {4, 0, 1, 0, 4, 0, 5, 0, 2, 7}},
      {"300 zeros then 1",
       IndexedFrame(301, {zeros300}),
       {0x2D, 1, 1, 0, 5, 0, 0, 0xFF, 0, 0x2D, 1}},
      {"run over the row end", IndexedFrame(2, {{3, 0}, {0, 4}}), {2, 0, 2, 0, 4, 0, 3, 0, 2, 4}},
      {"run closed after the last pixel", IndexedFrame(1, {{0}, {0}}), {1, 0, 2, 0, 2, 0, 0, 2}},
      {"255 zeros", IndexedFrame(255, {Bytes(255, 0)}), {0xFF, 0, 1, 0, 2, 0, 0, 0xFF}},
      {"256 zeros", IndexedFrame(256, {Bytes(256, 0)}), {0, 1, 1, 0, 4, 0, 0, 0xFF, 0, 1}},
      {"510 zeros",
       IndexedFrame(255, {Bytes(255, 0), Bytes(255, 0)}),
       {0xFF, 0, 2, 0, 4, 0, 0, 0xFF, 0, 0xFF}},
      {"empty image", IndexedFrame(0, {{}, {}}), {0, 0, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Record(c.frame, true), c.record) << c.name;
  }

  // Row fill bytes never reach the file, coded or plain.
  SpriteFrame three = IndexedFrame(3, {{1, 2, 3}, {4, 0, 6}});
  // Rows of three pixels are padded to four bytes, so offsets 3 and 7 are fill. Any non-zero value
  // there would show up in the record if it were copied.
  three.pixels[3] = 0xEE;
  three.pixels[7] = 0xEE;
  EXPECT_EQ(Record(three, true), (Bytes{3, 0, 2, 0, 7, 0, 1, 2, 3, 4, 0, 1, 6}));
  // The plain record has no length field, so the pixels follow directly after width and height.
  EXPECT_EQ(Record(three, false), (Bytes{3, 0, 2, 0, 1, 2, 3, 4, 0, 6}));
}

// Random rows code as the pixel-by-pixel coder does and decode back, for row widths around the
// 8- and 16-byte steps of the fast scans and zero densities from none to all.
TEST(WriteIndexedImage, RandomRowsCodeAndDecodeExactly) {
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int width : {1, 7, 8, 9, 16, 17, 31, 33, 64, 300}) {
    for (int zeroPercent : {0, 1, 3, 10, 50, 90, 99, 100}) {
      SpriteFrame f = MakeFrame(width, 40, 8, Palette{});
      const auto stride = static_cast<std::size_t>(RowStride(8, width));
      for (std::size_t i = 0; i < f.pixels.size(); ++i) {
        // Columns at or beyond width are fill. They get the non-zero value 0x55 so that coding
        // them by mistake changes the output.
        const bool fill = i % stride >= static_cast<std::size_t>(width);
        // The remainder lies between 0 and 99, so 0 percent never gives a zero and 100 percent
        // always does.
        const bool zero = static_cast<int>(rng() % 100) < zeroPercent;
        f.pixels[i] = fill ? 0x55 : zero ? 0 : static_cast<std::uint8_t>(1 + rng() % 255);
      }
      const Bytes coded = ReferenceCoding(f);
      // Width, height and coded length, low byte first. Even the widest case of 300 * 40 pixels
      // stays far below 65535 coded bytes, since a lone zero costs two bytes and needs a non-zero
      // neighbour to stand alone.
      Bytes expected = {static_cast<std::uint8_t>(width),
                        static_cast<std::uint8_t>(width >> 8),
                        40,
                        0,
                        static_cast<std::uint8_t>(coded.size()),
                        static_cast<std::uint8_t>(coded.size() >> 8)};
      expected.insert(expected.end(), coded.begin(), coded.end());
      ASSERT_EQ(Record(f, true), expected) << "width " << width << ", " << zeroPercent << "% zeros";
      // CodeIndexedPixels gives just the coded bytes, without the six bytes that precede them in
      // the record.
      ASSERT_EQ(CodeIndexedPixels(static_cast<std::uint16_t>(width), 40, f.pixels), coded);

      FrameSequence back;
      ASSERT_TRUE(DecodeSpr(Concat({SprHeader(1, 2, 1, 0), expected}), back).ok());
      for (std::size_t i = 0; i < f.pixels.size(); ++i) {
        // Fill bytes are not stored and come back as zero, so the source is brought to that form
        // before the comparison.
        if (i % stride >= static_cast<std::size_t>(width)) f.pixels[i] = 0;
      }
      ASSERT_EQ(back[0].pixels, f.pixels) << "width " << width << ", " << zeroPercent << "% zeros";
    }
  }
}

// Unlike 8-bit rows, these are stored in the frame's own order, so nothing is turned over between
// f.pixels and the record.
TEST(WriteRgbImage, WritesAlphaThenColourBottomRowFirst) {
  SpriteFrame f = MakeFrame(1, 2, 24, Palette{});
  // One pixel of three bytes per row, then the fill byte 0xEE, which must not be written.
  f.pixels = {0x0A, 0x14, 0x1E, 0xEE, 0x28, 0x32, 0x3C, 0xEE};
  Bytes out;
  ByteWriter writer(out);
  // An empty alpha span means opaque: each pixel gets 0xFF as its first byte.
  EXPECT_TRUE(WriteRgbImage(writer, 1, 2, f.pixels, {}));
  EXPECT_EQ(out, (Bytes{1, 0, 2, 0, 0xFF, 0x0A, 0x14, 0x1E, 0xFF, 0x28, 0x32, 0x3C}));
  // The writer appends to this same vector, so clearing it is enough to start the next record.
  out.clear();
  const Bytes alpha = {0x00, 0x7F};
  EXPECT_TRUE(WriteRgbImage(writer, 1, 2, f.pixels, alpha));
  EXPECT_EQ(out, (Bytes{1, 0, 2, 0, 0x00, 0x0A, 0x14, 0x1E, 0x7F, 0x28, 0x32, 0x3C}));

  // Five pixels: four in one step and one after.
  SpriteFrame five = MakeFrame(5, 1, 24, Palette{});
  Bytes fiveAlpha;
  Bytes stored = {5, 0, 1, 0};
  // Colour bytes run from 1 to 15 and alpha from 0x80 to 0x84, so each stored byte is unique and a
  // misplaced one is found. The frame's row has a 16th byte as fill, which stored leaves out.
  for (int i = 0; i < 5; ++i) {
    for (int c = 0; c < 3; ++c)
      five.pixels[3 * i + c] = static_cast<std::uint8_t>(3 * i + c + 1);
    fiveAlpha.push_back(static_cast<std::uint8_t>(0x80 + i));
    stored.insert(stored.end(), {static_cast<std::uint8_t>(0x80 + i), five.pixels[3 * i],
                                 five.pixels[3 * i + 1], five.pixels[3 * i + 2]});
  }
  out.clear();
  EXPECT_TRUE(WriteRgbImage(writer, 5, 1, five.pixels, fiveAlpha));
  EXPECT_EQ(out, stored);

  // Arrays shorter than the image are never read past.
  out.clear();
  // Three rows of four bytes would need 12 bytes, but f holds 8.
  EXPECT_FALSE(WriteRgbImage(writer, 1, 3, f.pixels, {}));
  // Alpha needs one byte per pixel, two here, and the span offers one. A short plane is refused
  // and not filled up with 0xFF.
  EXPECT_FALSE(WriteRgbImage(writer, 1, 2, f.pixels, std::span(alpha).first(1)));
  EXPECT_FALSE(WriteIndexedImage(writer, 4, 3, Bytes(11, 1), true));
  EXPECT_FALSE(WriteIndexedImage(writer, 4, 3, Bytes(11, 1), false));
  // The sizes are checked before the first byte goes out, so a refused image does not leave its
  // width and height behind.
  EXPECT_TRUE(out.empty());
  // This function returns no status, so an empty result is how it reports too few pixels.
  EXPECT_TRUE(CodeIndexedPixels(4, 3, Bytes(11, 1)).empty());
}

TEST(EncodeSpr, WholeFileLayout) {
  FrameSequence frames;
  frames.push_back(IndexedFrame(4, {{5, 0, 0, 7}}));
  Bytes out;
  ASSERT_TRUE(EncodeSpr(frames, out).ok());
  const Bytes head = Concat({SprHeader(1, 2, 1, 0), {4, 0, 1, 0, 4, 0, 5, 0, 2, 7}});
  // Header, one image and the palette, with nothing between or after them.
  ASSERT_EQ(out.size(), head.size() + kPaletteBytes);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
}

TEST(EncodeSpr, PaletteOfTheLastFrameInFileOrder) {
  FrameSequence frames;
  frames.push_back(IndexedFrame(1, {{1}}));
  frames.push_back(IndexedFrame(1, {{2}}));
  // Palette entries in a frame are blue, green, red and a fourth byte. Both frames get different
  // colours, so the tail shows which one was used.
  frames[0].palette[0] = {0x00, 0x80, 0xFF, 0x07};
  frames[1].palette[0] = {0x10, 0x20, 0x30, 0x00};
  frames[1].palette[255] = {0x01, 0x02, 0x03, 0x99};
  Bytes out;
  ASSERT_TRUE(EncodeSpr(frames, out).ok());
  const Bytes tail(out.end() - kPaletteBytes, out.end());
  // The file stores red first, so 10 20 30 comes out as 30 20 10, and the fourth byte keeps its
  // place.
  EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 4), (Bytes{0x30, 0x20, 0x10, 0x00}));
  EXPECT_EQ(Bytes(tail.end() - 4, tail.end()), (Bytes{0x03, 0x02, 0x01, 0x99}));
}

TEST(EncodeSpr, PaletteOfTheLastEightBitFrame) {
  // After approximating, 8-bit frames carry the remapped palette and 24-bit frames their old one:
  // the file must keep the palette the 8-bit pixels now index.
  const Palette remapped = test::DistinctPalette(3);
  const Palette old = test::DistinctPalette(9);
  struct Case {
    std::vector<int> depths;
    Palette want;
  };
  // The second case ends with two 24-bit frames, which must be passed over to reach the 8-bit
  // palette before them.
  const Case cases[] = {
      {{8, 24}, remapped},
      {{24, 8, 24, 24}, remapped},
      {{24, 24}, Palette{}},  // no 8-bit frame: no palette
  };
  for (const Case& c : cases) {
    FrameSequence frames;
    for (int depth : c.depths) {
      frames.push_back(test::PatternFrame(2, 2, depth, 1));
      frames.back().palette = depth == 8 ? remapped : old;
    }
    Bytes out;
    ASSERT_TRUE(EncodeSpr(frames, out).ok());
    FrameSequence back;
    ASSERT_TRUE(DecodeSpr(out, back).ok());
    // The decoder gives each frame of a file the same palette, so looking at the first is enough.
    EXPECT_EQ(back.front().palette, c.want) << c.depths.size() << " frames";
  }
}

TEST(EncodeSpr, NoPaletteWithoutEightBitFrames) {
  FrameSequence frames;
  frames.push_back(test::PatternFrame(2, 3, 24, 1, true));
  frames.push_back(test::PatternFrame(1, 1, 24, 2));  // its palette is not written either
  Bytes out;
  ASSERT_TRUE(EncodeSpr(frames, out).ok());
  // 8 + 28 + 8 = 44 bytes. Each image has four bytes of size and four per pixel, without row fill.
  EXPECT_EQ(out.size(), 8u + (4 + 2 * 3 * 4) + (4 + 4)) << "header and images, nothing after";
  FrameSequence back;
  ASSERT_TRUE(DecodeSpr(out, back).ok());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].alpha, frames[0].alpha);
  EXPECT_EQ(back[1].pixels, frames[1].pixels);
}

TEST(EncodeSpr, GroupsEightBitFramesFirst) {
  // Sequence order 24, 8, 24, 8, 8: the file holds 8, 8, 8 then 24, 24, each group in order.
  FrameSequence frames;
  frames.push_back(test::PatternFrame(2, 3, 24, 1, true));
  frames.push_back(test::PatternFrame(5, 4, 8, 2));
  frames.push_back(test::PatternFrame(3, 1, 24, 3));
  frames.push_back(test::PatternFrame(6, 2, 8, 4));
  frames.push_back(test::PatternFrame(7, 3, 8, 5));
  Bytes out;
  ASSERT_TRUE(EncodeSpr(frames, out).ok());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), SprHeader(1, 2, 3, 2));

  FrameSequence back;
  ASSERT_TRUE(DecodeSpr(out, back).ok());
  ASSERT_EQ(back.size(), 5u);
  // File image i was made from frames[order[i]].
  const int order[] = {1, 3, 4, 0, 2};
  for (int i = 0; i < 5; ++i) {
    SpriteFrame want = frames[order[i]];
    // The last frame of the sequence is also the last 8-bit one, so its palette is the one stored
    // and later handed to each decoded frame.
    want.palette = frames.back().palette;
    // A 24-bit frame without alpha was written opaque.
    if (want.infoHeader.biBitCount == 24 && want.alpha.empty()) {
      want.alpha.assign(
          static_cast<std::size_t>(want.infoHeader.biWidth) * want.infoHeader.biHeight, 0xFF);
    }
    EXPECT_EQ(back[i], want) << "file image " << i;
  }
}

TEST(EncodeSpr, RefusesFramesTheLayoutCannotHold) {
  struct Case {
    const char* name;
    // Changes one property of an otherwise valid frame. The lambdas below capture nothing, so they
    // convert to this plain function pointer.
    void (*spoil)(SpriteFrame&);
  };
  const Case cases[] = {
      {"4 bits per pixel", [](SpriteFrame& f) { f.infoHeader.biBitCount = 4; }},
      {"32 bits per pixel", [](SpriteFrame& f) { f.infoHeader.biBitCount = 32; }},
      {"compressed", [](SpriteFrame& f) { f.infoHeader.biCompression = 1; }},
      {"width 65536", [](SpriteFrame& f) { f.infoHeader.biWidth = 65536; }},
      {"height 65536", [](SpriteFrame& f) { f.infoHeader.biHeight = 65536; }},
      {"top-down rows", [](SpriteFrame& f) { f.infoHeader.biHeight = -f.infoHeader.biHeight; }},
      {"negative width", [](SpriteFrame& f) { f.infoHeader.biWidth = -4; }},
      {"pixels shorter than the rows", [](SpriteFrame& f) { f.pixels.pop_back(); }},
      {"pixels shorter than biSizeImage",
       [](SpriteFrame& f) {
         // The header now claims four bytes more than the frame holds, although the rows
         // themselves are complete.
         f.infoHeader.biSizeImage = static_cast<std::uint32_t>(f.pixels.size() + 4);
       }},
      {"wider than its pixels", [](SpriteFrame& f) { f.infoHeader.biWidth += 4; }},
  };
  for (const Case& c : cases) {
    for (int bitCount : {8, 24}) {
      SCOPED_TRACE(std::string(c.name) + (bitCount == 8 ? ", 8-bit" : ", 24-bit"));
      FrameSequence frames;
      frames.push_back(test::PatternFrame(4, 3, 8, 1));
      frames.push_back(test::PatternFrame(4, 3, 24, 2, true));
      frames.push_back(test::PatternFrame(4, 3, bitCount, 3));
      frames.push_back(test::PatternFrame(4, 3, 8, 4));
      // A good frame follows the spoiled one. Its place in the file would be 1 as an 8-bit image
      // or 3 as a 24-bit one, so item 2 proves that the encoder reports the index in the sequence.
      c.spoil(frames[2]);
      // Leftover content shows that a refused sequence neither clears nor extends the output.
      Bytes out = {1, 2, 3};
      const Status s = EncodeSpr(frames, out);
      EXPECT_EQ(s.error, FormatError::kUnsupportedFrame);
      EXPECT_EQ(s.item, 2);
      EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
  }

  // A 24-bit frame whose alpha plane is short of one byte per pixel.
  FrameSequence frames;
  frames.push_back(test::PatternFrame(4, 3, 24, 2, true));
  // Leaves 11 alpha bytes for 12 pixels. An empty plane would have been accepted as opaque.
  frames[0].alpha.pop_back();
  Bytes out;
  EXPECT_EQ(EncodeSpr(frames, out).error, FormatError::kUnsupportedFrame);
  EXPECT_EQ(EncodeSpr(FrameSequence{}, out).error, FormatError::kNoFrames);
}

TEST(EncodeSpr, RefusesMoreImagesThanTheHeaderCounts) {
  // 65535 8-bit images fit the header's 16-bit count; one more would wrap it.
  FrameSequence frames(65535, MakeFrame(0, 0, 8, Palette{}));
  // The 24-bit frame has a count of its own, so it does not push the 8-bit count over the limit.
  frames.push_back(MakeFrame(1, 1, 24, Palette{}));
  Bytes out;
  ASSERT_TRUE(EncodeSpr(frames, out).ok());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), SprHeader(1, 2, 0xFFFF, 1));
  // Adding at the front moves the others up by one, so the 65536th 8-bit frame now sits at index
  // 65535, and that is the one to be named.
  frames.push_front(MakeFrame(0, 0, 8, Palette{}));
  const Status s = EncodeSpr(frames, out);
  EXPECT_EQ(s.error, FormatError::kUnsupportedFrame);
  EXPECT_EQ(s.item, 65535);
}

TEST(EncodeSpr, PlainLayoutWhenACodedImageOutgrowsItsLengthField) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::uint8_t major;
  };
  // Non-zero pixels code one byte each: 65535 of them fill the length field exactly.
  const Case cases[] = {
      {"65535 coded bytes", 65535, 1, 1},
      {"65536 coded bytes", 256, 256, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSequence frames;
    // A small frame that would gain nothing from a layout change, there to show that the choice is
    // made for the whole file.
    frames.push_back(IndexedFrame(3, {{0, 0, 9}}));
    SpriteFrame big = MakeFrame(c.width, c.height, 8, Palette{});
    for (std::size_t i = 0; i < big.pixels.size(); ++i) {
      // Writes pixels but not fill. At width 65535 the row takes 65536 bytes, and its last byte
      // stays as MakeFrame left it.
      if (static_cast<std::int64_t>(i % static_cast<std::size_t>(RowStride(8, c.width))) <
          c.width) {
        // Values run from 1 to 200, so there are no zeros and the coded size equals the pixel
        // count.
        big.pixels[i] = static_cast<std::uint8_t>(1 + i % 200);
      }
    }
    frames.push_back(big);
    frames.push_back(test::PatternFrame(2, 2, 24, 1, true));
    Bytes out;
    ASSERT_TRUE(EncodeSpr(frames, out).ok());
    // First version byte 1 means coded 8-bit images, and 0 means plain ones.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), SprHeader(c.major, 2, 2, 1));
    if (c.major == 0) {
      // Every 8-bit image is plain, the small one too.
      EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 15), (Bytes{3, 0, 1, 0, 0, 0, 9}));
    } else {
      // The small image takes nine bytes, 3 0 1 0 3 0 0 2 9, so the large one starts at 8 + 9 =
      // 17. Its length field holds 0xFFFF, the largest value it can.
      EXPECT_EQ(Bytes(out.begin() + 17, out.begin() + 23), (Bytes{0xFF, 0xFF, 1, 0, 0xFF, 0xFF}));
    }
    FrameSequence back;
    ASSERT_TRUE(DecodeSpr(out, back).ok());
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(back[i].pixels, frames[i].pixels) << "frame " << i;
      EXPECT_EQ(back[i].alpha, frames[i].alpha) << "frame " << i;
    }
  }
}

TEST(EncodeSpr, RoundTripKeepsEveryByte) {
  // Sizes from empty to wider than a coded run, fill bytes in every stride class, alpha on some
  // 24-bit frames, and a palette whose fourth bytes are all non-zero.
  FrameSequence frames;
  // Goes up twice per size, so 8-bit frames get odd seeds and 24-bit frames even ones. The test
  // seed % 4 == 0 then gives alpha to every second 24-bit frame.
  int seed = 0;
  const std::pair<int, int> sizes[] = {{0, 0},   {1, 1}, {3, 2}, {5, 7},  {16, 16},
                                       {301, 3}, {0, 4}, {4, 0}, {64, 33}};
  for (const auto& [w, h] : sizes) {
    frames.push_back(test::PatternFrame(w, h, 8, ++seed));
    ++seed;
    frames.push_back(test::PatternFrame(w, h, 24, seed, seed % 4 == 0));
  }
  // Each size adds an 8-bit and then a 24-bit frame, so the last 8-bit frame is the second from
  // the end, and its palette is the one written.
  frames[frames.size() - 2].palette = test::FramePalette();  // the last 8-bit frame
  Bytes out;
  ASSERT_TRUE(EncodeSpr(frames, out).ok());
  FrameSequence back;
  SprInfo info;
  ASSERT_TRUE(DecodeSpr(out, back, &info).ok());
  EXPECT_TRUE(info.hasPalette);
  ASSERT_EQ(back.size(), frames.size());
  // With nine sizes there are 18 frames and half is 9. File image 8 is frames[16], the last 8-bit
  // one, image 9 is frames[1] and image 10 is frames[3].
  const std::size_t half = frames.size() / 2;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // File order: the 8-bit frames (even sequence indices), then the 24-bit ones.
    SpriteFrame want = frames[i < half ? 2 * i : 2 * (i - half) + 1];
    want.palette = test::FramePalette();
    if (want.infoHeader.biBitCount == 24 && want.alpha.empty()) {
      // Without alpha the image was written with 0xFF per pixel, and the decoder returns that as a
      // real plane. For an empty image the plane has length zero.
      want.alpha.assign(
          static_cast<std::size_t>(want.infoHeader.biWidth) * want.infoHeader.biHeight, 0xFF);
    }
    EXPECT_EQ(back[i], want) << "file image " << i;
  }
}

}  // namespace
}  // namespace tessel
