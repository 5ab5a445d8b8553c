// True-colour frames onto an 8-bit palette: which pixels become the background, and the nearest
// colour for the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/true_colour.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// Colours are written 0xRRGGBB. Red and blue sit in SpritePalette() at 5 and 9, black only at
// index 0, so each expected index below shows which rule placed the pixel.
constexpr std::uint32_t kRed = 0xC81E1E;
constexpr std::uint32_t kBlue = 0x1E1EC8;
constexpr std::uint32_t kBlack = 0x000000;

// Index 0 black (the background colour many sprites keep there), red at 5, blue at 9, the rest
// one far-off green that repeats (spare entries are no concern of a conversion).
Palette SpritePalette() {
  Palette palette;
  palette.fill({90, 200, 90, 0});
  // Entries are in blue, green, red, fourth order, so kRed, 0xC81E1E, is written {0x1E, 0x1E,
  // 0xC8}.
  palette[0] = {0, 0, 0, 7};
  palette[5] = {0x1E, 0x1E, 0xC8, 3};
  palette[9] = {0xC8, 0x1E, 0x1E, 0};
  return palette;
}

// A 24-bit frame of one row (BMP order blue, green, red), with an alpha plane when given.
SpriteFrame Row(const std::vector<std::uint32_t>& rgb,
                const std::vector<std::uint8_t>& alpha = {}) {
  SpriteFrame frame = MakeFrame(static_cast<std::int32_t>(rgb.size()), 1, 24, Palette{});
  for (std::size_t x = 0; x < rgb.size(); ++x) {
    frame.pixels[3 * x] = static_cast<std::uint8_t>(rgb[x]);
    frame.pixels[3 * x + 1] = static_cast<std::uint8_t>(rgb[x] >> 8);
    frame.pixels[3 * x + 2] = static_cast<std::uint8_t>(rgb[x] >> 16);
  }
  // Left empty when the caller gives no alpha; otherwise it needs one value per pixel.
  frame.alpha = alpha;
  return frame;
}

// The index (1 to 255) of SpritePalette() nearest to `rgb`, by brute force.
std::uint8_t Nearest(std::uint32_t rgb) {
  const Palette palette = SpritePalette();
  int best = 1;
  // Starts past index 0, which is reserved for the background. The strict comparison keeps the
  // lower index on a tie, so a colour nearest to the repeated green gives 1.
  for (int i = 2; i < 256; ++i) {
    if (ColourDifference(Rgb(palette[i]), rgb) < ColourDifference(Rgb(palette[best]), rgb))
      best = i;
  }
  return static_cast<std::uint8_t>(best);
}

std::vector<std::uint8_t> Indices(const SpriteFrame& frame) {
  // Takes the first biWidth bytes, which leaves out any row fill; this covers the whole image only
  // because the frames from Row() have one row.
  return {frame.pixels.begin(), frame.pixels.begin() + frame.infoHeader.biWidth};
}

