/*
 * Feeds small sprite files to DecodeSpr and LoadSpr and checks the frames, the SprInfo summary and
 * the status that come back. Inputs written as byte lists hold 16-bit fields low byte first.
 * Success must replace the caller's frames, while failure must leave frames and SprInfo untouched,
 * so several tests start from Held() and compare with a fresh copy afterwards. Stored 8-bit rows
 * run top to bottom but frames keep the bottom row first, each row padded to a multiple of four
 * bytes, which explains the order of the expected pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/spr.h"
#include "spr/spr_test_util.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using test::Bytes;
using test::Concat;
using test::FilePalette;
using test::SprHeader;

// bitCount is the depth of the decoded frame, so an image stored with 32 bits per pixel is
// expected as 24 here, with its fourth channel split off into alpha. An 8-bit frame has an empty
// alpha.
struct Expected {
  int bitCount;
  int width;
  int height;
  // Includes the fill bytes. A 2x2 image stored as 1 2 3 4 becomes 3 4 0 0 1 2 0 0: the second
  // stored row comes first, and each row grows to four bytes.
  Bytes pixels;
  Bytes alpha;
};

// A frame that already holds something, to show that failed reads leave it alone.
FrameSequence Held() {
  // The two frames differ in size, depth and alpha, so losing, swapping or changing one shows up
  // when the sequence is compared with a second call.
  FrameSequence held;
  held.push_back(test::PatternFrame(3, 2, 8, 1));
  held.push_back(test::PatternFrame(2, 2, 24, 2, true));
  return held;
}

// Each case decodes one file and compares frames and SprInfo entry by entry, in the order the
// images are stored.
TEST(DecodeSpr, ImagesBecomeFramesAsStored) {
  struct Case {
    const char* name;
    Bytes file;  // the palette is appended
    std::vector<Expected> frames;
  };
  // After the eight header bytes an image starts with width and height, two bytes each. With first
  // version byte 1 an 8-bit image then has a two-byte coded length, and a 0 in its data is
  // followed by a count of zeros. So 0 3 5 in a 2x2 image gives the pixels 0 0 0 5, the run
  // crossing into the second row.
  const Case cases[] = {
      {"plain 2x2",
       Concat({SprHeader(0, 2, 1, 0), {2, 0, 2, 0, 1, 2, 3, 4}}),
       {{8, 2, 2, {3, 4, 0, 0, 1, 2, 0, 0}, {}}}},
      {"coded 2x2",
       Concat({SprHeader(1, 2, 1, 0), {2, 0, 2, 0, 4, 0, 1, 2, 3, 4}}),
       {{8, 2, 2, {3, 4, 0, 0, 1, 2, 0, 0}, {}}}},
      {"wrong coded length is ignored",
       Concat({SprHeader(1, 2, 1, 0), {2, 0, 2, 0, 0xFF, 0xFF, 1, 2, 3, 4}}),
       {{8, 2, 2, {3, 4, 0, 0, 1, 2, 0, 0}, {}}}},
      {"second version byte changes nothing",
       Concat({SprHeader(1, 5, 1, 0), {2, 0, 2, 0, 4, 0, 1, 2, 3, 4}}),
       {{8, 2, 2, {3, 4, 0, 0, 1, 2, 0, 0}, {}}}},
      {"a run goes on across the row end",
       Concat({SprHeader(1, 2, 1, 0), {2, 0, 2, 0, 3, 0, 0, 3, 5}}),
       {{8, 2, 2, {0, 5, 0, 0, 0, 0, 0, 0}, {}}}},
      {"count 0 is 256 zeros",
       Concat({SprHeader(1, 2, 1, 0), {16, 0, 16, 0, 2, 0, 0, 0}}),
       {{8, 16, 16, Bytes(256, 0), {}}}},
      {"surplus zeros are dropped, the next image starts afresh",
       Concat({SprHeader(1, 2, 2, 0), {2, 0, 1, 0, 2, 0, 0, 5}, {1, 0, 1, 0, 1, 0, 7}}),
       {{8, 2, 1, {0, 0, 0, 0}, {}}, {8, 1, 1, {7, 0, 0, 0}, {}}}},
      {"a run of 256 zeros over 17 rows of 15",
       Concat({SprHeader(1, 2, 1, 0), {15, 0, 18, 0, 0, 0, 0, 0, 1, 0, 13}}),
       [] {
         // Rows of 15 pixels take 16 bytes in the frame, hence 16 * 18 and not 15 * 18. The coded
         // pairs give 256 zeros, the pixel 1 and 13 zeros, together the 270 pixels of the image.
         Bytes px(16 * 18, 0);
         // 17 * 15 is 255, so pixel index 256 is column 1 of the last stored row, and that row
         // comes first in the frame.
         px[1] = 1;  // the 257th pixel: 17 rows of 15 and one more zero come first
         return std::vector<Expected>{{8, 15, 18, px, {}}};
       }()},
      {"32-bit rows bottom-up, first byte is alpha",
       Concat(
           {SprHeader(1, 2, 0, 1), {1, 0, 2, 0, 0x80, 0x0A, 0x14, 0x1E, 0x09, 0x28, 0x32, 0x3C}}),
       {{24, 1, 2, {0x0A, 0x14, 0x1E, 0, 0x28, 0x32, 0x3C, 0}, {0x80, 0x09}}}},
      {"32-bit row of five pixels",
       Concat({SprHeader(1, 2, 0, 1),
               {5, 0, 1, 0},
               {0x80, 1, 2, 3, 0x81, 4, 5, 6, 0x82, 7, 8, 9},
               {0x83, 10, 11, 12, 0x84, 13, 14, 15}}),
       {{24,
         5,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0},
         {0x80, 0x81, 0x82, 0x83, 0x84}}}},
      {"8-bit images first, then 32-bit",
       Concat({SprHeader(0, 2, 1, 1), {1, 0, 1, 0, 9}, {2, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8}}),
       {{8, 1, 1, {9, 0, 0, 0}, {}}, {24, 2, 1, {2, 3, 4, 6, 7, 8, 0, 0}, {1, 5}}}},
      {"empty images",
       Concat({SprHeader(1, 2, 2, 1), {0, 0, 7, 0, 0, 0}, {5, 0, 0, 0, 0, 0}, {0, 0, 0, 0}}),
       {{8, 0, 7, {}, {}}, {8, 5, 0, {}, {}}, {24, 0, 0, {}, {}}}},
      {"no images", SprHeader(1, 2, 0, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a filled sequence shows that success replaces the old frames and does not
    // append to them.
    FrameSequence frames = Held();
    SprInfo info;
    ASSERT_TRUE(DecodeSpr(Concat({c.file, FilePalette()}), frames, &info).ok());
    // Both sizes must match before the loop below indexes the three lists with the same i.
    ASSERT_EQ(frames.size(), c.frames.size());
    ASSERT_EQ(info.images.size(), c.frames.size());
    // Without 8-bit images the file's tail is not a palette.
    const bool anyIndexed = c.file[4] != 0 || c.file[5] != 0;
    // Bytes 4 and 5 of the file are the low and high byte of the 8-bit image count.
    EXPECT_EQ(info.hasPalette, anyIndexed);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Expected& e = c.frames[i];
      const SpriteFrame& f = frames[i];
      EXPECT_EQ(f.infoHeader.biBitCount, e.bitCount) << "frame " << i;
      EXPECT_EQ(f.infoHeader.biWidth, e.width) << "frame " << i;
      EXPECT_EQ(f.infoHeader.biHeight, e.height) << "frame " << i;
      EXPECT_EQ(f.pixels, e.pixels) << "frame " << i;
      EXPECT_EQ(f.alpha, e.alpha) << "frame " << i;
      // The palette goes to each frame of the file, so a 24-bit frame carries it too as soon as
      // one 8-bit image is present.
      EXPECT_EQ(f.palette, anyIndexed ? test::FramePalette() : Palette{}) << "frame " << i;
      EXPECT_EQ(info.images[i].width, e.width);
      EXPECT_EQ(info.images[i].height, e.height);
      // SprInfo reports the depth as stored, 32, where the frame's own header says 24.
      EXPECT_EQ(info.images[i].depth, e.bitCount == 8 ? 8 : 32);
    }
  }
}

// Pins down the bitmap headers the decoder makes up for each frame, since the sprite file itself
// stores nothing but width and height.
TEST(DecodeSpr, FramesCarryBitmapHeaders) {
  const Bytes file = Concat({SprHeader(0, 2, 1, 1),
                             {3, 0, 2, 0, 1, 2, 3, 4, 5, 6},
                             {3, 0, 2, 0},
                             Bytes(24, 7),
                             FilePalette()});
  FrameSequence frames;
  ASSERT_TRUE(DecodeSpr(file, frames).ok());
  ASSERT_EQ(frames.size(), 2u);

  // The pixel data offset 1078 is 14 bytes of file header, 40 of info header and 1024 of palette.
  // The 8 added for the file size are two rows of three pixels, each padded to four bytes.
  BitmapFileHeader file8{kBitmapSignature, 1078 + 8, 0, 0, 1078};
  // The image size field holds 8 for the 8-bit frame but 0 for the 24-bit frame below. Bitmaps
  // allow 0 for uncompressed data, and the comparison here fixes that difference.
  BitmapInfoHeader info8{40, 3, 2, 1, 8, 0, 8, 0, 0, 0, 0};
  EXPECT_EQ(frames[0].fileHeader, file8);
  EXPECT_EQ(frames[0].infoHeader, info8);
  EXPECT_EQ(frames[0].pixels, (Bytes{4, 5, 6, 0, 1, 2, 3, 0}));

  // No colour table counts for 24 bits, so the offset is 14 + 40 = 54. The pixels take two rows of
  // 12 bytes.
  BitmapFileHeader file24{kBitmapSignature, 54 + 24, 0, 0, 54};
  BitmapInfoHeader info24{40, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(frames[1].fileHeader, file24);
  EXPECT_EQ(frames[1].infoHeader, info24);
  // Row stride 12: nine colour bytes and three fill bytes per row.
  EXPECT_EQ(frames[1].pixels,
            (Bytes{7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0}));
}

TEST(DecodeSpr, PaletteIsTheLastKilobyte) {
  // An entry stored FF 80 00 07 reaches every frame, 24-bit ones too, as 00 80 FF 07.
  Bytes palette = FilePalette();
  // Four distinct values, so a swap of any two channels or a lost fourth byte would be noticed.
  palette[0] = 0xFF;
  palette[1] = 0x80;
  palette[2] = 0x00;
  palette[3] = 0x07;
  FrameSequence frames;
  ASSERT_TRUE(
      DecodeSpr(Concat({SprHeader(0, 2, 1, 1), {1, 0, 1, 0, 4}, {1, 0, 1, 0, 1, 2, 3, 4}, palette}),
                frames)
          .ok());
  ASSERT_EQ(frames.size(), 2u);
  for (const SpriteFrame& f : frames)
    EXPECT_EQ(f.palette[0], (PaletteEntry{0x00, 0x80, 0xFF, 0x07}));

  // Image data may run into the last 1024 bytes: here the whole file is the palette.
  Bytes exact = Concat({SprHeader(0, 2, 1, 0), {2, 0, 2, 0, 1, 2, 3, 4}});
  // Header and image take 16 bytes, and filling up to 1024 makes the palette window start at byte
  // 0 of the file.
  exact.resize(1024, 0x11);
  SprInfo info;
  ASSERT_TRUE(DecodeSpr(exact, frames, &info).ok());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pixels, (Bytes{3, 4, 0, 0, 1, 2, 0, 0}));
  // The first entry is read from the file's own first four bytes, 'S' 'P' 0 2, with red and blue
  // exchanged.
  EXPECT_EQ(frames[0].palette[0], (PaletteEntry{0x00, 'P', 'S', 0x02}));
  EXPECT_EQ(frames[0].palette[255], (PaletteEntry{0x11, 0x11, 0x11, 0x11}));
  // The frames still receive those 1024 bytes as colours, but hasPalette stays false because just
  // 1008 bytes follow the image, too few for a palette of its own.
  EXPECT_FALSE(info.hasPalette);

  // Shorter than a palette: every entry zero.
  ASSERT_TRUE(DecodeSpr(Concat({SprHeader(0, 2, 1, 0), {1, 0, 1, 0, 9}}), frames, &info).ok());
  ASSERT_EQ(frames.size(), 1u);
  // The file is 13 bytes long. Missing palette bytes are no error: the image still decodes and the
  // old palette from the previous decode must not survive.
  EXPECT_EQ(frames[0].palette, Palette{});
  EXPECT_EQ(frames[0].pixels, (Bytes{9, 0, 0, 0}));
  EXPECT_FALSE(info.hasPalette);
}

// A file without 8-bit images has no palette. Older versions wrote 1024 bytes after the 32-bit
// images all the same; those files read exactly as before, the bytes ignored.
TEST(DecodeSpr, OnlyThirtyTwoBitImagesMeansNoPalette) {
  // Two 1x1 images stored with 32 bits and an 8-bit count of zero, which is what decides that
  // there is no palette.
  const Bytes images =
      Concat({SprHeader(1, 2, 0, 2), {1, 0, 1, 0, 0x80, 1, 2, 3}, {1, 0, 1, 0}, {0xFF, 4, 5, 6}});
  // The same images with and without 1024 trailing bytes must give the same result, so the length
  // of the tail cannot be the test for a palette here.
  for (const Bytes& file : {images, Concat({images, FilePalette()})}) {
    FrameSequence frames;
    SprInfo info;
    ASSERT_TRUE(DecodeSpr(file, frames, &info).ok()) << file.size() << " bytes";
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(info.hasPalette) << file.size() << " bytes";
    EXPECT_EQ(frames[0].pixels, (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(frames[1].alpha, (Bytes{0xFF}));
    for (const SpriteFrame& f : frames)
      EXPECT_EQ(f.palette, Palette{}) << file.size() << " bytes";
  }
}

TEST(DecodeSpr, InfoDescribesTheFile) {
  // One 3x1 coded image made of a single run of three zeros, followed by one 1x1 image of 32 bits.
  const Bytes images =
      Concat({SprHeader(1, 2, 1, 1), {3, 0, 1, 0, 2, 0, 0, 3}, {1, 0, 1, 0, 1, 2, 3, 4}});
  struct Case {
    std::size_t trailing;
    bool hasPalette;
  };
  // hasPalette depends on what is left after the images: 1024 bytes are just enough, 1023 are one
  // short, and a longer tail counts as well. None of the three lengths makes the decode fail.
  for (const Case c : {Case{1024, true}, Case{1023, false}, Case{2000, true}}) {
    FrameSequence frames;
    SprInfo info;
    ASSERT_TRUE(DecodeSpr(Concat({images, Bytes(c.trailing, 0)}), frames, &info).ok());
    EXPECT_EQ(info.versionBytes[0], 1);
    EXPECT_EQ(info.versionBytes[1], 2);
    EXPECT_EQ(info.indexedCount, 1);
    EXPECT_EQ(info.rgbaCount, 1);
    ASSERT_EQ(info.images.size(), 2u);
    EXPECT_EQ(info.images[0].width, 3);
    EXPECT_EQ(info.images[1].depth, 32);
    EXPECT_EQ(info.hasPalette, c.hasPalette) << c.trailing << " trailing bytes";
  }
}

// Broken input must be reported with the right error and position and without touching either
// output.
TEST(DecodeSpr, MalformedFilesFailAndKeepTheFrames) {
  struct Case {
    const char* name;
    Bytes file;
    FormatError error;
    // Zero-based place of the failing image in the file, or -1 when the failure comes before the
    // first image.
    std::int32_t item;
  };
  const Bytes palette = FilePalette();
  // The two size errors differ by what the remaining bytes could still yield. Two coded bytes give
  // at most 256 zeros, so 257 pixels from one pair are kImageTooLarge, and so are 65535x65535
  // pixels from 1024 bytes. Three pixels from the bytes 1 2 pass that bound and fail later as
  // kTruncatedImage. Plain and 32-bit images have a fixed size per pixel, so missing bytes there
  // are always kTruncatedImage.
  const Case cases[] = {
      {"empty file", {}, FormatError::kNotSpr, -1},
      {"one byte", {'S'}, FormatError::kNotSpr, -1},
      {"signature SQ", Concat({{'S', 'Q', 1, 2, 0, 0, 0, 0}, palette}), FormatError::kNotSpr, -1},
      {"signature in lower case", {'s', 'p', 1, 2, 0, 0, 0, 0}, FormatError::kNotSpr, -1},
      {"header cut short", {'S', 'P', 1, 2, 1}, FormatError::kTruncatedHeader, -1},
      {"more images announced than stored", SprHeader(1, 2, 0xFFFF, 0xFFFF),
       FormatError::kTruncatedImage, 0},
      {"10 bytes announcing 65535x65535", Concat({SprHeader(1, 2, 1, 0), {0xFF, 0xFF}}),
       FormatError::kTruncatedImage, 0},
      {"plain 65535x65535 from 4 bytes",
       Concat({SprHeader(0, 2, 1, 0), {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}}),
       FormatError::kTruncatedImage, 0},
      {"coded 65535x65535 from a palette",
       Concat({SprHeader(1, 2, 1, 0), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, palette}),
       FormatError::kImageTooLarge, 0},
      {"32-bit 65535x65535 from a palette",
       Concat({SprHeader(1, 2, 0, 1), {0xFF, 0xFF, 0xFF, 0xFF}, palette}),
       FormatError::kTruncatedImage, 0},
      {"257 pixels from one run pair", Concat({SprHeader(1, 2, 1, 0), {1, 1, 1, 0, 2, 0, 0, 0}}),
       FormatError::kImageTooLarge, 0},
      {"coded length field missing", Concat({SprHeader(1, 2, 1, 0), {1, 0, 1, 0, 1}}),
       FormatError::kTruncatedImage, 0},
      {"run count missing at the end", Concat({SprHeader(1, 2, 1, 0), {2, 0, 1, 0, 2, 0, 4, 0}}),
       FormatError::kTruncatedImage, 0},
      {"coded data short of its pixels", Concat({SprHeader(1, 2, 1, 0), {3, 0, 1, 0, 9, 0, 1, 2}}),
       FormatError::kTruncatedImage, 0},
      {"plain row cut short",
       Concat({SprHeader(0, 2, 2, 0), {1, 0, 1, 0, 5}, {2, 0, 2, 0, 1, 2, 3}}),
       FormatError::kTruncatedImage, 1},
      {"fourth image of the file cut short",
       Concat({SprHeader(1, 2, 2, 2),
               {1, 0, 1, 0, 1, 0, 5},
               {1, 0, 1, 0, 1, 0, 6},
               {1, 0, 1, 0, 1, 2, 3, 4},
               {1, 0, 1, 0, 1, 2, 3}}),
       FormatError::kTruncatedImage, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSequence frames = Held();
    SprInfo info;
    // A marker no case would produce, so that even a partly filled SprInfo is caught after the
    // failure.
    info.indexedCount = 77;
    const Status s = DecodeSpr(c.file, frames, &info);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.item, c.item);
    // Also holds when earlier images of the file decoded well, as in the last two cases, so frames
    // must not be handed over one at a time.
    EXPECT_EQ(frames, Held());
    EXPECT_EQ(info.indexedCount, 77);  // untouched on failure
  }
}

TEST(DecodeSpr, FailingImageIsNamedByItsPlaceInTheFile) {
  // The first three images are complete and the fourth lacks one byte. The number in the message
  // counts from zero and runs on from the 8-bit images into the 32-bit ones.
  const Bytes file = Concat({SprHeader(1, 2, 2, 2),
                             {1, 0, 1, 0, 1, 0, 5},
                             {1, 0, 1, 0, 1, 0, 6},
                             {1, 0, 1, 0, 1, 2, 3, 4},
                             {1, 0, 1, 0, 1, 2, 3}});
  FrameSequence frames;
  EXPECT_EQ(Describe(DecodeSpr(file, frames)), "truncated image 3");
}

// Every cut of a sprite that ends inside its image data fails and keeps the frames held before;
// every cut after the image data reads the same pixels (the palette may be partly image bytes).
TEST(DecodeSpr, TruncatedAtEveryOffset) {
  // The first version byte selects the layout of the 8-bit images: 0 is plain and 1 is coded.
  for (const std::uint8_t major : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(major ? "coded" : "plain");
    // The 8-bit frames come first, as in the file, so decoded frame i can be compared with
    // source[i]. Both 24-bit frames have alpha because an image written without it comes back with
    // a filled plane and would not match.
    FrameSequence source;
    source.push_back(test::PatternFrame(7, 5, 8, 1));
    source.push_back(test::PatternFrame(300, 2, 8, 2));
    source.push_back(test::PatternFrame(3, 3, 24, 3, true));
    source.push_back(test::PatternFrame(1, 2, 24, 4, true));
    std::vector<std::uint8_t> full;
    ASSERT_TRUE(EncodeSpr(source, full).ok());
    // EncodeSpr codes these small images, so the plain variant has to be put together from the
    // record writers.
    if (major == 0) {
      // The same images stored plain, built record by record.
      std::vector<std::uint8_t> plain = SprHeader(0, 2, 2, 2);
      ByteWriter out(plain);
      for (int i = 0; i < 2; ++i) {
        // The final false asks for the plain layout, without a length field or runs.
        ASSERT_TRUE(WriteIndexedImage(out, static_cast<std::uint16_t>(source[i].infoHeader.biWidth),
                                      static_cast<std::uint16_t>(source[i].infoHeader.biHeight),
                                      source[i].pixels, false));
      }
      for (int i = 2; i < 4; ++i) {
        ASSERT_TRUE(WriteRgbImage(out, static_cast<std::uint16_t>(source[i].infoHeader.biWidth),
                                  static_cast<std::uint16_t>(source[i].infoHeader.biHeight),
                                  source[i].pixels, source[i].alpha));
      }
      // The palette ends the file just as in the encoded variant, so imageEnd below is right for
      // both.
      out.PutBytes(FilePalette());
      full = plain;
    }
    // The source has 8-bit frames, so the last kPaletteBytes are palette and what comes before is
    // header and images.
    const std::size_t imageEnd = full.size() - kPaletteBytes;
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      // Built anew for each cut, because a successful decode replaces the contents.
      FrameSequence frames = Held();
      const Status s = DecodeSpr(std::span(full).first(cut), frames);
      if (cut < imageEnd) {
        ASSERT_FALSE(s.ok()) << "cut at " << cut;
        ASSERT_EQ(frames, Held()) << "cut at " << cut;
      } else {
        // Palettes are left out of the comparison: a shorter file moves the last kilobyte back
        // over image bytes, so the colours change with the cut while pixels and alpha do not.
        ASSERT_TRUE(s.ok()) << "cut at " << cut;
        ASSERT_EQ(frames.size(), 4u);
        for (int i = 0; i < 4; ++i) {
          ASSERT_EQ(frames[i].pixels, source[i].pixels) << "cut at " << cut << ", frame " << i;
          ASSERT_EQ(frames[i].alpha, source[i].alpha) << "cut at " << cut << ", frame " << i;
        }
      }
    }
  }
}

// LoadSpr returns the number of frames, or -1 on failure with the reason in the optional status.
// Zero is therefore a success, as the empty file at the end shows.
TEST(LoadSpr, ReplacesFramesOnlyOnSuccess) {
  test::TempDir dir;
  const auto good = dir / "good.spr";
  const auto bad = dir / "bad.spr";
  const auto empty = dir / "empty.spr";
  test::WriteBytes(good, Concat({SprHeader(1, 2, 1, 0), {1, 0, 1, 0, 1, 0, 3}, FilePalette()}));
  // The header announces two images but one is stored, so the failure names image 1.
  test::WriteBytes(bad, Concat({SprHeader(1, 2, 2, 0), {1, 0, 1, 0, 1, 0, 3}}));
  test::WriteBytes(empty, Concat({SprHeader(1, 2, 0, 0), FilePalette()}));

  FrameSequence frames = Held();
  Status why;
  EXPECT_EQ(LoadSpr(frames, dir / "missing.spr", &why), -1);
  EXPECT_EQ(why.error, FormatError::kOpenFailed);
  EXPECT_EQ(LoadSpr(frames, bad, &why), -1);
  EXPECT_EQ(why.error, FormatError::kTruncatedImage);
  EXPECT_EQ(why.item, 1);
  // The folder must fail too, but which error it gives is left open here.
  EXPECT_EQ(LoadSpr(frames, dir.path(), &why), -1);  // a folder
  // One check covers the three failed loads above, since each was given the same sequence.
  EXPECT_EQ(frames, Held());

  EXPECT_EQ(LoadSpr(frames, good, &why), 1);
  EXPECT_TRUE(why.ok());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pixels, (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(LoadSpr(frames, empty), 0);
  // A valid file without images clears the sequence, unlike a failed load, which would have kept
  // the frame from good.spr.
  EXPECT_TRUE(frames.empty());
}

}  // namespace
}  // namespace tessel
