/*
 * Checks how frame sequences are edited and how bitmap sizes and headers are worked out. The
 * sequence tests build frames whose widths act as labels, change the sequence in place and read
 * the widths back, so both the survivors and their order are compared. The size and header tests
 * set expected byte counts against computed ones, mostly from tables of cases. No state is shared
 * between tests.
 */
#include <gtest/gtest.h>

#include <limits>

#include "frames/sprite_frame.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// Frames tagged by their width so that order can be read back.
FrameSequence Tagged(std::initializer_list<int> tags) {
  FrameSequence frames;
  for (int tag : tags)
    frames.push_back(MakeFrame(tag, 1, 8, Palette{}));
  return frames;
}

// Reads back the widths that Tagged stored, in sequence order.
std::vector<int> Tags(const FrameSequence& frames) {
  std::vector<int> tags;
  for (const auto& f : frames)
    tags.push_back(f.infoHeader.biWidth);
  return tags;
}

TEST(DeleteFrame, RemovesOnlyAnExistingIndex) {
  struct Case {
    std::initializer_list<int> before;
    std::uint32_t index;
    // The number of frames left after the call, so an index out of range gives the unchanged
    // count.
    std::int32_t result;
    std::vector<int> after;
  };
  const Case cases[] = {
      {{}, 0, 0, {}},
      {{1, 2, 3}, 0, 2, {2, 3}},
      {{1, 2, 3}, 2, 2, {1, 2}},
      {{1, 2, 3}, 1, 2, {1, 3}},
      {{1, 2, 3}, 3, 3, {1, 2, 3}},                                          // index == count
      {{1, 2, 3}, std::numeric_limits<std::uint32_t>::max(), 3, {1, 2, 3}},  // -1 read unsigned
  };
  for (const auto& c : cases) {
    // Built afresh for each case because DeleteFrame changes the sequence it is given.
    FrameSequence frames = Tagged(c.before);
    EXPECT_EQ(DeleteFrame(frames, c.index), c.result) << "index " << c.index;
    EXPECT_EQ(Tags(frames), c.after) << "index " << c.index;
  }
}

TEST(ClearFrames, EmptiesAnySequence) {
  FrameSequence empty;
  ClearFrames(empty);
  EXPECT_TRUE(empty.empty());
  FrameSequence three = Tagged({1, 2, 3});
  ClearFrames(three);
  EXPECT_TRUE(three.empty());
}

TEST(PixelArraySize, FollowsThePaddedRowRule) {
  struct Case {
    int width, height, bitCount;
    std::uint32_t sizeImage;
    // Rows round up to 4 bytes: 10 pixels at 24 bits take 30 bytes, so stride is 32 and 7 rows
    // give 224.
    std::int64_t stride, size;
  };
  const Case cases[] = {
      {3, 2, 8, 0, 4, 8},    // stride 4, two rows
      {2, 3, 24, 0, 8, 24},  // 6 pixel bytes padded to 8
      {10, 7, 8, 0, 12, 84},
      {10, 7, 24, 0, 32, 224},
      {10, 7, 8, 80, 12, 80},  // a non-zero biSizeImage wins
      {4, 1, 8, 0, 4, 4},
      {65535, 65535, 24, 0, 196608, 196608LL * 65535},  // no 32-bit overflow
  };
  for (const auto& c : cases) {
    BitmapInfoHeader info;
    info.biWidth = c.width;
    info.biHeight = c.height;
    info.biBitCount = static_cast<std::uint16_t>(c.bitCount);
    info.biSizeImage = c.sizeImage;
    EXPECT_EQ(RowStride(c.bitCount, c.width), c.stride) << c.width << "x" << c.height;
    EXPECT_EQ(PixelArraySize(info), c.size) << c.width << "x" << c.height;
  }
  // A negative height gives size 0, not the 8 bytes its two 4-byte rows would fill.
  BitmapInfoHeader topDown;
  topDown.biWidth = 4;
  topDown.biHeight = -2;
  topDown.biBitCount = 8;
  EXPECT_EQ(PixelArraySize(topDown), 0);
}

TEST(MakeFrame, GivesTheHeadersOfAnSprImage) {
  const Palette palette = test::DistinctPalette();
  const SpriteFrame indexed = MakeFrame(2, 2, 8, palette);
  EXPECT_EQ(indexed.fileHeader.bfType, 0x4D42);
  // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes make 1078; two
  // padded 4-byte rows bring bfSize to 1086.
  EXPECT_EQ(indexed.fileHeader.bfOffBits, 1078u);
  EXPECT_EQ(indexed.fileHeader.bfSize, 1086u);
  EXPECT_EQ(indexed.infoHeader.biSize, 40u);
  EXPECT_EQ(indexed.infoHeader.biPlanes, 1);
  EXPECT_EQ(indexed.infoHeader.biSizeImage, 8u);
  EXPECT_EQ(indexed.pixels, std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(indexed.palette, palette);
  EXPECT_TRUE(indexed.alpha.empty());

  const SpriteFrame rgb = MakeFrame(5, 2, 24, palette);
  // At 24 bits no palette is counted, so pixels start at 14 + 40 = 54.
  EXPECT_EQ(rgb.fileHeader.bfOffBits, 54u);
  EXPECT_EQ(rgb.fileHeader.bfSize, 54u + 32u);
  // biSizeImage stays 0 here although the pixel buffer holds two 16-byte rows, unlike the 8-bit
  // frame above.
  EXPECT_EQ(rgb.infoHeader.biSizeImage, 0u);
  EXPECT_EQ(rgb.pixels.size(), 32u);
}

}  // namespace
}  // namespace tessel
