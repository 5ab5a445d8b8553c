// The sprite maker's loop as a user runs it: a sprite exported as a run (tessel-cli convert
// walk.spr), some frames re-saved by another program (Pillow, ImageMagick), the run read back
// (tessel-cli convert walk_000.bmp). Colours the palette holds come back exactly, the background
// stays at index 0, frames nobody touched never change, and anything approximated is said.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "cli_runner.h"
#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "interop_support.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

enum class Needs { kPillow, kImageMagick };

// What another program does to one file of the run, in place.
using Edit = std::function<bool(const fs::path&)>;

Edit Pillow(std::vector<std::string> args) {
  return [args](const fs::path& file) {
    std::vector<std::string> a = {args[0], file.string(), file.string()};
    a.insert(a.end(), args.begin() + 1, args.end());
    return Editors(a);
  };
}

// `convert FILE [options] PREFIX:FILE`.
Edit MagickSaves(std::vector<std::string> options, std::string prefix) {
  return [options, prefix](const fs::path& file) {
    std::vector<std::string> a = {file.string()};
    a.insert(a.end(), options.begin(), options.end());
    a.push_back(prefix + file.string());
    return Magick(a);
  };
}

bool Available(Needs needs, const std::string& suffix) {
  if (!HavePillow()) return false;  // every case reads files back through Pillow's helpers
  if (needs == Needs::kImageMagick && !HaveImageMagick()) return false;
  return suffix != ".png" || CliWritesPng();
}

struct LoopCase {
  std::string name;
  std::string suffix;
  Needs needs;
  std::vector<int> edited;
  Edit edit;
  bool sameIndices;  // the program keeps the colour map as it was
};

// The programs and what they do.
std::vector<LoopCase> LoopCases() {
  return {
      // Pillow writes the fourth colour-table byte as 0; the sprite's are not.
      {"Pillow BMP, one frame", ".bmp", Needs::kPillow, {1}, Pillow({"resave"}), true},
      {"Pillow BMP, three frames", ".bmp", Needs::kPillow, {0, 2, 3}, Pillow({"resave"}), true},
      {"Pillow BMP, colour map reversed after the background",
       ".bmp",
       Needs::kPillow,
       {2},
       Pillow({"reorder"}),
       false},
      {"ImageMagick BMP3", ".bmp", Needs::kImageMagick, {1}, MagickSaves({}, "BMP3:"), false},
      // Its default: a V5 header.
      {"ImageMagick default BMP",
       ".bmp",
       Needs::kImageMagick,
       {1, 3},
       MagickSaves({}, "BMP:"),
       false},
      {"ImageMagick BMP3 run-length coded",
       ".bmp",
       Needs::kImageMagick,
       {0},
       MagickSaves({"-compress", "RLE"}, "BMP3:"),
       false},
      {"Pillow PNG", ".png", Needs::kPillow, {1}, Pillow({"resave"}), true},
      // tRNS moves with the background entry: it no longer is index 0 in the file.
      {"Pillow PNG, colour map reversed, background moved",
       ".png",
       Needs::kPillow,
       {1, 2},
       Pillow({"reorder", "move"}),
       false},
      {"ImageMagick PNG8", ".png", Needs::kImageMagick, {2}, MagickSaves({}, "PNG8:"), false},
      {"ImageMagick default PNG, a later frame",
       ".png",
       Needs::kImageMagick,
       {3},
       MagickSaves({}, "PNG:"),
       false},
      // A BMP has no transparent entry: the background follows its colour (magenta, at 199
      // here), and the visible colour that took index 0 is matched as any other.
      {"Pillow BMP, colour map reversed, background moved",
       ".bmp",
       Needs::kPillow,
       {2},
       Pillow({"reorder", "move"}),
       false},
      // Both at once: the run's palette comes from the other files, and the first file's
      // background follows its colour onto it.
      {"Pillow BMP, colour map reversed, background moved, the first frame",
       ".bmp",
       Needs::kPillow,
       {0},
       Pillow({"reorder", "move"}),
       false},
      {"ImageMagick BMP3 re-quantised",
       ".bmp",
       Needs::kImageMagick,
       {3},
       MagickSaves({"+dither", "-colors", "255"}, "BMP3:"),
       false},
      // ImageMagick keeps only the colours in use, in its own order: the run's palette is the
      // one the other files share, and the first file is matched onto it.
      {"ImageMagick default PNG, the first frame",
       ".png",
       Needs::kImageMagick,
       {0},
       MagickSaves({}, "PNG:"),
       false},
  };
}

