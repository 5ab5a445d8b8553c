// convert with true-colour frames and approximated colours: --indexed, --transparent, --strict and
// the warning lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cli_runner.h"
#include "formats/bmp.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Colours are packed as 0xRRGGBB, the form in which Picture::rgb holds them and SaveWithPillow
// takes them apart.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kMissing = 0x12AB34;  // a colour the palette lacks

bool PillowAvailable() {
  // The status is 0 only if the interpreter exists and the import works; otherwise the tests that
  // need pictures skip themselves. The redirection keeps Python's error out of the test log.
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

// Black background at 0, distinct colours elsewhere, none of them magenta or kMissing.
Palette SpritePalette() {
  Palette palette = DistinctPalette(2);
  // Index 0 is where the background goes, so a background of another colour has to be moved there;
  // it cannot arrive by matching colours.
  palette[0] = {0, 0, 0, 0};
  return palette;
}

// A picture as another program would save it: every pixel's red, green, blue and alpha, top row
// first. Saved by Pillow as 24-bit RGB or, with `alpha`, 32-bit RGBA.
struct Picture {
  // The three vectors run in parallel: pixel (x, y) is at y * width + x in each.
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::vector<std::uint8_t> alpha;
  std::vector<bool> background;  // what the test means as background
};

// A 9 x 6 figure: a border of background, inside the colours of palette entries 1..40 (and
// `extra` at one pixel when given).
Picture Figure(std::uint32_t backgroundRgb, bool byAlpha, std::uint32_t extra = 0) {
  Picture p;
  p.width = 9;
  p.height = 6;
  const Palette palette = SpritePalette();
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Besides the border, inner pixels on every fifth diagonal are background, for example (1,
      // 4) and (2, 3), so the background is not just a frame around the figure.
      const bool bg = x == 0 || y == 0 || x == p.width - 1 || y == p.height - 1 || (x + y) % 5 == 0;
      p.background.push_back(bg);
      // At this size the inner pixels use entries 5 to 26: (1, 1) gives 1 + 4 and (7, 4) gives 1 +
      // 25. Entries outside that range are free to serve as a background colour of their own.
      p.rgb.push_back(bg ? backgroundRgb : Rgb(palette[1 + (x * 3 + y) % 40]));
      // Without byAlpha the background is opaque and only its colour marks it.
      p.alpha.push_back(bg && byAlpha ? 0 : 255);
    }
  }
  // Index 9 + 2 = 11 is pixel (2, 1), which is not background, so `extra` replaces a figure colour
  // at exactly one pixel. 0 stands for none, so black cannot be asked for.
  if (extra != 0) p.rgb[p.width + 2] = extra;
  return p;
}

// Passes the pixels to Python through a text file: a line with the size, then red, green, blue and
// alpha per pixel. It returns void because ASSERT needs that.
void SaveWithPillow(const Picture& p, bool alpha, const fs::path& path) {
  const fs::path pixelList = path.string() + ".txt";
  {
    // The block ends the stream's life, so the list is flushed and closed before Python opens it.
    std::ofstream out(pixelList);
    out << p.width << " " << p.height << "\n";
    // The shift binds tighter than the mask, so green is (rgb >> 8) & 0xFF. Alpha is widened to
    // int because a uint8_t would be printed as a character.
    for (std::size_t i = 0; i < p.rgb.size(); ++i)
      out << (p.rgb[i] >> 16) << " " << (p.rgb[i] >> 8 & 0xFF) << " " << (p.rgb[i] & 0xFF) << " "
          << int{p.alpha[i]} << "\n";
  }
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "f = open(sys.argv[1]); w, h = map(int, f.readline().split())\n"
      "px = [tuple(map(int, f.readline().split())) for _ in range(w * h)]\n"
      "mode = sys.argv[3]\n"
      "im = Image.new(mode, (w, h))\n"
      "im.putdata([q if mode == 'RGBA' else q[:3] for q in px])\n"
      "im.save(sys.argv[2])\n";
  const fs::path py = path.parent_path() / "save.py";
  // The temporary stream closes at the end of this statement, so the script is complete when the
  // command runs.
  std::ofstream(py) << script;
  const std::string command = "/usr/bin/python3 '" + py.string() + "' '" + pixelList.string() +
                              "' '" + path.string() + "' " + (alpha ? "RGBA" : "RGB");
  // A failure here leaves only this helper; the caller goes on and then fails on the missing
  // picture.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove(pixelList);
}

