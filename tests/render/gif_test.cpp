// GIF export, read back with an independent reader (Pillow): frame count, loop, delays,
// disposal, transparency, the colour table and the colours of every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/file_io.h"
#include "render/compose.h"
#include "render/gif/gif_export.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// Pillow is the machine's own; the Windows build runs under Wine, away from it.
#ifdef _WIN32
constexpr bool kPillowHere = false;
#else
constexpr bool kPillowHere = true;
#endif

json ReadWithPillow(const std::filesystem::path& gif) {
#ifdef _WIN32
  (void)gif;
  return {};  // Pillow is the Debian one; the Windows build checks the encoder elsewhere
#else
  const std::string command = "/usr/bin/python3 '" TESSEL_READ_GIF "' '" + gif.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, n);
  pclose(pipe);
  return json::parse(text, nullptr, false);
#endif
}

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// What a GIF frame of `image` shows: pixels below half opacity clear, the rest opaque. Pillow
// gives cleared pixels the colour of entry 0, so only their alpha is compared.
void ExpectShows(const RgbaImage& image, const Bytes& shown, const std::string& what) {
  ASSERT_EQ(shown.size(), image.pixels.size()) << what;
  for (std::size_t i = 0; i < shown.size(); i += 4) {
    const std::uint8_t* p = &image.pixels[i];
    if (p[3] < kGifOpaqueFrom) {
      EXPECT_EQ(shown[i + 3], 0) << what << " pixel " << i / 4;
    } else {
      EXPECT_EQ((Bytes{shown[i], shown[i + 1], shown[i + 2], shown[i + 3]}),
                (Bytes{p[0], p[1], p[2], 255}))
          << what << " pixel " << i / 4;
    }
  }
}

ActLayer Layer(std::int32_t x, std::int32_t y, std::int32_t image, std::int32_t type = 0) {
  ActLayer layer;
  layer.x = x;
  layer.y = y;
  layer.image = image;
  layer.imageType = type;
  return layer;
}

ActFile Action(std::vector<std::vector<ActLayer>> frames, float interval) {
  ActFile act;
  act.actions.resize(1);
  act.actions[0].interval = interval;
  for (auto& layers : frames) {
    ActFrame frame;
    frame.layers = std::move(layers);
    act.actions[0].frames.push_back(std::move(frame));
  }
  return act;
}

TEST(GifDelay, RoundsToCentisecondsWithinWhatBrowsersPlay) {
  const std::pair<double, int> cases[] = {{100, 10}, {25, 3},      {37.5, 4},      {150, 15},
                                          {14, 2},   {5, 2},       {0, 2},         {-10, 2},
                                          {NAN, 2},  {1e9, 65535}, {655350, 65535}};
  for (const auto& [ms, cs] : cases)
    EXPECT_EQ(GifDelay(ms), cs) << ms;
}

TEST(SaveActionGif, IndexedSpriteKeepsItsPaletteAndIndexZeroIsClear) {
  test::TempDir dir;
  Palette palette = test::DistinctPalette();
  palette[9] = palette[0];  // the background colour again, as an opaque entry
  FrameSequence sprite;
  sprite.push_back(MakeFrame(3, 2, 8, palette));
  sprite[0].pixels = {9, 0, 4, 0, 1, 2, 3, 0};  // bottom row 9 0 4, top row 1 2 3
  sprite.push_back(MakeFrame(1, 1, 8, palette));
  sprite[1].pixels = {200, 0, 0, 0};
  // The second frame moves the small image away: where the first was must be clear again.
  const ActFile act = Action({{Layer(0, 0, 0)}, {Layer(4, 2, 1)}}, 4.0f);

  Palette fixed;
  ASSERT_TRUE(IndexedOnlyPalette(sprite, fixed));
  EXPECT_EQ(fixed, palette);
  const ActionImages images = MakeActionImages(sprite);
  const auto path = dir / "walk.gif";
  ASSERT_TRUE(SaveActionGif(act, 0, images, &fixed, 1, path).ok());

  const json read = ReadWithPillow(path);
  if (!kPillowHere) GTEST_SKIP() << "no Pillow here";
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read["frames"], 2);
  EXPECT_EQ(read["loop"], 0);
  EXPECT_EQ(read["durations"], json::array({100, 100}));
  EXPECT_EQ(read["disposal"], json::array({2, 2}));
  EXPECT_EQ(read["transparency"][0], 0);
  std::vector<int> table;
  for (const PaletteEntry& e : palette) {
    table.insert(table.end(), {e.red, e.green, e.blue});
  }
  EXPECT_EQ(read["palette"].get<std::vector<int>>(), table);
  // The canvas runs from (-1, -1) to (5, 3): six by four. The first frame's indices are the
  // sprite's own, the repeated background colour included.
  ComposedAction composed;
  ASSERT_TRUE(ComposeAction(act, 0, images, 1, composed).ok());
  ASSERT_EQ(composed.canvas, (CanvasRect{-1, -1, 5, 3}));
  const std::vector<int> indices = {1, 2, 3, 0, 0, 0,  //
                                    9, 0, 4, 0, 0, 0,  //
                                    0, 0, 0, 0, 0, 0,  //
                                    0, 0, 0, 0, 0, 0};
  EXPECT_EQ(read["indices"].get<std::vector<int>>(), indices);
  for (std::size_t f = 0; f < 2; ++f) {
    ExpectShows(composed.frames[f], FromHex(read["rgba"][f]), "frame " + std::to_string(f));
  }
}

