// PNG beside BMP in the frame and run commands, and the palette layouts of other editors in the
// palette commands.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "formats/file_io.h"
#include "formats/image_formats.h"
#include "formats/palette_file.h"
#include "formats/palette_match.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ImageFiles = CommandsTest;

const char* FormatOf(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  const ImageFormat* format = ImageFormatForContent(bytes);
  return format == nullptr ? "none" : format->name.data();
}

// A run saved as PNG reads back as the same sprite, and from then on the editor suggests PNG
// names; frames are replaced, inserted and appended from PNG files and saved as either format.
TEST_F(ImageFiles, PngRunsAndFramesGoThroughEveryCommand) {
  LoadSprFrames(3, "walk.spr", 1);
  const FrameSequence sprite = frames;

  window.Answer(dir / "strip_000.png");
  commands.OnSaveBmpSequence();
  EXPECT_EQ(window.requests.back(), SaveImage(u"walk_000.bmp"));
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaved)});
  for (const char* name : {"strip_000.png", "strip_001.png", "strip_002.png"})
    EXPECT_STREQ(FormatOf(dir / name), "PNG") << name;
  EXPECT_FALSE(fs::exists(dir / "strip_001.bmp"));
  EXPECT_EQ(commands.m_baseName, u"strip");

  window.Forget();
  window.Answer(dir / "strip_000.png");
  commands.OnLoadBmpSequence();
  EXPECT_EQ(window.requests.back(), OpenImage({}, u"png")) << "the run it came from is PNG";
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoaded), Call::Count(3, 0)}));
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(frames[k].pixels, sprite[k].pixels) << k;
    EXPECT_EQ(frames[k].palette, sprite[k].palette) << k;
  }

  // Frames from PNG files: the suggested names follow the run.
  SpriteFrame art = MakeFrame(4, 2, 8, palette);
  art.pixels.assign(art.pixels.size(), 42);
  const FrameSequence one{art};
  ASSERT_TRUE(WriteFrameFile(art, dir / "art.png").ok());
  struct Case {
    void (CMainCommands::*command)();
    std::u16string suggested;
    std::size_t count;
    std::size_t at;
  };
  window.SetFrameCount(3, 1);
  for (const Case& c : {Case{&CMainCommands::OnReplaceFrame, u"strip_001.png", 3, 1},
                        Case{&CMainCommands::OnInsertFrame, u"strip_001.png", 4, 1},
                        Case{&CMainCommands::OnAppendFrame, u"strip_004.png", 5, 4}}) {
    window.Forget();
    window.Answer(dir / "art.png");
    (commands.*c.command)();
    EXPECT_EQ(window.requests.back(), OpenImage(c.suggested, u"png")) << Utf8(c.suggested);
    ASSERT_EQ(frames.size(), c.count);
    EXPECT_EQ(frames[c.at].infoHeader.biWidth, 4);
    EXPECT_EQ(FillOf(frames[c.at]), 42);
  }

  // Save a frame: the format is the one the chosen name's suffix names.
  for (const char* name : {"f.png", "f.bmp"}) {
    window.Forget();
    window.Answer(dir / name);
    commands.OnSaveFrame();
    EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaved)}) << name;
    EXPECT_STREQ(FormatOf(dir / name), fs::path(name).extension() == ".png" ? "PNG" : "BMP");
  }
  window.Forget();
  window.Answer(dir / "f.gif");
  commands.OnSaveFrame();
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaveFailed)});
  EXPECT_FALSE(fs::exists(dir / "f.gif"));
}

