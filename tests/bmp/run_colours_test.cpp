// The everyday loop: export a sprite as a numbered run, edit a frame in another program, read the
// run back. Pillow plays the other program (it writes the fourth colour-table byte as 0, as image
// libraries do).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/names.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kNewColour = 0x12AB34;

bool PillowAvailable() {
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

// Edits one BMP file the way another program would. Modes: resave (as it is), reorder (index 0
// kept, the rest of the palette permuted), paint (a new colour at an index the file does not
// use, drawn over three pixels of the top row), rgb (saved as a 24-bit file).
const char* const kEditScript = R"(
import sys
from PIL import Image
mode, path = sys.argv[1], sys.argv[2]
im = Image.open(path)
im.load()
if mode == "reorder":
    order = [0] + list(range(255, 0, -1))
    im = im.remap_palette(order)
elif mode == "paint":
    used = set(im.getdata())
    free = max(i for i in range(1, 200) if i not in used)
    pal = im.getpalette()
    pal[3 * free:3 * free + 3] = [0x12, 0xAB, 0x34]
    im.putpalette(pal)
    for x in range(3):
        im.putpixel((x, 0), free)
elif mode == "rgb":
    im = im.convert("RGB")
im.save(path)
)";

// Colours like the game's: magenta background at 0, which 50 repeats; 1..199 distinct with
// non-zero fourth bytes; 200..255 one colour, of which frame 0 uses 201.
Palette GameLikePalette() {
  Palette palette = test::DistinctPalette(3);
  for (int i = 0; i < 256; ++i)
    palette[i].fourth = static_cast<std::uint8_t>(1 + i % 5);
  palette[0] = {255, 0, 255, 0};
  palette[50] = {255, 0, 255, 2};
  for (int i = 201; i < 256; ++i)
    palette[i] = palette[200];
  return palette;
}

// Three frames with a background of index 0 around indices 1..60, and 200, 201 and 50.
FrameSequence GameLikeSprite() {
  FrameSequence frames;
  const int sizes[3][2] = {{7, 5}, {6, 4}, {5, 3}};
  for (int k = 0; k < 3; ++k) {
    const int w = sizes[k][0];
    const int h = sizes[k][1];
    SpriteFrame f = MakeFrame(w, h, 8, GameLikePalette());
    const auto stride = static_cast<std::size_t>(RowStride(8, w));
    for (int y = 1; y < h - 1; ++y) {
      for (int x = 1; x < w - 1; ++x)
        f.pixels[y * stride + x] = static_cast<std::uint8_t>(1 + (x * 7 + y * 13 + k * 5) % 60);
    }
    // Frame 2 shows the background colour as a visible colour (index 50); a true-colour copy of
    // it could not tell the two apart, so the "rgb" case edits frame 1.
    f.pixels[stride + 1] = k == 0 ? 201 : k == 1 ? 200 : 50;
    frames.push_back(f);
  }
  return frames;
}

std::uint32_t ColourAt(const SpriteFrame& f, int x, int y) {
  const auto stride = static_cast<std::size_t>(RowStride(8, f.infoHeader.biWidth));
  return Rgb(f.palette[f.pixels[static_cast<std::size_t>(y) * stride + x]]);
}

std::uint8_t IndexAt(const SpriteFrame& f, int x, int y) {
  const auto stride = static_cast<std::size_t>(RowStride(8, f.infoHeader.biWidth));
  return f.pixels[static_cast<std::size_t>(y) * stride + x];
}