TEST(SaveActionGif, RgbaSpriteGetsItsOwnColoursAndHalfAlphaIsTheLine) {
  test::TempDir dir;
  FrameSequence sprite;
  sprite.push_back(MakeFrame(2, 1, 8, test::DistinctPalette()));
  sprite[0].pixels = {3, 7, 0, 0};
  sprite.push_back(MakeFrame(4, 1, 24, test::DistinctPalette()));
  sprite[1].pixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  sprite[1].alpha = {255, 128, 127, 0};
  Palette unused;
  EXPECT_FALSE(IndexedOnlyPalette(sprite, unused));
  // A slow action (interval 1.5: 37.5 ms, 4 cs) of both images, tinted in the second frame.
  ActLayer tinted = Layer(0, 1, 0, 1);
  tinted.tint = {255, 128, 0, 255};
  const ActFile act = Action({{Layer(0, 0, 0, 0), Layer(0, 1, 0, 1)}, {tinted}}, 1.5f);
  const auto path = dir / "mixed.gif";
  const ActionImages images = MakeActionImages(sprite);
  ASSERT_TRUE(SaveActionGif(act, 0, images, nullptr, 2, path).ok());

  const json read = ReadWithPillow(path);
  if (!kPillowHere) GTEST_SKIP() << "no Pillow here";
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read["frames"], 2);
  EXPECT_EQ(read["durations"], json::array({40, 40}));
  EXPECT_EQ(read["transparency"][0], 0);
  ComposedAction composed;
  ASSERT_TRUE(ComposeAction(act, 0, images, 2, composed).ok());
  EXPECT_EQ(read["size"], json::array({composed.frames[0].width, composed.frames[0].height}));
  for (std::size_t f = 0; f < 2; ++f) {
    ExpectShows(composed.frames[f], FromHex(read["rgba"][f]), "frame " + std::to_string(f));
  }
}

TEST(SaveActionGif, ManyColoursAreCutDownClosely) {
  test::TempDir dir;
  // 24 x 24 distinct colours, more than a GIF table holds.
  FrameSequence sprite;
  sprite.push_back(MakeFrame(24, 24, 24, test::DistinctPalette()));
  SpriteFrame& f = sprite[0];
  const auto stride = static_cast<std::size_t>(RowStride(24, 24));
  for (std::size_t y = 0; y < 24; ++y) {
    for (std::size_t x = 0; x < 24; ++x) {
      std::uint8_t* p = &f.pixels[y * stride + x * 3];
      p[0] = 90;
      p[1] = static_cast<std::uint8_t>(y * 10);
      p[2] = static_cast<std::uint8_t>(x * 10);
    }
  }
  f.alpha.assign(24 * 24, 255);
  const ActFile act = Action({{Layer(0, 0, 0, 1)}}, 0);
  const auto path = dir / "many.gif";
  const ActionImages images = MakeActionImages(sprite);
  ASSERT_TRUE(SaveActionGif(act, 0, images, nullptr, 1, path).ok());
  const json read = ReadWithPillow(path);
  if (!kPillowHere) GTEST_SKIP() << "no Pillow here";
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read["durations"], json::array({150}));
  const Bytes shown = FromHex(read["rgba"][0]);
  const RgbaImage& expected = images.rgba[0];
  ASSERT_EQ(shown.size(), expected.pixels.size());
  int worst = 0;
  for (std::size_t i = 0; i < shown.size(); i += 4) {
    ASSERT_EQ(shown[i + 3], 255) << "pixel " << i / 4;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(shown[i + c] - expected.pixels[i + c]));
  }
  // 576 colours on a 10-step grid in 255 entries: some entries stand for three neighbours.
  EXPECT_LE(worst, 15);
}

TEST(EncodeGif, ColoursOffThePaletteTakeTheNearestEntryButNeverTheBackground) {
  test::TempDir dir;
  Palette palette{};
  palette[0] = {0, 0, 250, 0};  // blue, green, red: red, the background
  palette[1] = {0, 0, 200, 0};
  palette[2] = {0, 0, 100, 0};
  palette[3] = {0, 100, 100, 0};
  palette[4] = palette[2];  // a repeat: the first one is taken
  RgbaImage frame;
  frame.width = 5;
  frame.height = 1;
  frame.pixels = {
      100, 0,   0, 255,  // exactly entry 2
      90,  0,   0, 255,  // nearest: entry 2
      250, 0,   0, 255,  // the background's colour, opaque: entry 1, not 0
      100, 100, 0, 200,  // a blend that kept its colour: entry 3
      100, 100, 0, 127,  // under half: clear
  };
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodeGif({frame}, {100}, &palette, bytes).ok());
  test::WriteBytes(dir / "near.gif", bytes);
  const json read = ReadWithPillow(dir / "near.gif");
  if (read.is_null()) GTEST_SKIP() << "no Pillow here";
  EXPECT_EQ(read["indices"], json::array({2, 2, 1, 3, 0}));
}

TEST(SaveActionGif, FailuresLeaveTheOldFile) {
  test::TempDir dir;
  FrameSequence sprite;
  sprite.push_back(MakeFrame(2, 2, 8, test::DistinctPalette()));
  sprite[0].pixels = {1, 2, 0, 0, 3, 4, 0, 0};
  const ActionImages images = MakeActionImages(sprite);
  const ActFile act = Action({{Layer(0, 0, 0)}}, 4);
  const auto path = dir / "old.gif";
  test::WriteBytes(path, Bytes{'o', 'l', 'd'});
  SetWriteFaultAfterBytesForTesting(10);
  EXPECT_EQ(SaveActionGif(act, 0, images, nullptr, 1, path).error, FormatError::kWriteFailed);
  SetWriteFaultAfterBytesForTesting(-1);
  EXPECT_EQ(SaveActionGif(Action({}, 4), 0, images, nullptr, 1, path).error,
            FormatError::kNoFrames);
  EXPECT_EQ(test::ReadBytes(path), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace tessel