// A run: file 0 an 8-bit frame on SpritePalette(), then the pictures.
fs::path WriteRun(const fs::path& dir, const std::vector<std::pair<Picture, bool>>& pictures) {
  // The first file brings the run's palette, onto which --indexed converts the pictures after it.
  const fs::path first = dir / "walk_000.bmp";
  FrameSequence one{PatternFrame(5, 4, 8, 1)};
  one[0].palette = SpritePalette();
  // EXPECT rather than ASSERT, because this function returns a value.
  EXPECT_TRUE(SaveFrameBmp(one, 0, first));
  // File 0 is taken, so pictures[0] becomes walk_001.bmp and frame k of the converted sprite is
  // pictures[k - 1]. The bool of each pair asks for 32-bit RGBA.
  for (std::size_t k = 0; k < pictures.size(); ++k)
    SaveWithPillow(pictures[k].first, pictures[k].second,
                   SequenceFileName(first, static_cast<int>(k + 1)));
  return first;
}

// Pixel (x, y) of a bottom-up 8-bit frame, y counted from the top as in a Picture.
std::uint8_t IndexAt(const SpriteFrame& f, int x, int y) {
  // Rows are stored bottom-up and stepped by the stride, which can exceed the width. With a height
  // of 6, y = 0 reads stored row 5.
  const auto stride = static_cast<std::size_t>(RowStride(8, f.infoHeader.biWidth));
  return f.pixels[static_cast<std::size_t>(f.infoHeader.biHeight - 1 - y) * stride + x];
}

TEST(CliColours, IndexedRunPutsTheBackgroundAtIndexZeroExactly) {
  if (!PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
  TempDir dir;
  // A 24-bit magenta background, and a 32-bit one transparent over a colour the palette holds.
  const Picture magenta = Figure(kMagenta, false);
  // Entry 7 is also a figure colour, at pixel (1, 3), so here only alpha separates the background
  // from an opaque pixel of the same colour.
  const Picture transparent = Figure(Rgb(SpritePalette()[7]), true);
  const fs::path first = WriteRun(dir.path(), {{magenta, false}, {transparent, true}});
  // Each colour has an exact match in the palette, so --strict must change nothing. The second
  // pass needs --force because the first one left walk.spr behind.
  for (const char* strict : {"", "--strict"}) {
    std::vector<std::string> args = {"convert", "--force", Arg(first), "--indexed"};
    if (*strict != '\0') args.push_back(strict);
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << strict << r.err;
    EXPECT_THAT(r.err, IsEmpty()) << strict;
    const FrameSequence sprite = ReadSprite(dir / "walk.spr");
    ASSERT_EQ(sprite.size(), 3u);
    for (int k = 1; k < 3; ++k) {
      const Picture& p = k == 1 ? magenta : transparent;
      // IndexAt reads one byte per pixel, which is meaningful only once the frame is known to be
      // 8-bit.
      ASSERT_EQ(sprite[k].infoHeader.biBitCount, 8) << "frame " << k;
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const std::size_t i = static_cast<std::size_t>(y * p.width + x);
          const std::uint8_t index = IndexAt(sprite[k], x, y);
          if (p.background[i]) {
            EXPECT_EQ(index, 0) << "frame " << k << " at " << x << "," << y;
          } else {
            // Index 0 would make a figure pixel part of the background, even if the colour there
            // were right.
            ASSERT_NE(index, 0) << "frame " << k << " at " << x << "," << y;
            // Compares the colour behind the index, not the index itself, so the match has to be
            // exact whichever entry was chosen.
            EXPECT_EQ(Rgb(sprite[k].palette[index]), p.rgb[i]) << "frame " << k;
          }
        }
      }
    }
  }
}

