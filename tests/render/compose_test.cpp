// Drawing action frames: each case's canvas worked out by hand, pixel by pixel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "render/compose.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;

// Letters for the colours of the test images; '.' is fully transparent.
const std::map<char, Rgba> kColours = {
    {'a', {200, 0, 0, 255}},   {'b', {0, 200, 0, 255}},   {'c', {0, 0, 200, 255}},
    {'d', {200, 200, 0, 255}}, {'e', {0, 200, 200, 255}}, {'f', {200, 0, 200, 255}},
    {'z', {10, 20, 30, 255}},
};

// Builds a test picture from rows of letters, top row first, as four bytes per pixel in red,
// green, blue, alpha order. There must be at least one row, and the rows must be equally long: the
// width is taken from the first row alone, while the pixels are appended from every row.
RgbaImage Image(const std::vector<std::string>& rows) {
  RgbaImage image;
  image.height = static_cast<int>(rows.size());
  image.width = static_cast<int>(rows[0].size());
  for (const std::string& row : rows) {
    for (const char c : row) {
      // '.' is not in the table, so it is handled first; at() throws on a letter that has no
      // colour, which makes a mistyped picture fail at once.
      const Rgba p = c == '.' ? Rgba{0, 0, 0, 0} : kColours.at(c);
      image.pixels.insert(image.pixels.end(), p.begin(), p.end());
    }
  }
  return image;
}

