#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/palette_match.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// A colour that no DistinctPalette holds (those always have green == 255 - blue).
PaletteEntry Extra(int n) {
  const auto v = static_cast<std::uint8_t>(n);
  return {v, v, v, 0};
}

const PaletteEntry kSpare = Extra(200);

// Entries 0..199 all different, 200..255 one further colour: 201..255 are spare.
Palette TargetWithSpares() {
  Palette target = test::DistinctPalette();
  for (int i = 200; i < 256; ++i)
    target[i] = kSpare;
  return target;
}

// The target's own colours except at 7, 9 and 12, which hold colours the target lacks.
Palette FrameWithExtras() {
  Palette palette = test::DistinctPalette();
  for (int i : {7, 9, 12})
    palette[i] = Extra(i);
  return palette;
}

// An 8-bit frame of one row holding `pixels`.
SpriteFrame RowFrame(const Palette& palette, const std::vector<std::uint8_t>& pixels) {
  SpriteFrame frame = MakeFrame(static_cast<std::int32_t>(pixels.size()), 1, 8, palette);
  std::copy(pixels.begin(), pixels.end(), frame.pixels.begin());
  return frame;
}

TEST(MatchPalette, RemapsByExactColour) {
  struct Case {
    std::string name;
    Palette target;
    Palette framePalette;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> expected;
    // Entries of the result that differ from the target: spare entries given to frame colours.
    std::vector<std::pair<int, PaletteEntry>> gifts;
  };
  std::vector<Case> cases;

  cases.push_back({"missing colours take the spare entries in order",
                   TargetWithSpares(),
                   FrameWithExtras(),
                   {7, 9, 12, 7, 3, 12, 9},
                   {201, 202, 203, 201, 3, 203, 202},
                   {{201, Extra(7)}, {202, Extra(9)}, {203, Extra(12)}}});

  cases.push_back({"no repeated target entry: nothing is spare",
                   test::DistinctPalette(),
                   FrameWithExtras(),
                   {7, 9, 12, 3},
                   {7, 9, 12, 3},
                   {}});

  {
    Palette frame = test::DistinctPalette();
    frame[5] = Extra(5);
    Palette target = test::DistinctPalette();
    target[2] = target[5] = Extra(5);
    cases.push_back(
        {"the frame's own index after an earlier target entry", target, frame, {5, 4}, {5, 4}, {}});
  }
  {
    Palette frame = test::DistinctPalette();
    frame[5] = Extra(5);
    Palette target = test::DistinctPalette();
    target[40] = target[90] = Extra(5);
    cases.push_back({"a colour found twice in the target takes the higher index",
                     target,
                     frame,
                     {5, 3, 5},
                     {90, 3, 90},
                     {}});
  }
  {
    Palette frame = test::DistinctPalette();
    frame[5] = Extra(5);
    Palette target = test::DistinctPalette();
    target[5] = target[90] = Extra(5);
    cases.push_back(
        {"a later target entry overrides the same index", target, frame, {5, 4}, {90, 4}, {}});
  }
  {
    // Frame 7 is target 7 with another fourth byte; frame 20 is target 50's colour with another
    // fourth byte, and frame 50 holds something else, so a search ignoring the fourth byte would
    // send 20 to 50.
    const Palette target = TargetWithSpares();
    Palette frame = target;
    frame[7].fourth = 1;
    frame[20] = target[50];
    frame[20].fourth = 1;
    frame[50] = Extra(50);
    PaletteEntry seven = target[7];
    seven.fourth = 1;
    PaletteEntry twenty = target[50];
    twenty.fourth = 1;
    for (int i = 200; i < 256; ++i)
      frame[i] = Extra(i + 1);
    cases.push_back({"the fourth byte is part of the colour",
                     target,
                     frame,
                     {7, 20, 50},
                     {201, 202, 203},
                     {{201, seven}, {202, twenty}, {203, Extra(50)}}});
  }
  {
    // One colour at frame indices 3 and 8: only the lowest is found by search.
    Palette frame = FrameWithExtras();
    frame[3] = frame[8] = Extra(3);
    Palette target = TargetWithSpares();
    target[60] = Extra(3);
    cases.push_back({"a duplicated frame colour: the higher index stays pending",
                     target,
                     frame,
                     {3, 8, 8},
                     {60, 201, 201},
                     {{201, Extra(3)}}});
    target[8] = Extra(3);
    cases.push_back({"a duplicated frame colour kept where the target holds it at that index",
                     target,
                     frame,
                     {3, 8},
                     {60, 8},
                     {}});
  }
  {
    // The spare colour appears in the frame's palette at an index no pixel uses.
    Palette frame = FrameWithExtras();
    frame[150] = kSpare;
    cases.push_back({"a repeated colour the frame holds anywhere is not spare",
                     TargetWithSpares(),
                     frame,
                     {7, 9, 12},
                     {7, 9, 12},
                     {}});
  }
  {
    // Only entries 198 and 199 are spare: the third missing colour finds no place.
    Palette target = test::DistinctPalette();
    target[197] = target[198] = target[199] = kSpare;
    cases.push_back({"more missing colours than spare entries",
                     target,
                     FrameWithExtras(),
                     {12, 9, 7},
                     {12, 199, 198},
                     {{198, Extra(7)}, {199, Extra(9)}}});
  }
  {
    Palette target;
    target.fill(kSpare);
    Palette frame = FrameWithExtras();
    cases.push_back({"index 0 is never spare",
                     target,
                     frame,
                     {0, 7, 9},
                     {1, 2, 3},
                     {{1, frame[0]}, {2, Extra(7)}, {3, Extra(9)}}});
  }

  for (const Case& c : cases) {
    SpriteFrame frame = RowFrame(c.framePalette, c.pixels);
    ASSERT_TRUE(MatchPalette(c.target, frame)) << c.name;
    const std::vector<std::uint8_t> got(
        frame.pixels.begin(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(c.pixels.size()));
    EXPECT_EQ(got, c.expected) << c.name;
    Palette expectedPalette = c.target;
    for (const auto& [index, colour] : c.gifts)
      expectedPalette[index] = colour;
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(frame.palette[i], expectedPalette[i]) << c.name << ": entry " << i;
    }
  }
}