TEST(CliColours, ApproximationIsReportedOrFailsWithStrict) {
  if (!PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
  TempDir dir;
  // The magenta background is recognised and not counted as approximated, so the one pixel of
  // kMissing is all there is to report.
  const fs::path first = WriteRun(dir.path(), {{Figure(kMagenta, false, kMissing), false}});
  const CliResult r = RunCli({"convert", Arg(first), "--indexed"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // ElementsAre allows this one line and no other. The pattern leaves the size of the difference
  // open but fixes its single decimal.
  EXPECT_THAT(Lines(r.err),
              ::testing::ElementsAre(MatchesRegex(
                  ".*walk_000\\.bmp: 1 colour approximated, largest difference [0-9]+\\.[0-9] "
                  "\\(OKLab, black to white 100\\), 1 pixel")));
  // Without this the strict run could fail just because its output exists, and the check that
  // nothing was written would find the old file.
  fs::remove(dir / "walk.spr");

  const CliResult strict = RunCli({"convert", Arg(first), "--indexed", "--strict"});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_THAT(strict.err, HasSubstr("1 colour approximated"));
  EXPECT_THAT(strict.err, HasSubstr("--strict: nothing written"));
  EXPECT_FALSE(fs::exists(dir / "walk.spr"));
}

TEST(CliColours, TransparentChoosesTheBackground) {
  if (!PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
  TempDir dir;
  // Entry 30 lies outside the 5 to 26 that the figure uses, so green occurs only as background.
  const std::uint32_t green = Rgb(SpritePalette()[30]);
  const fs::path first = WriteRun(dir.path(), {{Figure(green, false), false}});
  // Exactly "#", six hex digits and the terminator.
  char named[8];
  std::snprintf(named, sizeof named, "#%06X", green);
  struct Case {
    std::string transparent;
    bool borderAtZero;
  };
  // auto (index 0 is black, and magenta is absent) and magenta find no background: the green
  // border stays green. Naming green makes it the background.
  const Case cases[] = {{"auto", false}, {"none", false}, {"#ff00ff", false}, {named, true}};
  // Every case writes the same walk.spr, hence --force.
  for (const auto& [transparent, zero] : cases) {
    const CliResult r =
        RunCli({"convert", "--force", Arg(first), "--indexed", "--transparent", transparent});
    ASSERT_EQ(r.exitCode, 0) << transparent << r.err;
    const FrameSequence sprite = ReadSprite(dir / "walk.spr");
    ASSERT_EQ(sprite.size(), 2u);
    // Pixel (0, 0) is on the border, so its index tells whether green was taken as background.
    EXPECT_EQ(IndexAt(sprite[1], 0, 0) == 0, zero) << transparent;
    // The second half of the same rule: at index 0 the pixel shows the palette's black, so green
    // survives exactly when the border was not taken as background.
    EXPECT_EQ(Rgb(sprite[1].palette[IndexAt(sprite[1], 0, 0)]) == green, !zero) << transparent;
  }
}

TEST(CliColours, MixedRunsSayWhichFramesMoveAndSprToRunConverts) {
  TempDir dir;
  FrameSequence mixed = MakeSprite(3, 2, 1);
  std::swap(mixed[1], mixed[2]);  // 8-bit, true-colour, 8-bit
  ASSERT_TRUE(SaveBmpSequence(mixed, dir / "mix_000.bmp"));
  // Without --indexed the reordering is a warning, not a failure: the sprite is written and the
  // exit code stays 0.
  CliResult r = RunCli({"convert", Arg(dir / "mix_000.bmp")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("mix_000.bmp: frame 1 is true-colour and moves behind the 8-bit "
                               "frames in the SPR file (--indexed converts it onto the palette)"));

  WriteSprite(dir / "s" / "walk.spr", MakeSprite(4, 2, 2));
  r = RunCli({"convert", Arg(dir / "s" / "walk.spr"), "--indexed", "--transparent", "none"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Files 2 and 3 come from the sprite's 32-bit images. Each file is decoded on its own, so its
  // own bit depth is what gets checked.
  for (int k = 0; k < 4; ++k) {
    SpriteFrame frame;
    bool table = false;
    ASSERT_TRUE(
        DecodeBmp(ReadBytes(SequenceFileName(dir / "s" / "walk_000.bmp", k)), frame, table));
    EXPECT_EQ(frame.infoHeader.biBitCount, 8) << "file " << k;
  }
}

TEST(CliColours, IndexedOntoAPaletteFileThatTheOtherFramesApproximate) {
  TempDir dir;
  FrameSequence run = MakeSprite(5, 1, 1);  // an 8-bit frame, then a true-colour one
  run[1].alpha.clear();
  ASSERT_TRUE(SaveBmpSequence(run, dir / "r_000.bmp"));
  // The run's colours at other indices, index 0 kept.
  Palette file = run[0].palette;
  // Entry i moves to 256 - i: 1 trades places with 255, and 128 stays where it is.
  std::reverse(file.begin() + 1, file.end());
  WriteBytes(dir / "x.pal", EncodePalette(file, false));
  // With --approximate the 8-bit frame's pixels are renumbered to keep their colours; imposing the
  // palette alone would keep the numbers and change the colours.
  const CliResult r = RunCli({"convert", Arg(dir / "r_000.bmp"), "--indexed", "--transparent",
                              "none", "--palette", Arg(dir / "x.pal"), "--approximate"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const FrameSequence sprite = ReadSprite(dir / "r.spr");
  ASSERT_EQ(sprite.size(), 2u);
  const SpriteFrame& before = run[0];
  const SpriteFrame& after = sprite[0];
  EXPECT_EQ(after.palette, file);
  const auto stride = static_cast<std::size_t>(RowStride(8, before.infoHeader.biWidth));
  for (std::int32_t y = 0; y < before.infoHeader.biHeight; ++y) {
    for (std::int32_t x = 0; x < before.infoHeader.biWidth; ++x) {
      // Both frames have the same size and row order, so one offset serves for both and y can
      // simply count stored rows.
      const std::size_t i = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
      // Colours are compared because the indices differ: the colour of index 3 is at 253 in the
      // palette file.
      EXPECT_EQ(Rgb(after.palette[after.pixels[i]]), Rgb(before.palette[before.pixels[i]]))
          << x << "," << y;
    }
  }
  // The true-colour frame follows onto the same palette, which --indexed asks for.
  EXPECT_EQ(sprite[1].infoHeader.biBitCount, 8);
}

TEST(CliColours, BadOrImpossibleRequests) {
  TempDir dir;
  ASSERT_TRUE(SaveBmpSequence(FrameSequence{PatternFrame(3, 2, 24, 1)}, dir / "rgb_000.bmp"));
  // An unknown colour word is a mistake in the command line and gives 2, unlike a conversion that
  // fails, which gives 1.
  EXPECT_EQ(
      RunCli({"convert", Arg(dir / "rgb_000.bmp"), "--indexed", "--transparent", "pink"}).exitCode,
      2);
  // --transparent has a meaning only together with --indexed, so on its own it is refused as a
  // usage error too.
  EXPECT_EQ(RunCli({"convert", Arg(dir / "rgb_000.bmp"), "--transparent", "none"}).exitCode, 2);

  // Nothing to take a palette from, unless --palette gives one.
  CliResult r = RunCli({"convert", Arg(dir / "rgb_000.bmp"), "--indexed"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("no 8-bit frame or palette to convert the true-colour frames onto"));
  EXPECT_FALSE(fs::exists(dir / "rgb.spr"));
  WriteBytes(dir / "p.pal", EncodePalette(SpritePalette(), false));
  // The same input as in the failed call: the palette file alone makes the conversion possible.
  r = RunCli({"convert", Arg(dir / "rgb_000.bmp"), "--indexed", "--palette", Arg(dir / "p.pal")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const FrameSequence sprite = ReadSprite(dir / "rgb.spr");
  ASSERT_EQ(sprite.size(), 1u);
  EXPECT_EQ(sprite[0].infoHeader.biBitCount, 8);
}

}  // namespace
}  // namespace tessel::test