// The picture in letters; a colour without one shows as '?'.
std::vector<std::string> Letters(const RgbaImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      // Rows follow each other without padding, so pixel (x, y) starts at byte (y * width + x) *
      // 4. In a 3 x 2 image, (1, 1) starts at byte 16. The cast makes the product a size_t before
      // it can overflow an int.
      const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
      char letter = '?';
      // Alpha 0 alone decides on '.', whatever the colour bytes hold.
      if (p[3] == 0) letter = '.';
      for (const auto& [c, rgba] : kColours) {
        // All four bytes must match, so a colour from the table at partial alpha still shows as
        // '?'. Every table entry is opaque, so this never overrides a '.'.
        if (Rgba{p[0], p[1], p[2], p[3]} == rgba) letter = c;
      }
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

// Type 0 looks the image up among the 8-bit images and type 1 among the RGBA ones. Each list is
// numbered from 0. Scale, mirror, rotation and tint stay at the defaults of ActLayer.
ActLayer Layer(std::int32_t x, std::int32_t y, std::int32_t image = 0, std::int32_t type = 0) {
  ActLayer layer;
  layer.x = x;
  layer.y = y;
  layer.image = image;
  layer.imageType = type;
  return layer;
}

// Wraps the layer lists into an act whose single action has index 0, one frame per list, in the
// given order. The interval keeps its default, which the timing check further down relies on.
ActFile OneAction(std::vector<std::vector<ActLayer>> frames) {
  ActFile act;
  act.actions.resize(1);
  for (auto& layers : frames) {
    ActFrame frame;
    frame.layers = std::move(layers);
    act.actions[0].frames.push_back(std::move(frame));
  }
  return act;
}

// 8-bit image 0: three by two; 8-bit image 1: one 'z' pixel.
ActionImages TestImages() {
  ActionImages images;
  images.indexed.push_back(Image({"abc", "def"}));
  images.indexed.push_back(Image({"z"}));
  return images;
}

TEST(ComposeFrame, PlacesMirrorsScalesAndTurnsEachLayer) {
  // The layer comes in by value, so each case changes its own copy of a plain layer and no setting
  // leaks into the next.
  auto with = [](ActLayer layer, auto change) {
    change(layer);
    return layer;
  };
  struct Case {
    const char* name;
    ActLayer layer;
    // Left, top, right, bottom, with right and bottom exclusive: {-1, -1, 2, 1} is three wide and
    // two high. The offset case adds (5, -3) to that, giving {4, -4, 7, -2}.
    CanvasRect canvas;
    std::vector<std::string> picture;
  };
  const Case cases[] = {
      // An odd width puts the extra column right of x: columns -1..1, rows -1..0.
      {"at the origin", Layer(0, 0), {-1, -1, 2, 1}, {"abc", "def"}},
      {"offset", Layer(5, -3), {4, -4, 7, -2}, {"abc", "def"}},
      {"mirrored",
       with(Layer(0, 0), [](ActLayer& l) { l.mirror = 1; }),
       {-1, -1, 2, 1},
       {"cba", "fed"}},
      {"negative scale flips like the mirror",
       with(Layer(0, 0), [](ActLayer& l) { l.scaleX = -1; }),
       {-1, -1, 2, 1},
       {"cba", "fed"}},
      {"mirrored and negative cancel",
       with(Layer(0, 0),
            [](ActLayer& l) {
              l.mirror = 1;
              l.scaleX = -1;
            }),
       {-1, -1, 2, 1},
       {"abc", "def"}},
      {"scale 2",
       with(Layer(0, 0), [](ActLayer& l) { l.scaleX = l.scaleY = 2; }),
       {-3, -2, 3, 2},
       {"aabbcc", "aabbcc", "ddeeff", "ddeeff"}},
      {"scale 2 across only",
       with(Layer(0, 0), [](ActLayer& l) { l.scaleX = 2; }),
       {-3, -1, 3, 1},
       {"aabbcc", "ddeeff"}},
      // Clockwise: the top row becomes the right column; two wide, the odd height's extra row
      // below y.
      {"rotation 90",
       with(Layer(0, 0), [](ActLayer& l) { l.rotation = 90; }),
       {-1, -1, 1, 2},
       {"da", "eb", "fc"}},
      {"rotation -270 is 90",
       with(Layer(0, 0), [](ActLayer& l) { l.rotation = -270; }),
       {-1, -1, 1, 2},
       {"da", "eb", "fc"}},
      {"rotation 180",
       with(Layer(0, 0), [](ActLayer& l) { l.rotation = 180; }),
       {-1, -1, 2, 1},
       {"fed", "cba"}},
      {"mirrored then turned 90",
       with(Layer(0, 0),
            [](ActLayer& l) {
              // The mirror is applied before the turn: "abc" over "def" becomes "cba" over "fed",
              // whose left column read upwards, "fc", is the new top row. Turning first and
              // mirroring afterwards would give "ad" there.
              l.mirror = 1;
              l.rotation = 90;
            }),
       {-1, -1, 1, 2},
       {"fc", "eb", "da"}},
      {"scale 2 turned 90",
       with(Layer(0, 0),
            [](ActLayer& l) {
              // Scaling to 6 x 4 and then turning gives 4 x 6. Both sides are even, so the canvas
              // is symmetrical about the layer's position.
              l.scaleX = l.scaleY = 2;
              l.rotation = 90;
            }),
       {-2, -3, 2, 3},
       {"ddaa", "ddaa", "eebb", "eebb", "ffcc", "ffcc"}},
  };
  const ActionImages images = TestImages();
  for (const Case& c : cases) {
    const ActFile act = OneAction({{c.layer}});
    // With a single frame, the frame's own bounds and the canvas of the whole action must agree,
    // so both are held against the same rectangle.
    EXPECT_EQ(FrameBounds(act.actions[0].frames[0], images), c.canvas) << c.name;
    ComposedAction composed;
    ASSERT_TRUE(ComposeAction(act, 0, images, 1, composed).ok()) << c.name;
    EXPECT_EQ(composed.canvas, c.canvas) << c.name;
    ASSERT_EQ(composed.frames.size(), 1u) << c.name;
    EXPECT_EQ(Letters(composed.frames[0]), c.picture) << c.name;
  }
}

TEST(ComposeFrame, AnyAngleKeepsTheAreaInsideTheBounds) {
  // An opaque 6 x 6 square turned by angles that are not quarter turns: nearest-neighbour
  // sampling keeps its area within a pixel's worth per side, and nothing falls outside the
  // bounds the canvas was made from.
  ActionImages images;
  images.indexed.push_back(Image(std::vector<std::string>(6, "aaaaaa")));
  for (const int degrees : {30, 45, 135, 200, -60}) {
    ActLayer layer = Layer(3, -2);
    layer.rotation = degrees;
    const ActFile act = OneAction({{layer}});
    const CanvasRect bounds = FrameBounds(act.actions[0].frames[0], images);
    // The bounds are widened to a fixed 40 x 40 canvas so that stray pixels have room to show up.
    // The square's corners lie about 4.2 from (3, -2), well within 20, so canvas pixel (0, 0)
    // stands for (-20, -20), and the loop subtracts 20 to get back to layer coordinates.
    const RgbaImage out =
        ComposeFrame(act.actions[0].frames[0], images, bounds.United({-20, -20, 20, 20}));
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        if (out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4 + 3] == 0) continue;
        const bool in = x - 20 >= bounds.left && x - 20 < bounds.right && y - 20 >= bounds.top &&
                        y - 20 < bounds.bottom;
        // The conditional yields the counter itself, so the increment lands on whichever one was
        // picked.
        ++(in ? inside : outside);
      }
    }
    EXPECT_EQ(outside, 0) << degrees;
    EXPECT_NEAR(inside, 36, 6) << degrees;
  }
}

