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

// The entry of `target` (1 to 255) nearest to `colour`, by brute force.
int BruteNearest(const Palette& target, const PaletteEntry& colour) {
  int best = 1;
  for (int i = 2; i < 256; ++i) {
    if (ColourDifference(Rgb(target[i]), Rgb(colour)) <
        ColourDifference(Rgb(target[best]), Rgb(colour))) {
      best = i;
    }
  }
  return best;
}

PaletteEntry WithFourth(PaletteEntry e, std::uint8_t fourth) {
  e.fourth = fourth;
  return e;
}

// Every fourth byte set, as in many of the game's palettes.
Palette WithFourthBytes(Palette palette) {
  for (int i = 0; i < 256; ++i)
    palette[i].fourth = static_cast<std::uint8_t>(1 + i % 7);
  return palette;
}

TEST(MatchPalette, RemapsByRedGreenAndBlue) {
  struct Case {
    std::string name;
    Palette target;
    Palette framePalette;
    IndexSet held;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> expected;
    // Entries of the result that differ from the target: spare entries given to frame colours.
    std::vector<std::pair<int, PaletteEntry>> gifts;
    std::uint32_t spareUsed = 0;
    std::uint32_t coloursApproximated = 0;
    std::uint64_t pixelsApproximated = 0;
  };
  std::vector<Case> cases;

  {
    // What an image library writes back: the same colours with every fourth byte 0.
    const Palette target = WithFourthBytes(TargetWithSpares());
    Palette frame = target;
    for (PaletteEntry& e : frame)
      e.fourth = 0;
    cases.push_back({"fourth bytes of 0 change nothing",
                     target,
                     frame,
                     {},
                     {0, 5, 201, 255, 199, 0},
                     {0, 5, 201, 255, 199, 0},
                     {}});
  }
  {
    Palette frame = test::DistinctPalette();
    std::swap(frame[3], frame[40]);
    std::swap(frame[5], frame[90]);
    std::reverse(frame.begin() + 100, frame.begin() + 200);
    cases.push_back({"a re-ordered palette keeps every colour",
                     test::DistinctPalette(),
                     frame,
                     {},
                     {3, 40, 5, 90, 100, 199, 0, 150},
                     {40, 3, 90, 5, 199, 100, 0, 149},
                     {}});
  }
  cases.push_back({"missing colours take the spare entries in order",
                   TargetWithSpares(),
                   FrameWithExtras(),
                   {},
                   {7, 9, 12, 7, 3, 12, 9},
                   {201, 202, 203, 201, 3, 203, 202},
                   {{201, Extra(7)}, {202, Extra(9)}, {203, Extra(12)}},
                   3});
  {
    IndexSet held;
    held.set(201).set(203).set(3);
    const Palette target = WithFourthBytes(TargetWithSpares());
    cases.push_back({"spare entries a held frame uses are not given; the fourth byte stays",
                     target,
                     FrameWithExtras(),
                     held,
                     {7, 9, 12},
                     {202, 204, 205},
                     {{202, WithFourth(Extra(7), target[202].fourth)},
                      {204, WithFourth(Extra(9), target[204].fourth)},
                      {205, WithFourth(Extra(12), target[205].fourth)}},
                     3});
  }
  {
    Palette frame = FrameWithExtras();
    frame[3] = frame[8] = Extra(3);
    frame[7] = frame[9] = Extra(7);
    Palette target = TargetWithSpares();
    target[60] = Extra(3);
    cases.push_back({"a colour at several frame indices: all of them are matched",
                     target,
                     frame,
                     {},
                     {3, 8, 7, 9, 12},
                     {60, 60, 201, 201, 202},
                     {{201, Extra(7)}, {202, Extra(12)}},
                     2});
  }
  {
    Palette frame = test::DistinctPalette();
    frame[5] = Extra(5);
    Palette target = test::DistinctPalette();
    target[40] = target[90] = Extra(5);
    cases.push_back({"a colour the target holds twice takes its lower index",
                     target,
                     frame,
                     {},
                     {5, 3, 5},
                     {40, 3, 40},
                     {}});
    target[5] = Extra(5);
    cases.push_back({"the frame's own index where the target holds its colour there",
                     target,
                     frame,
                     {},
                     {5, 4},
                     {5, 4},
                     {}});
  }
  {
    // Frame index 0 holds another colour than the target's; frame index 4 holds the colour of
    // the target's index 0, which it holds nowhere else.
    Palette frame = FrameWithExtras();
    frame[0] = Extra(1);
    const Palette target = TargetWithSpares();
    frame[4] = target[0];
    cases.push_back({"index 0 is background both ways",
                     target,
                     frame,
                     {},
                     {0, 4, 0, 7},
                     {0, 201, 0, 202},
                     {{201, target[0]}, {202, Extra(7)}},
                     2});
  }
  {
    // No spare entry at all: the nearest colour, found once for both indices of Extra(7).
    Palette target = test::DistinctPalette();
    target[77] = WithFourth(Extra(12), 0);
    target[78] = {13, 12, 12, 0};  // nearer to Extra(12) than anything but 77
    Palette frame = FrameWithExtras();
    frame[20] = Extra(7);
    const auto near7 = static_cast<std::uint8_t>(BruteNearest(target, Extra(7)));
    const auto near9 = static_cast<std::uint8_t>(BruteNearest(target, Extra(9)));
    cases.push_back({"a full palette: the nearest colour, reported",
                     target,
                     frame,
                     {},
                     {7, 9, 12, 20, 3, 7},
                     {near7, near9, 77, near7, 3, near7},
                     {},
                     0,
                     2,
                     4});
  }
  {
    // The only exact place of the colour is index 0, and no spare entry is left.
    Palette target = test::DistinctPalette();
    Palette frame = test::DistinctPalette();
    frame[9] = target[0];
    const auto near = static_cast<std::uint8_t>(BruteNearest(target, target[0]));
    cases.push_back({"a visible colour never goes to index 0",
                     target,
                     frame,
                     {},
                     {9, 0},
                     {near, 0},
                     {},
                     0,
                     1,
                     1});
  }

  for (const Case& c : cases) {
    SpriteFrame frame = RowFrame(c.framePalette, c.pixels);
    MatchReport report;
    ASSERT_TRUE(MatchPalette(c.target, frame, c.held, &report)) << c.name;
    const std::vector<std::uint8_t> got(
        frame.pixels.begin(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(c.pixels.size()));
    EXPECT_EQ(got, c.expected) << c.name;
    Palette expectedPalette = c.target;
    for (const auto& [index, colour] : c.gifts)
      expectedPalette[index] = colour;
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(frame.palette[i], expectedPalette[i]) << c.name << ": entry " << i;
    }
    EXPECT_EQ(report.spareEntriesUsed, c.spareUsed) << c.name;
    EXPECT_EQ(report.coloursApproximated, c.coloursApproximated) << c.name;
    EXPECT_EQ(report.pixelsApproximated, c.pixelsApproximated) << c.name;
    EXPECT_EQ(report.largestDifference > 0, c.coloursApproximated > 0) << c.name;
  }
}