TEST_F(ImageFiles, RunNamesOfEitherFormatAndNothingElse) {
  LoadSprFrames(2);
  window.Forget();
  for (const char* name : {"x.png", "x_001.png", "x_000.gif"}) {
    window.Answer(dir / name);
    commands.OnLoadBmpSequence();
    window.Answer(dir / name);
    commands.OnSaveBmpSequence();
  }
  const std::vector<Call> said = {Call::Status(said::kLoadFirst), Call::Status(said::kSaveFirst)};
  std::vector<Call> expected;
  for (int i = 0; i < 3; ++i)
    expected.insert(expected.end(), said.begin(), said.end());
  EXPECT_EQ(window.calls, expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "only walk.spr";
}

// Saved by the chosen filter, or by a suffix that names one layout; every file reads back by its
// content to frame 0's colours.
TEST_F(ImageFiles, PalettesAreSavedInTheChosenLayoutAndReadByContent) {
  LoadSprFrames(2, "hero.spr");
  struct Case {
    void (CMainCommands::*command)();
    std::size_t filter;  // as offered by that command
    const char* name;
    PaletteKind kind;
  };
  using C = CMainCommands;
  const std::vector<Case> cases = {
      {&C::OnSavePalette, 0, "raw.pal", PaletteKind::kRaw},
      {&C::OnSavePalette, 1, "edge.pal", PaletteKind::kEdge},
      {&C::OnSavePalette, 2, "jasc.pal", PaletteKind::kJasc},
      {&C::OnSavePalette, 3, "gimp.gpl", PaletteKind::kGimp},
      {&C::OnSavePalette, 4, "ps.act", PaletteKind::kAct},
      {&C::OnSavePalette, 5, "riff.pal", PaletteKind::kRiff},
      {&C::OnSaveEdgePalette, 0, "edge2.pal", PaletteKind::kEdge},
      {&C::OnSaveEdgePalette, 1, "raw2.pal", PaletteKind::kRaw},
      // The suffix wins where it names a layout: JASC chosen, but a .gpl name.
      {&C::OnSavePalette, 2, "named.gpl", PaletteKind::kGimp},
      {&C::OnSaveEdgePalette, 0, "named.act", PaletteKind::kAct},
  };
  for (const Case& c : cases) {
    window.Forget();
    window.Answer(dir / c.name);
    window.chosenFilters.push_back(c.filter);
    (commands.*c.command)();
    EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaved)}) << c.name;
    Palette back{};
    PaletteKind kind{};
    ASSERT_TRUE(DecodePalette(ReadBytes(dir / c.name), back, &kind).ok()) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(back[i].red, palette[i].red) << c.name << " " << i;
      EXPECT_EQ(back[i].green, palette[i].green) << c.name << " " << i;
      EXPECT_EQ(back[i].blue, palette[i].blue) << c.name << " " << i;
    }
  }
  EXPECT_EQ(ReadBytes(dir / "raw.pal"), RawPaletteFile(palette)) << "the raw layout as before";

  // Each layout loads through the palette command, whatever its name says.
  const Palette other = DistinctPalette(9);
  for (PaletteKind kind : {PaletteKind::kJasc, PaletteKind::kGimp, PaletteKind::kAct,
                           PaletteKind::kRiff, PaletteKind::kEdge}) {
    const fs::path file = Write("other.pal", EncodePalette(other, kind));
    window.Forget();
    window.Answer(file);
    commands.OnLoadPalette();
    ASSERT_FALSE(window.calls.empty());
    EXPECT_EQ(window.calls.back(), Call::Show(0)) << static_cast<int>(kind);
    for (int i = 0; i < 256; ++i)
      EXPECT_EQ(Rgb(frames[0].palette[i]), Rgb(other[i])) << i;
    commands.OnUndo();
  }
}

// Approximating onto a palette with one spare entry: the first frame's new colour takes it, the
// second frame's different new colour must not take it too, and every frame ends on one palette.
TEST_F(ImageFiles, ApproximatingAPaletteGivesASpareEntryToOneFrameOnly) {
  Palette target = palette;
  target[40] = target[39];  // spare: repeats the entry before it
  Palette first = palette;
  first[40] = {0x11, 0x22, 0x33, 0};
  Palette second = palette;
  second[40] = {0xEE, 0x01, 0x02, 0};
  // Two frames that each show their own colour at index 40.
  window.Answer(Write("a.bmp", Bmp8File(2, 2, 40, first)));
  commands.OnAppendFrame();
  window.Answer(Write("b.bmp", Bmp8File(2, 2, 40, second)));
  commands.m_approximate = 0;  // imposed: the second file's palette for all
  commands.OnAppendFrame();
  frames[0].palette = first;  // as if each kept its own, the way frames read separately do
  commands.m_baseName = u"pair";
  window.Forget();

  window.Answer(Write("target.pal", RawPaletteFile(target)));
  commands.OnApproximateToPalette();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].palette, frames[1].palette) << "one palette for every 8-bit frame";
  const auto shown = [&](std::size_t k) { return Rgb(frames[k].palette[FillOf(frames[k])]); };
  EXPECT_EQ(shown(0), Rgb(first[40])) << "the spare entry took the first colour";
  EXPECT_NE(FillOf(frames[1]), FillOf(frames[0])) << "and is not handed to the second";
  EXPECT_NE(FillOf(frames[1]), 0);
  const std::u16string status = window.calls.front().text;
  EXPECT_EQ(status.substr(0, 21), u"読込完了 (近似した色:1、ピクセル:4、") << Utf8(status);
}

}  // namespace
}  // namespace tessel::test