TEST(MatchPalette, FrameAlreadyOnTheTargetIsUnchanged) {
  const SpriteFrame before = test::PatternFrame(7, 5, 8, 3);
  SpriteFrame frame = before;
  EXPECT_TRUE(MatchPalette(before.palette, frame));
  EXPECT_EQ(frame, before);
}

TEST(MatchPalette, RefusesFramesItCannotRemap) {
  SpriteFrame truecolour = test::PatternFrame(5, 3, 24, 1);
  SpriteFrame shortArray = test::PatternFrame(4, 4, 8, 1);
  shortArray.pixels.resize(12);  // three of four rows
  SpriteFrame negativeHeight = test::PatternFrame(4, 4, 8, 1);
  negativeHeight.infoHeader.biHeight = -4;  // 65532 rows as a 16-bit height
  for (SpriteFrame* frame : {&truecolour, &shortArray, &negativeHeight}) {
    const SpriteFrame before = *frame;
    EXPECT_FALSE(MatchPalette(TargetWithSpares(), *frame));
    EXPECT_EQ(*frame, before);
  }
}

TEST(MatchPalette, EmptyFrameTakesTheTarget) {
  for (auto [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    SpriteFrame frame = MakeFrame(width, height, 8, FrameWithExtras());
    EXPECT_TRUE(MatchPalette(TargetWithSpares(), frame)) << width << "x" << height;
    EXPECT_EQ(frame.palette, TargetWithSpares()) << width << "x" << height;
  }
}

// Rows of index 7 (a colour the target lacks) padded with fill bytes of index 9 (another one): a
// matcher that read the fill would hand 9 a spare entry, one that wrote it would change it.
TEST(MatchPalette, FillBytesAreNeitherReadNorWritten) {
  struct Case {
    std::int32_t biWidth;
    std::int32_t biHeight;
    int width;  // as the low 16 bits of biWidth
    int height;
    bool lastRowFill;
  };
  const Case cases[] = {
      {1, 3, 1, 3, true},
      {2, 3, 2, 3, true},
      {3, 2, 3, 2, true},
      {5, 3, 5, 3, true},
      {6, 1, 6, 1, true},
      {7, 4, 7, 4, true},
      {3, 3, 3, 3, false},  // an array that ends with the last pixel of the top row
      {0x10003, 0x10002, 3, 2, true},
  };
  for (const Case& c : cases) {
    SpriteFrame frame = MakeFrame(c.width, c.height, 8, FrameWithExtras());
    frame.infoHeader.biWidth = c.biWidth;
    frame.infoHeader.biHeight = c.biHeight;
    const auto stride = static_cast<std::size_t>(RowStride(8, c.width));
    std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t{9});
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x)
        frame.pixels[y * stride + x] = 7;
    }
    if (!c.lastRowFill) frame.pixels.resize(stride * (c.height - 1) + c.width);

    ASSERT_TRUE(MatchPalette(TargetWithSpares(), frame)) << "width " << c.biWidth;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      const bool fill = i % stride >= static_cast<std::size_t>(c.width);
      EXPECT_EQ(frame.pixels[i], fill ? 9 : 201) << "width " << c.biWidth << " byte " << i;
    }
    EXPECT_EQ(frame.palette[201], Extra(7)) << "width " << c.biWidth;
    EXPECT_EQ(frame.palette[202], kSpare) << "width " << c.biWidth;
  }
}

// Random frames and targets drawn from a few colours, so that repeats, shared colours and
// duplicates within one palette are common.
TEST(MatchPalette, EveryPixelKeepsItsColourOrItsIndex) {
  std::mt19937 random(20240611);
  auto fromPool = [&](int poolSize) {
    Palette palette;
    for (auto& entry : palette)
      entry = Extra(static_cast<int>(random() % poolSize));
    return palette;
  };
  for (int round = 0; round < 300; ++round) {
    const int width = 1 + static_cast<int>(random() % 13);
    const int height = 1 + static_cast<int>(random() % 5);
    const Palette target = fromPool(8 + round % 40);
    SpriteFrame frame = MakeFrame(width, height, 8, fromPool(8 + round % 50));
    for (auto& p : frame.pixels)
      p = static_cast<std::uint8_t>(random() % (16 + round % 240));
    const SpriteFrame before = frame;

    ASSERT_TRUE(MatchPalette(target, frame));
    const auto stride = static_cast<std::size_t>(RowStride(8, width));
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      const std::uint8_t was = before.pixels[i];
      const std::uint8_t now = frame.pixels[i];
      if (i % stride >= static_cast<std::size_t>(width)) {
        ASSERT_EQ(now, was) << "round " << round << " fill byte " << i;
      } else {
        ASSERT_TRUE(now == was || frame.palette[now] == before.palette[was])
            << "round " << round << " pixel " << i;
      }
    }
    for (int i = 0; i < 256; ++i) {
      if (frame.palette[i] == target[i]) continue;
      // Only a spare entry may differ: it repeats the one before and the frame lacked it.
      ASSERT_GT(i, 0) << "round " << round;
      ASSERT_EQ(target[i], target[i - 1]) << "round " << round << " entry " << i;
      ASSERT_EQ(std::find(before.palette.begin(), before.palette.end(), target[i]),
                before.palette.end())
          << "round " << round << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace tessel