TEST(RunColours, EditedFramesKeepTheirColoursAndTheOthersStayAsTheyWere) {
  if (!PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
  struct Case {
    const char* mode;
    int edited;
    bool indexed;  // read back with true-colour files converted
  };
  const Case cases[] = {
      {"resave", 1, false}, {"reorder", 1, false}, {"paint", 2, false},
      {"paint", 0, false},  {"rgb", 1, true},
  };
  const FrameSequence sprite = GameLikeSprite();
  for (const Case& c : cases) {
    const std::string what = std::string(c.mode) + " frame " + std::to_string(c.edited);
    test::TempDir dir;
    std::ofstream(dir / "edit.py") << kEditScript;
    const fs::path first = dir / "walk_000.bmp";
    ASSERT_TRUE(SaveBmpSequence(sprite, first));
    const std::string command = "/usr/bin/python3 '" + (dir / "edit.py").string() + "' " + c.mode +
                                " '" + SequenceFileName(first, c.edited).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    if (c.mode == std::string("rgb")) {
      // Without conversion the true-colour file is kept as one, and said to move.
      FrameSequence kept;
      RunReport report;
      ASSERT_EQ(LoadBmpSequence(kept, first, RunOptions{}, nullptr, &report), 3) << what;
      EXPECT_EQ(kept[1].infoHeader.biBitCount, 24) << what;
      EXPECT_EQ(report.movedToTrueColourGroup, std::vector<std::int32_t>{1}) << what;
    }

    FrameSequence back;
    RunOptions options;
    options.indexed = c.indexed;
    RunReport report;
    Status why;
    ASSERT_EQ(LoadBmpSequence(back, first, options, &why, &report), 3) << what << Describe(why);
    EXPECT_TRUE(report.approximated.empty()) << what;
    EXPECT_TRUE(report.movedToTrueColourGroup.empty()) << what;
    for (int k = 0; k < 3; ++k) {
      const SpriteFrame& was = sprite[k];
      const SpriteFrame& now = back[k];
      ASSERT_EQ(now.infoHeader.biBitCount, 8) << what << ", frame " << k;
      // The first file's palette is the run's: edited, it brings fourth bytes of 0.
      for (int i = 0; i < 256 && c.edited != 0; ++i) {
        EXPECT_EQ(now.palette[i].fourth, was.palette[i].fourth) << what << ", entry " << i;
      }
      if (k != c.edited) {
        EXPECT_EQ(now.pixels, was.pixels) << what << ", untouched frame " << k;
      }
      for (int y = 0; y < was.infoHeader.biHeight; ++y) {
        for (int x = 0; x < was.infoHeader.biWidth; ++x) {
          // Pillow's top row is the last of the bottom-up rows.
          const bool painted = c.mode == std::string("paint") && k == c.edited &&
                               y == was.infoHeader.biHeight - 1 && x < 3;
          const bool background = !painted && IndexAt(was, x, y) == 0;
          const std::string at = what + ", frame " + std::to_string(k) + " at " +
                                 std::to_string(x) + "," + std::to_string(y);
          if (background) {
            EXPECT_EQ(IndexAt(now, x, y), 0) << at;
          } else {
            EXPECT_NE(IndexAt(now, x, y), 0) << at;
            EXPECT_EQ(ColourAt(now, x, y), painted ? kNewColour : ColourAt(was, x, y)) << at;
          }
        }
      }
    }
  }
}

// How another program may write a frame of the run: as it was, with fourth bytes of 0, with
// entries 1..255 reversed, or keeping only the colours in use in the order it meets them.
enum class Written { kAsItWas, kFourthZero, kReversed, kCompacted };

// Calls `f` on every pixel byte of an 8-bit frame, leaving the fill at the row ends alone.
template <typename F>
void ForEachPixel(SpriteFrame& frame, F f) {
  const auto stride = static_cast<std::size_t>(RowStride(8, frame.infoHeader.biWidth));
  for (std::size_t y = 0; y < static_cast<std::size_t>(frame.infoHeader.biHeight); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(frame.infoHeader.biWidth); ++x)
      f(frame.pixels[y * stride + x]);
  }
}