TEST(ComposeFrame, LayersInOrderAndWhatDrawsNothing) {
  const ActionImages images = TestImages();
  // The layers that draw nothing sit far out on purpose: if one of them counted towards the
  // bounds, the canvas below would grow far beyond three by two.
  ActLayer missing = Layer(40, 40, 7);  // no such image
  ActLayer empty = Layer(-40, -40, -1);
  // Image 0 exists, so only the type 5 can be the reason for skipping this layer.
  ActLayer unknownType = Layer(40, -40, 0, 5);
  // Index 0 is valid among the 8-bit images, but the RGBA list is empty here.
  ActLayer rgbaMissing = Layer(-40, 40, 0, 1);
  ActLayer zeroScale = Layer(50, 50);
  zeroScale.scaleX = 0;
  const ActFile act = OneAction(
      {{Layer(0, 0), Layer(1, 0, 1), missing, empty, unknownType, rgbaMissing, zeroScale}});
  ComposedAction composed;
  ASSERT_TRUE(ComposeAction(act, 0, images, 1, composed).ok());
  EXPECT_EQ(composed.canvas, (CanvasRect{-1, -1, 2, 1}));
  // 'z' is centred on (1, 0): the pixel at column 1, row 0, over 'f'.
  EXPECT_EQ(Letters(composed.frames[0]), (std::vector<std::string>{"abc", "dez"}));
}

TEST(ComposeFrame, TintMultipliesAndAlphaComposites) {
  ActionImages images;
  auto pixel = [](Rgba p) {
    RgbaImage image;
    image.width = image.height = 1;
    image.pixels.assign(p.begin(), p.end());
    return image;
  };
  images.rgba.push_back(pixel({200, 100, 50, 255}));
  images.rgba.push_back(pixel({0, 0, 255, 128}));
  images.rgba.push_back(pixel({255, 0, 0, 255}));
  // Fully transparent, yet with colour bytes, so that any leak of its colour into the blend would
  // show.
  images.rgba.push_back(pixel({90, 60, 30, 0}));
  struct Case {
    const char* name;
    std::vector<ActLayer> layers;
    Rgba expected;
  };
  auto tinted = [](ActLayer l, std::array<std::uint8_t, 4> tint) {
    l.tint = tint;
    return l;
  };
  // Expected colours are not multiplied by alpha: half blue stays 255 at alpha 128. Layers are
  // listed bottom first, so a later one is drawn over an earlier one.
  const Case cases[] = {
      // 200 x 128 / 255 = 100.4, 50 x 0 = 0
      {"tint", {tinted(Layer(0, 0, 0, 1), {128, 255, 0, 255})}, {100, 100, 0, 255}},
      {"tint alpha", {tinted(Layer(0, 0, 0, 1), {255, 255, 255, 128})}, {200, 100, 50, 128}},
      // Half blue over opaque red: 255 x 127/255 red, 255 x 128/255 blue, opaque.
      {"half over opaque", {Layer(0, 0, 2, 1), Layer(0, 0, 1, 1)}, {127, 0, 128, 255}},
      {"half over nothing keeps its own", {Layer(0, 0, 1, 1)}, {0, 0, 255, 128}},
      {"transparent over opaque changes nothing",
       {Layer(0, 0, 2, 1), Layer(0, 0, 3, 1)},
       {255, 0, 0, 255}},
      {"opaque over half replaces", {Layer(0, 0, 1, 1), Layer(0, 0, 0, 1)}, {200, 100, 50, 255}},
  };
  for (const Case& c : cases) {
    const ActFile act = OneAction({c.layers});
    // A one-pixel image at (0, 0) covers just {0, 0, 1, 1}, so the output is the blended pixel and
    // nothing else.
    const RgbaImage out = ComposeFrame(act.actions[0].frames[0], images, {0, 0, 1, 1});
    ASSERT_EQ(out.pixels.size(), 4u) << c.name;
    EXPECT_EQ((Rgba{out.pixels[0], out.pixels[1], out.pixels[2], out.pixels[3]}), c.expected)
        << c.name;
  }
}

