// Palette files of other editors through the converter: each made the way its editor writes it
// (editors.py), imposed with --palette, and the sprite's palette written back with
// --save-palette in a layout that an independent reader (editors.py readpalette) reads as the
// same colours, and that --palette takes again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli_runner.h"
#include "formats/palette_match.h"
#include "interop_support.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The colours an independent reader finds in a palette file, as 0xRRGGBB.
std::vector<std::uint32_t> ReadByEditor(const fs::path& file) {
  std::string out;
  Editors({"readpalette", file.string()}, &out);
  std::vector<std::uint32_t> colours;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    int r = 0, g = 0, b = 0;
    in >> r >> g >> b;
    colours.push_back(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
  }
  return colours;
}

// The sprite's palette is the editor's `count` colours, black after them.
void ExpectEditorPalette(const Palette& p, int count, const std::string& what) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(Rgb(p[static_cast<std::size_t>(i)]), i < count ? EditorPaletteColour(i) : 0u)
        << what << ", entry " << i;
  }
}

// `sprite` with `palette` imposed, through a run (the converter writes sprites as runs), as `out`.
bool ConvertWithPalette(const fs::path& sprite, const fs::path& palette, const fs::path& out) {
  const fs::path first = out.parent_path() / (out.stem().string() + "_run") / "walk_000.bmp";
  CliResult r = RunCli({"convert", Arg(sprite), Arg(first), "--palette", Arg(palette)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, IsEmpty());
  if (r.exitCode != 0) return false;
  r = RunCli({"convert", Arg(first), Arg(out)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

struct PaletteCase {
  std::string name;
  std::string kind;  // editors.py's
  int count;
  std::string fileName;
};

TEST(InteropPalettes, EditorsPaletteFilesLoadAndRoundTrip) {
  if (!HavePillow()) GTEST_SKIP() << "the helper script needs Pillow's Python";
  const std::vector<PaletteCase> cases = {
      {"Paint Shop Pro JASC-PAL", "jasc", 256, "psp.pal"},
      {"JASC-PAL of 32 colours, as Aseprite saves a small palette", "jasc", 32, "small.pal"},
      {"GIMP .gpl", "gpl", 256, "gimp.gpl"},
      {"GIMP .gpl of 24 colours", "gpl", 24, "few.gpl"},
      {"Photoshop .act with count and transparent index", "act", 256, "ps.act"},
      {"Photoshop .act of 40 colours", "act", 40, "forty.act"},
      {"Windows RIFF PAL", "riff", 256, "riff.pal"},
  };
  // Where the saved palette goes: .gpl GIMP, .act Photoshop, .pal raw.
  const std::vector<std::string> savedAs = {"saved.gpl", "saved.act", "saved.pal"};
  TempDir dir;
  WriteSprite(dir / "walk.spr", LoopSprite(true));
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.fileName;
    ASSERT_TRUE(Editors({"palette", c.kind, std::to_string(c.count), file.string()}));
    const fs::path out = dir / (c.kind + std::to_string(c.count) + ".spr");
    ASSERT_TRUE(ConvertWithPalette(dir / "walk.spr", file, out));
    const FrameSequence withPalette = ReadSprite(out);
    ASSERT_FALSE(withPalette.empty());
    ExpectEditorPalette(withPalette[0].palette, c.count, "imposed");

    for (const std::string& name : savedAs) {
      SCOPED_TRACE(name);
      const fs::path saved = dir / "saved" / (c.kind + std::to_string(c.count)) /
                             fs::path(name).extension().string().substr(1) / name;
      fs::create_directories(saved.parent_path());
      const CliResult r = RunCli({"convert", Arg(out), Arg(saved.parent_path() / "x_000.bmp"),
                                  "--save-palette", Arg(saved)});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::vector<std::uint32_t> read = ReadByEditor(saved);
      ASSERT_EQ(read.size(), 256u) << "every entry written";
      for (int i = 0; i < 256; ++i)
        EXPECT_EQ(read[static_cast<std::size_t>(i)], i < c.count ? EditorPaletteColour(i) : 0u)
            << "entry " << i;
      const fs::path again = saved.parent_path() / "again.spr";
      ASSERT_TRUE(ConvertWithPalette(dir / "walk.spr", saved, again));
      ExpectEditorPalette(ReadSprite(again)[0].palette, c.count, "loaded again");
    }
  }
}

TEST(InteropPalettes, APaletteOfMoreThan256ColoursIsRefusedAndNothingWritten) {
  if (!HavePillow()) GTEST_SKIP() << "the helper script needs Pillow's Python";
  TempDir dir;
  WriteSprite(dir / "walk.spr", LoopSprite(true));
  for (const std::string kind : {"jasc", "gpl"}) {
    SCOPED_TRACE(kind);
    const fs::path file = dir / ("big." + kind);
    ASSERT_TRUE(Editors({"palette", kind, "300", file.string()}));
    const CliResult r = RunCli({"convert", Arg(dir / "walk.spr"), Arg(dir / "out" / "walk_000.bmp"),
                                "--palette", Arg(file)});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("big." + kind));
    EXPECT_FALSE(fs::exists(dir / "out" / "walk_000.bmp"));
  }
}

}  // namespace
}  // namespace tessel::test