TEST(ParseBackground, TakesTheThreeFormsOnly) {
  struct Case {
    const char* text;
    bool ok;
    Background expected;
  };
  const Case cases[] = {
      {"auto", true, {Background::Rule::kAuto, 0}},
      {"none", true, {Background::Rule::kNone, 0}},
      {"#FF00ff", true, {Background::Rule::kColour, 0xFF00FF}},
      {"#000000", true, {Background::Rule::kColour, 0}},
      {"FF00FF", false, {}},
      {"#FF00F", false, {}},
      {"#FF00FFF", false, {}},
      {"#GG0000", false, {}},
      {"Auto", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // Starts from a rule and colour that no case expects together, so a successful parse has to
    // write both: "none" must also reset the colour to 0.
    Background got{Background::Rule::kNone, 0x123456};
    EXPECT_EQ(ParseBackground(c.text, got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
}

TEST(ConvertToIndexed, BackgroundRules) {
  const Background automatic{};
  struct Case {
    std::string name;
    SpriteFrame frame;
    Background background;
    std::vector<std::uint8_t> expected;
  };
  const std::uint8_t m = Nearest(kMagenta);
  const std::uint8_t b = Nearest(kBlack);
  // The automatic rule is tried in order: alpha, the colour of index 0, then magenta. Alpha 127
  // gives 0 and 128 keeps red at 5, while blue with alpha 0 becomes 0 although the palette holds
  // it at 9. With alpha 255 and 200 nothing is below 128, so magenta becomes 0. Once black is
  // present it is the background instead, and magenta goes to its nearest entry m.
  const Case cases[] = {
      {"auto: alpha below 128 is background, whatever its colour",
       Row({kRed, kMagenta, kBlue, kRed}, {127, 255, 0, 128}),
       automatic,
       {0, m, 0, 5}},
      {"auto: an opaque alpha plane falls back to the colours",
       Row({kMagenta, kRed}, {255, 200}),
       automatic,
       {0, 5}},
      {"auto: the colour of index 0 when the frame holds it",
       Row({kBlack, kMagenta, kRed}),
       automatic,
       {0, m, 5}},
      {"auto: else magenta", Row({kMagenta, kBlue, kMagenta}), automatic, {0, 9, 0}},
      {"none: no pixel is background",
       Row({kMagenta, kBlack, kRed}),
       {Background::Rule::kNone, 0},
       {m, b, 5}},
      {"a colour: only that colour",
       Row({kMagenta, kBlue, kRed}),
       {Background::Rule::kColour, kBlue},
       {m, 0, 5}},
  };
  for (const Case& c : cases) {
    SpriteFrame out;
    ASSERT_TRUE(ConvertToIndexed(c.frame, SpritePalette(), c.background, out)) << c.name;
    EXPECT_EQ(out.infoHeader.biBitCount, 8) << c.name;
    EXPECT_EQ(out.palette, SpritePalette()) << c.name;
    EXPECT_EQ(Indices(out), c.expected) << c.name;
  }
}

TEST(ConvertToIndexed, NearestColourNeverZeroEachColourCountedOncePerFrame) {
  // (200,30,31) is next to red; black, held only at index 0, is not background under `none`
  // and must go elsewhere.
  const SpriteFrame frame = Row({0xC81E1F, kRed, 0xC81E1F, kBlack, 0xC81E1F});
  // One matcher serves both rounds, so the second meets colours already looked up and must still
  // report the same counts.
  NearestColours nearest(SpritePalette());
  for (int round = 0; round < 2; ++round) {
    SpriteFrame out;
    MatchReport report;
    ASSERT_TRUE(ConvertToIndexed(frame, SpritePalette(), {Background::Rule::kNone, 0}, nearest, out,
                                 &report));
    const std::vector<std::uint8_t> got = Indices(out);
    EXPECT_EQ(got[0], 5) << "round " << round;
    EXPECT_EQ(got[1], 5) << "round " << round;
    EXPECT_NE(got[3], 0) << "round " << round;
    // The two colours are 0xC81E1F and black; red is exact and not counted. Their pixels are 3 + 1
    // = 4.
    EXPECT_EQ(report.coloursApproximated, 2u) << "round " << round;
    EXPECT_EQ(report.pixelsApproximated, 4u) << "round " << round;
    // Black sets the maximum, since 0xC81E1F is a single blue step away from entry 5.
    EXPECT_NEAR(report.largestDifference, ColourDifference(kBlack, Rgb(SpritePalette()[got[3]])),
                1e-3)
        << "round " << round;
  }
}

TEST(ConvertToIndexed, KeepsSizeAndResolutionAndRefusesOtherFrames) {
  SpriteFrame frame = test::PatternFrame(5, 3, 24, 2, true);
  frame.infoHeader.biXPelsPerMeter = 2835;
  SpriteFrame out;
  ASSERT_TRUE(ConvertToIndexed(frame, SpritePalette(), {}, out));
  EXPECT_EQ(out.infoHeader.biWidth, 5);
  EXPECT_EQ(out.infoHeader.biHeight, 3);
  EXPECT_EQ(out.infoHeader.biXPelsPerMeter, 2835);
  // The background is now carried by index 0, so the result has no alpha plane.
  EXPECT_TRUE(out.alpha.empty());

  SpriteFrame shortAlpha = frame;
  // One value short of the 5 x 3 = 15 pixels.
  shortAlpha.alpha.resize(14);
  SpriteFrame shortPixels = frame;
  // A row holds 5 x 3 = 15 bytes of colour before padding, so 20 bytes cannot cover three rows.
  shortPixels.pixels.resize(20);
  const SpriteFrame eight = test::PatternFrame(4, 2, 8, 1);
  for (const SpriteFrame* bad :
       std::vector<const SpriteFrame*>{&shortAlpha, &shortPixels, &eight}) {
    // The output starts as a valid frame, so any write made before the refusal would show in the
    // comparison.
    SpriteFrame untouched = eight;
    EXPECT_EQ(ConvertToIndexed(*bad, SpritePalette(), {}, untouched).error,
              FormatError::kUnsupportedFrame);
    EXPECT_EQ(untouched, eight);
  }
}

}  // namespace
}  // namespace tessel