void RunLoopCase(const LoopCase& c) {
  Exported e;
  ASSERT_NO_FATAL_FAILURE(Export(e, true, c.suffix));
  const std::vector<fs::path> files = RunFiles(e.first, 4);
  for (const int k : c.edited)
    ASSERT_TRUE(c.edit(files[static_cast<std::size_t>(k)]));
  ExpectRunComesBack(e, c.edited, c.sameIndices);
}

TEST(InteropLoop, FramesResavedByOtherProgramsComeBackExactly) {
  int ran = 0;
  for (const LoopCase& c : LoopCases()) {
    SCOPED_TRACE(c.name);
    if (!Available(c.needs, c.suffix)) continue;
    ++ran;
    RunLoopCase(c);
  }
  if (ran == 0) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
}

struct TrueColourCase {
  std::string name;
  std::string suffix;
  Needs needs;
  std::vector<int> edited;
  Edit edit;
};

// Frames re-saved as true colour (as editors save by default): with --indexed they come back
// 8-bit on the sprite's palette, index 0 exactly where the background was (magenta, or alpha).
TEST(InteropLoop, TrueColourFramesComeBackOnTheSpritesPalette) {
  const std::vector<TrueColourCase> cases = {
      {"Pillow 24-bit BMP, magenta background",
       ".bmp",
       Needs::kPillow,
       {1},
       Pillow({"truecolour", "RGB"})},
      {"Pillow 32-bit BMP, transparent background",
       ".bmp",
       Needs::kPillow,
       {2},
       Pillow({"truecolour", "RGBA"})},
      {"ImageMagick 24-bit BMP3",
       ".bmp",
       Needs::kImageMagick,
       {0, 3},
       MagickSaves({"-type", "TrueColor"}, "BMP3:")},
      {"ImageMagick 32-bit BMP with alpha",
       ".bmp",
       Needs::kImageMagick,
       {1},
       MagickSaves({"-transparent", "#FF00FF"}, "BMP:")},
      {"Pillow RGBA PNG", ".png", Needs::kPillow, {3}, Pillow({"truecolour", "RGBA"})},
      {"Pillow RGB PNG, magenta background",
       ".png",
       Needs::kPillow,
       {0},
       Pillow({"truecolour", "RGB"})},
      {"ImageMagick PNG24", ".png", Needs::kImageMagick, {1}, MagickSaves({}, "PNG24:")},
      {"ImageMagick PNG32", ".png", Needs::kImageMagick, {1, 2}, MagickSaves({}, "PNG32:")},
  };
  int ran = 0;
  for (const TrueColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Available(c.needs, c.suffix)) continue;
    ++ran;
    Exported e;
    ASSERT_NO_FATAL_FAILURE(Export(e, true, c.suffix));
    const std::vector<fs::path> files = RunFiles(e.first, 4);
    for (const int k : c.edited)
      ASSERT_TRUE(c.edit(files[static_cast<std::size_t>(k)]));

    ExpectRunComesBack(e, c.edited, false, {"--indexed"});
  }
  if (ran == 0) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
}

// A run that is true colour through and through (drawn in an editor from the start) becomes an
// 8-bit sprite on the palette file given.
TEST(InteropLoop, AWholeTrueColourRunGoesOntoAPaletteFile) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  Exported e;
  ASSERT_NO_FATAL_FAILURE(Export(e, true, ".bmp"));
  for (const fs::path& file : RunFiles(e.first, 4))
    ASSERT_TRUE(Editors({"truecolour", file.string(), file.string(), "RGB"}));
  const std::vector<std::uint8_t> raw = EncodePalette(LoopPalette(true), false);
  WriteBytes(e.dir / "walk.pal", raw);

  CliResult r = RunCli({"convert", Arg(e.first), Arg(e.dir / "back.spr"), "--indexed"});
  EXPECT_EQ(r.exitCode, 1) << "no 8-bit frame to take a palette from";
  EXPECT_THAT(r.err, HasSubstr("--palette FILE"));
  EXPECT_FALSE(fs::exists(e.dir / "back.spr"));

  r = RunCli({"convert", Arg(e.first), Arg(e.dir / "back.spr"), "--indexed", "--palette",
              Arg(e.dir / "walk.pal")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, IsEmpty());
  const FrameSequence back = ReadSprite(e.dir / "back.spr");
  ASSERT_EQ(back.size(), 4u);
  EXPECT_TRUE(back[0].palette == e.sprite[0].palette);
  for (std::size_t k = 0; k < 4; ++k)
    ExpectSameColours(e.sprite[k], back[k], "frame " + std::to_string(k), false);
}