SpriteFrame WrittenAs(const SpriteFrame& frame, Written how) {
  SpriteFrame out = frame;
  switch (how) {
    case Written::kAsItWas:
      break;
    case Written::kFourthZero:
      for (PaletteEntry& e : out.palette)
        e.fourth = 0;
      break;
    case Written::kReversed:
      for (int i = 1; i < 256; ++i)
        out.palette[i] = frame.palette[256 - i];
      ForEachPixel(out,
                   [](std::uint8_t& p) { p = p == 0 ? 0 : static_cast<std::uint8_t>(256 - p); });
      break;
    case Written::kCompacted: {
      out.palette = Palette{};
      std::array<int, 256> number;
      number.fill(-1);
      int next = 0;
      ForEachPixel(out, [&](std::uint8_t& p) {
        if (number[p] < 0) {
          number[p] = next++;
          out.palette[number[p]] = frame.palette[p];
          out.palette[number[p]].fourth = 0;
        }
        p = static_cast<std::uint8_t>(number[p]);
      });
      break;
    }
  }
  return out;
}

// The run's palette is the one most of its files bring (all four bytes; ties: the earliest), and
// the files on it keep every pixel: re-saving the first file with a program that compacts its
// colour map no longer renumbers the others.
TEST(RunColours, TheRunsPaletteIsTheOneMostOfItsFilesShare) {
  using W = Written;
  struct Case {
    const char* name;
    std::array<Written, 3> files;
    int paletteOf;  // the file whose palette the run takes
  };
  const Case cases[] = {
      {"the first file compacted", {W::kCompacted, W::kAsItWas, W::kAsItWas}, 1},
      {"the first file with fourth bytes of 0", {W::kFourthZero, W::kAsItWas, W::kAsItWas}, 1},
      {"most files reversed", {W::kAsItWas, W::kReversed, W::kReversed}, 1},
      {"a tie: the earliest", {W::kReversed, W::kAsItWas, W::kCompacted}, 0},
      {"a tie of two: the earliest", {W::kFourthZero, W::kAsItWas, W::kFourthZero}, 0},
  };
  const FrameSequence sprite = GameLikeSprite();
  for (const Case& c : cases) {
    test::TempDir dir;
    FrameSequence files;
    for (int k = 0; k < 3; ++k)
      files.push_back(WrittenAs(sprite[k], c.files[k]));
    const fs::path first = dir / "walk_000.bmp";
    ASSERT_TRUE(SaveBmpSequence(files, first));

    FrameSequence back;
    RunReport report;
    Status why;
    ASSERT_EQ(LoadBmpSequence(back, first, RunOptions{}, &why, &report), 3)
        << c.name << Describe(why);
    EXPECT_TRUE(report.approximated.empty()) << c.name;
    const Palette& chosen = files[c.paletteOf].palette;
    for (int k = 0; k < 3; ++k) {
      const std::string at = std::string(c.name) + ", frame " + std::to_string(k);
      if (c.files[k] != W::kCompacted && c.files[c.paletteOf] != W::kCompacted) {
        EXPECT_EQ(back[k].palette, chosen) << at;
      }
      if (files[k].palette == chosen) {
        EXPECT_EQ(back[k].pixels, files[k].pixels) << at;
      }
      for (int y = 0; y < sprite[k].infoHeader.biHeight; ++y) {
        for (int x = 0; x < sprite[k].infoHeader.biWidth; ++x) {
          const bool background = IndexAt(sprite[k], x, y) == 0;
          EXPECT_EQ(IndexAt(back[k], x, y) == 0, background) << at << " " << x << "," << y;
          if (!background) {
            EXPECT_EQ(ColourAt(back[k], x, y), ColourAt(sprite[k], x, y)) << at;
          }
        }
      }
    }
  }
}