// A file that does not mark its transparent entry (a BMP) carries its background in the colour
// of the target's index 0: when another program moved that colour away from index 0, the
// background follows it and index 0 is a visible colour. A file that marks it keeps index 0.
TEST(MatchPalette, TheBackgroundOfAFileFollowsItsColour) {
  struct Case {
    std::string name;
    Palette target;
    Palette framePalette;
    FileBackground background;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> expected;
    std::vector<std::pair<int, PaletteEntry>> gifts;
    std::uint32_t coloursApproximated = 0;
  };
  const Palette target = WithFourthBytes(TargetWithSpares());
  const PaletteEntry background = WithFourth(target[0], 0);
  std::vector<Case> cases;
  {
    Palette moved = target;
    std::swap(moved[0], moved[199]);
    for (PaletteEntry& e : moved)
      e.fourth = 0;
    cases.push_back({"the background at 199, the colour of 199 at 0",
                     target,
                     moved,
                     FileBackground::kFollowsColour,
                     {199, 0, 5, 199, 0},
                     {0, 199, 5, 0, 199},
                     {}});
    cases.push_back({"the same file marking index 0 as its background",
                     target,
                     moved,
                     FileBackground::kIndexZero,
                     {199, 0, 5},
                     {201, 0, 5},
                     {{201, WithFourth(background, target[201].fourth)}}});
  }
  {
    Palette frame = target;
    frame[0].fourth = 9;
    frame[30] = background;
    cases.push_back({"index 0 holds the background colour already: 0 stays 0",
                     target,
                     frame,
                     FileBackground::kFollowsColour,
                     {0, 30, 5},
                     {0, 201, 5},
                     {{201, WithFourth(background, target[201].fourth)}}});
  }
  {
    Palette frame = FrameWithExtras();
    frame[0] = Extra(1);
    cases.push_back({"no entry holds the background colour: 0 stays 0",
                     target,
                     frame,
                     FileBackground::kFollowsColour,
                     {0, 7, 3},
                     {0, 201, 3},
                     {{201, WithFourth(Extra(7), target[201].fourth)}}});
  }
  {
    Palette frame = target;
    frame[0] = Extra(7);
    frame[40] = frame[90] = background;
    cases.push_back({"every entry of the background colour; index 0's colour takes a spare",
                     target,
                     frame,
                     FileBackground::kFollowsColour,
                     {40, 0, 90, 3},
                     {0, 201, 0, 3},
                     {{201, WithFourth(Extra(7), target[201].fourth)}}});
  }
  {
    const Palette full = test::DistinctPalette();
    Palette frame = full;
    frame[0] = Extra(7);
    frame[100] = full[0];
    const auto near7 = static_cast<std::uint8_t>(BruteNearest(full, Extra(7)));
    cases.push_back({"a full palette: index 0's colour the nearest, never 0",
                     full,
                     frame,
                     FileBackground::kFollowsColour,
                     {100, 0, 100},
                     {0, near7, 0},
                     {},
                     1});
  }

  for (const Case& c : cases) {
    SpriteFrame frame = RowFrame(c.framePalette, c.pixels);
    MatchReport report;
    ASSERT_TRUE(MatchPalette(c.target, frame, {}, &report, c.background)) << c.name;
    const std::vector<std::uint8_t> got(
        frame.pixels.begin(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(c.pixels.size()));
    EXPECT_EQ(got, c.expected) << c.name;
    Palette expectedPalette = c.target;
    for (const auto& [index, colour] : c.gifts)
      expectedPalette[index] = colour;
    EXPECT_EQ(frame.palette, expectedPalette) << c.name;
    EXPECT_EQ(report.spareEntriesUsed, c.gifts.size()) << c.name;
    EXPECT_EQ(report.coloursApproximated, c.coloursApproximated) << c.name;
    EXPECT_EQ(report.pixelsApproximated, c.coloursApproximated) << c.name;
  }
}

TEST(MatchPalette, NearestColourIsPerceptual) {
  // Pure blue: plain RGB distance prefers the darker blue (0,0,200), 55 steps away, to the
  // lighter (60,60,255), 85 steps away; to the eye, and in OKLab, the lighter one is nearer.
  Palette target;
  target.fill({0, 255, 0, 0});  // green, far from any blue; held everywhere, so nothing is spare
  target[10] = {200, 0, 0, 0};
  target[11] = {255, 60, 60, 0};
  Palette framePalette = target;
  framePalette[20] = {255, 0, 0, 0};
  SpriteFrame frame = RowFrame(framePalette, {20});
  MatchReport report;
  ASSERT_TRUE(MatchPalette(target, frame, IndexSet().set(), &report));
  EXPECT_EQ(frame.pixels[0], 11);
  EXPECT_NEAR(report.largestDifference, ColourDifference(0x0000FF, 0x3C3CFF), 1e-3);
  EXPECT_NEAR(ColourDifference(0x000000, 0xFFFFFF), 100.0f, 0.01f) << "black to white is 100";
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
// duplicates within one palette are common, and random held indices.
TEST(MatchPalette, EveryPixelKeepsItsColourOrIsReported) {
  std::mt19937 random(20240611);
  auto fromPool = [&](int poolSize) {
    Palette palette;
    for (auto& entry : palette) {
      entry = Extra(static_cast<int>(random() % poolSize));
      entry.fourth = static_cast<std::uint8_t>(random() % 3);
    }
    return palette;
  };
  for (int round = 0; round < 300; ++round) {
    const int width = 1 + static_cast<int>(random() % 13);
    const int height = 1 + static_cast<int>(random() % 5);
    const Palette target = fromPool(8 + round % 40);
    SpriteFrame frame = MakeFrame(width, height, 8, fromPool(8 + round % 50));
    for (auto& p : frame.pixels)
      p = static_cast<std::uint8_t>(random() % (16 + round % 240));
    IndexSet held;
    for (int k = 0; k < round % 20; ++k)
      held.set(random() % 256);
    const SpriteFrame before = frame;

    MatchReport report;
    ASSERT_TRUE(MatchPalette(target, frame, held, &report));
    const auto stride = static_cast<std::size_t>(RowStride(8, width));
    std::uint64_t approximated = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      const std::uint8_t was = before.pixels[i];
      const std::uint8_t now = frame.pixels[i];
      if (i % stride >= static_cast<std::size_t>(width)) {
        ASSERT_EQ(now, was) << "round " << round << " fill byte " << i;
      } else if (was == 0) {
        ASSERT_EQ(now, 0) << "round " << round << " pixel " << i;
      } else {
        ASSERT_NE(now, 0) << "round " << round << " pixel " << i;
        if (Rgb(frame.palette[now]) != Rgb(before.palette[was])) ++approximated;
      }
    }
    EXPECT_EQ(report.pixelsApproximated, approximated) << "round " << round;
    std::uint32_t gifts = 0;
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(frame.palette[i].fourth, target[i].fourth) << "round " << round << " entry " << i;
      if (Rgb(frame.palette[i]) == Rgb(target[i])) continue;
      // Only a spare entry may differ: it repeats the one before, and no held frame uses it.
      ++gifts;
      ASSERT_GT(i, 0) << "round " << round;
      ASSERT_EQ(Rgb(target[i]), Rgb(target[i - 1])) << "round " << round << " entry " << i;
      ASSERT_FALSE(held.test(i)) << "round " << round << " entry " << i;
    }
    EXPECT_EQ(report.spareEntriesUsed, gifts) << "round " << round;
  }
}

}  // namespace
}  // namespace tessel