TEST(ComposeAction, SpriteImagesIndexZeroAndAlphaTransparent) {
  // An 8-bit frame whose left pixel is index 0, and a 24-bit frame with alpha 0 on the right.
  Palette palette = test::DistinctPalette();
  FrameSequence sprite;
  sprite.push_back(MakeFrame(2, 1, 8, palette));
  sprite[0].pixels[0] = 0;
  sprite[0].pixels[1] = 5;
  sprite.push_back(MakeFrame(2, 1, 24, palette));
  sprite[1].pixels = {1, 2, 3, 4, 5, 6, 0, 0};  // blue, green, red per pixel, padded
  sprite[1].alpha = {255, 0};
  const ActionImages images = MakeActionImages(sprite);
  // The sprite's frames are split by depth and each kind counts from 0. The 24-bit frame is second
  // in the sprite but is image 0 of type 1, which is how the layers below address it.
  ASSERT_EQ(images.indexed.size(), 1u);
  ASSERT_EQ(images.rgba.size(), 1u);

  const ActFile act = OneAction({{Layer(0, 0, 0, 0)}, {Layer(0, 0, 0, 1)}});
  ComposedAction composed;
  ASSERT_TRUE(ComposeAction(act, 0, images, 1, composed).ok());
  ASSERT_EQ(composed.frames.size(), 2u);
  const Bytes expected0 = {0, 0, 0, 0, palette[5].red, palette[5].green, palette[5].blue, 255};
  // The stored bytes 1, 2, 3 are blue, green, red and come out as 3, 2, 1. The pixel with alpha 0
  // comes out as four zeros; its stored 4, 5, 6 do not survive.
  const Bytes expected1 = {3, 2, 1, 255, 0, 0, 0, 0};
  EXPECT_EQ(composed.frames[0].pixels, expected0);
  EXPECT_EQ(composed.frames[1].pixels, expected1);
}

TEST(ComposeAction, OneCanvasForEveryFrameAndScaledWhole) {
  const ActionImages images = TestImages();
  // The walk moves right by four: the canvas covers both places, the first frame on its left.
  const ActFile act = OneAction({{Layer(0, 0)}, {Layer(4, 1)}});
  ComposedAction composed;
  ASSERT_TRUE(ComposeAction(act, 0, images, 1, composed).ok());
  EXPECT_EQ(composed.canvas, (CanvasRect{-1, -1, 6, 2}));
  EXPECT_EQ(Letters(composed.frames[0]),
            (std::vector<std::string>{"abc....", "def....", "......."}));
  EXPECT_EQ(Letters(composed.frames[1]),
            (std::vector<std::string>{".......", "....abc", "....def"}));
  EXPECT_EQ(composed.milliseconds, (std::vector<double>{150, 150}));

  ComposedAction scaled;
  ASSERT_TRUE(ComposeAction(act, 0, images, 2, scaled).ok());
  // The canvas stays in unscaled units; only the pictures grow, here from 7 x 3 to 14 x 6. Scaling
  // the finished frame, not each layer, is what makes the comparison with ScaleNearest exact.
  EXPECT_EQ(scaled.canvas, composed.canvas);
  EXPECT_EQ(scaled.frames[1], ScaleNearest(composed.frames[1], 2));
  EXPECT_EQ(Letters(ScaleNearest(Image({"ab", "cd"}), 2)),
            (std::vector<std::string>{"aabb", "aabb", "ccdd", "ccdd"}));
}

TEST(ComposeAction, RefusesWhatCannotBeDrawn) {
  const ActionImages images = TestImages();
  ComposedAction composed;
  // Nothing to draw: one transparent pixel.
  ASSERT_TRUE(ComposeAction(OneAction({{}}), 0, images, 1, composed).ok());
  EXPECT_EQ(composed.frames[0].width, 1);
  EXPECT_EQ(composed.frames[0].pixels, Bytes(4, 0));

  ActLayer huge = Layer(0, 0);
  // Three pixels at this scale are about 3e30 wide, far beyond the range of an int; the answer
  // must be an error, not a canvas.
  huge.scaleX = 1e30f;
  struct Case {
    const char* name;
    ActFile act;
    std::size_t action;
    int scale;
    FormatError error;
  };
  // The first case asks for index 1 of a single action. The far layers span -20001 to 20002, 40003
  // columns; the next pair spans 10003, which scale 4 turns into 40012.
  const Case cases[] = {
      {"no such action", OneAction({{Layer(0, 0)}}), 1, 1, FormatError::kIndexOutOfRange},
      {"far apart", OneAction({{Layer(-20000, 0)}, {Layer(20000, 0)}}), 0, 1,
       FormatError::kCanvasTooLarge},
      {"too large once scaled", OneAction({{Layer(-5000, 0)}, {Layer(5000, 0)}}), 0, 4,
       FormatError::kCanvasTooLarge},
      {"a layer scaled beyond reason", OneAction({{huge}}), 0, 1, FormatError::kCanvasTooLarge},
  };
  for (const Case& c : cases) {
    // The same output object is reused for every case and only the error is compared, so nothing
    // here fixes what a refusal leaves in it.
    const Status status = ComposeAction(c.act, c.action, images, c.scale, composed);
    EXPECT_EQ(status.error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace tessel