// A BMP has no transparent entry: when another program moved the background colour away from
// index 0, the background follows its colour and index 0 is a visible colour, in whichever
// file of the run it happens (the first one is matched onto the palette the others share).
TEST(RunColours, TheBackgroundOfAFileFollowsItsColour) {
  const FrameSequence sprite = GameLikeSprite();
  for (const int edited : {0, 1}) {
    test::TempDir dir;
    FrameSequence files = sprite;
    // Background entry and entry 7 trade places, as a reordering program leaves them.
    SpriteFrame& f = files[static_cast<std::size_t>(edited)];
    std::swap(f.palette[0], f.palette[7]);
    ForEachPixel(f, [](std::uint8_t& p) { p = p == 0 ? 7 : p == 7 ? 0 : p; });
    const fs::path first = dir / "walk_000.bmp";
    ASSERT_TRUE(SaveBmpSequence(files, first));

    FrameSequence back;
    Status why;
    ASSERT_EQ(LoadBmpSequence(back, first, RunOptions{}, &why, nullptr), 3) << Describe(why);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(back[k].palette, sprite[0].palette) << "edited " << edited << ", frame " << k;
      // The entries are where they were, so every index comes back; the edited file's entry 50,
      // magenta too but used by no pixel of it, is taken for background without harm.
      EXPECT_EQ(back[k].pixels, sprite[k].pixels) << "edited " << edited << ", frame " << k;
    }
  }
}

TEST(RunColours, MixedRunsAreReportedOrConverted) {
  test::TempDir dir;
  const Palette palette = GameLikePalette();
  // 8-bit, true-colour, 8-bit, true-colour: only file 1 moves in the SPR layout.
  FrameSequence frames;
  for (int k = 0; k < 4; ++k) {
    SpriteFrame f = k % 2 == 0 ? test::PatternFrame(4, 3, 8, k) : test::PatternFrame(4, 3, 24, k);
    f.palette = palette;
    frames.push_back(f);
  }
  const fs::path first = dir / "mix_000.bmp";
  ASSERT_TRUE(SaveBmpSequence(frames, first));

  FrameSequence kept;
  RunReport report;
  ASSERT_EQ(LoadBmpSequence(kept, first, RunOptions{}, nullptr, &report), 4);
  EXPECT_EQ(report.movedToTrueColourGroup, std::vector<std::int32_t>{1});
  EXPECT_TRUE(report.converted.empty());

  FrameSequence converted;
  RunOptions options;
  options.indexed = true;
  ASSERT_EQ(LoadBmpSequence(converted, first, options, nullptr, &report), 4);
  EXPECT_EQ(report.converted, (std::vector<std::int32_t>{1, 3}));
  EXPECT_TRUE(report.movedToTrueColourGroup.empty());
  for (const SpriteFrame& f : converted) {
    EXPECT_EQ(f.infoHeader.biBitCount, 8);
    EXPECT_EQ(f.palette, kept[0].palette);
  }
}

TEST(RunColours, ConvertingNeedsAPaletteToConvertOnto) {
  test::TempDir dir;
  const FrameSequence frames = {test::PatternFrame(3, 2, 24, 1), test::PatternFrame(3, 2, 24, 2)};
  const fs::path first = dir / "rgb_000.bmp";
  ASSERT_TRUE(SaveBmpSequence(frames, first));
  RunOptions options;
  options.indexed = true;
  FrameSequence held = {test::PatternFrame(2, 2, 8, 1)};
  const FrameSequence before = held;
  Status why;
  EXPECT_EQ(LoadBmpSequence(held, first, options, &why, nullptr), 0);
  EXPECT_EQ(why.error, FormatError::kNoIndexedPalette);
  EXPECT_EQ(held, before);

  const Palette given = GameLikePalette();
  options.palette = &given;
  ASSERT_EQ(LoadBmpSequence(held, first, options, &why, nullptr), 2) << Describe(why);
  for (const SpriteFrame& f : held) {
    EXPECT_EQ(f.infoHeader.biBitCount, 8);
    EXPECT_EQ(f.palette, given);
  }
}

}  // namespace
}  // namespace tessel