// Colours an editor added. Where the sprite's palette has spare entries each new colour takes
// one that no other frame uses, exactly; where it is full the nearest colour stands in (never the
// background), said on stderr, or refused with --strict.
TEST(InteropLoop, NewColoursTakeSpareEntriesOrAreApproximatedAndSaid) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  constexpr std::uint32_t kNewA = 0x12AB34;
  constexpr std::uint32_t kNewB = 0x3456CD;
  const auto paint = [](const fs::path& file, std::uint32_t rgb, int x, int top) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", rgb);
    return Editors(
        {"addcolour", file.string(), file.string(), hex, std::to_string(x), std::to_string(top)});
  };

  {
    SCOPED_TRACE("palette with spare entries");
    Exported e;
    ASSERT_NO_FATAL_FAILURE(Export(e, true, ".bmp"));
    const std::vector<fs::path> files = RunFiles(e.first, 4);
    // Both files put their new colour in colour-map entry 255, a spare of the sprite.
    ASSERT_TRUE(paint(files[1], kNewA, 2, 1));
    ASSERT_TRUE(paint(files[2], kNewB, 3, 2));
    const CliResult r = RunCli({"convert", Arg(e.first), Arg(e.dir / "back.spr"), "--strict"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, IsEmpty());
    const FrameSequence back = ReadSprite(e.dir / "back.spr");
    ASSERT_EQ(back.size(), 4u);
    const int a = IndexAt(back[1], 2, 1);
    const int b = IndexAt(back[2], 3, 2);
    EXPECT_EQ(Rgb(back[1].palette[static_cast<std::size_t>(a)]), kNewA);
    EXPECT_EQ(Rgb(back[2].palette[static_cast<std::size_t>(b)]), kNewB);
    EXPECT_NE(a, b) << "a spare entry one frame took is not handed to another";
    EXPECT_GE(a, 230);
    EXPECT_GE(b, 230);
    ExpectSameColours(e.sprite[0], back[0], "frame 0", true);
    ExpectSameColours(e.sprite[1], back[1], "frame 1", true, {{2, 1}});
    ExpectSameColours(e.sprite[2], back[2], "frame 2", true, {{3, 2}});
    ExpectSameColours(e.sprite[3], back[3], "frame 3", true);
  }
  {
    SCOPED_TRACE("full palette");
    Exported e;
    ASSERT_NO_FATAL_FAILURE(Export(e, false, ".bmp"));
    const std::vector<fs::path> files = RunFiles(e.first, 4);
    ASSERT_TRUE(paint(files[1], kNewA, 2, 1));

    CliResult r = RunCli({"convert", Arg(e.first), Arg(e.dir / "back.spr"), "--strict"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("1 colour approximated"));
    EXPECT_THAT(r.err, HasSubstr("--strict: nothing written"));
    EXPECT_FALSE(fs::exists(e.dir / "back.spr"));

    r = RunCli({"convert", Arg(e.first), Arg(e.dir / "back.spr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, MatchesRegex(".*walk_000\\.bmp: 1 colour approximated, largest difference "
                                    "[0-9]+\\.[0-9] \\(OKLab, black to white 100\\), 1 pixel\n"));
    const FrameSequence back = ReadSprite(e.dir / "back.spr");
    ASSERT_EQ(back.size(), 4u);
    EXPECT_TRUE(back[0].palette == e.sprite[0].palette);
    // The nearest colour of entries 1-255, never the background.
    const int got = IndexAt(back[1], 2, 1);
    EXPECT_NE(got, 0);
    float best = 1e9F;
    for (int i = 1; i < 256; ++i)
      best = std::min(best, ColourDifference(kNewA, Rgb(e.sprite[0].palette[i])));
    EXPECT_FLOAT_EQ(ColourDifference(kNewA, Rgb(back[1].palette[static_cast<std::size_t>(got)])),
                    best);
    ExpectSameColours(e.sprite[1], back[1], "frame 1", true, {{2, 1}});
    for (const std::size_t k : {0u, 2u, 3u})
      ExpectSameColours(e.sprite[k], back[k], "frame " + std::to_string(k), true);
  }
}

}  // namespace
}  // namespace tessel::test
