// convert IN [OUT]: one sprite or one run, its outputs, overwriting and the palette options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "cli_runner.h"
#include "formats/bmp.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "formats/spr.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

FrameSequence ReadRun(const fs::path& first) {
  FrameSequence frames;
  Status why;
  if (LoadImageRun(frames, first, {}, &why, nullptr) <= 0)
    ADD_FAILURE() << Arg(first) << ": " << Describe(why);
  return frames;
}

// Each file of a run on its own, so that no file's palette spills into the others.
FrameSequence ReadRunFiles(const fs::path& first, std::size_t count) {
  FrameSequence frames;
  for (std::size_t k = 0; k < count; ++k) {
    SpriteFrame frame;
    bool hasColourTable = false;
    const fs::path file = SequenceFileName(first, static_cast<int>(k));
    const Status status = DecodeBmp(ReadBytes(file), frame, hasColourTable);
    EXPECT_TRUE(status.ok()) << Arg(file) << ": " << Describe(status);
    frames.push_back(std::move(frame));
  }
  return frames;
}

TEST(CliConvert, OutputGoesBesideIntoAFolderOrToTheNameGiven) {
  struct Case {
    std::string input;  // relative to the test folder
    std::string out;    // the OUT argument, relative; empty for none
    std::string expected;
  };
  const Case cases[] = {
      {"s/walk.spr", "", "s/walk_000.bmp"},
      {"s/歩き.spr", "", "s/歩き_000.bmp"},
      {"s/walk.spr", "existing", "existing/walk_000.bmp"},
      {"s/walk.spr", "new/", "new/walk_000.bmp"},
      {"s/walk.spr", "x/run_000.bmp", "x/run_000.bmp"},
      {"s/walk.spr", "x/run_000.png", "x/run_000.png"},
      {"s/walk.spr", "x/Run_000.PNG", "x/Run_000.PNG"},
      {"s/walk_000.bmp", "", "s/walk.spr"},
      {"s/walk_000.png", "", "s/walk.spr"},
      {"s/歩き_000.png", "new/", "new/歩き.spr"},
      {"s/Walk_000.bmp", "", "s/Walk.spr"},
      {"s/walk_000.bmp", "existing", "existing/walk.spr"},
      {"s/walk_000.bmp", "other.spr", "other.spr"},
  };
  const FrameSequence sprite = MakeSprite(2, 2, 1);
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir / "existing");
    const fs::path input = dir.path() / fs::path(std::u8string(c.input.begin(), c.input.end()));
    if (HasSuffixIgnoringAsciiCase(input, u".spr")) {
      WriteSprite(input, sprite);
    } else {
      fs::create_directories(input.parent_path());
      Status why;
      ASSERT_TRUE(SaveImageRun(sprite, input, &why)) << Describe(why);
    }
    std::vector<std::string> args = {"convert", Arg(input)};
    if (!c.out.empty()) args.push_back(Arg(dir.path()) + "/" + c.out);
    const CliResult r = RunCli(args);
    const fs::path expected =
        dir.path() / fs::path(std::u8string(c.expected.begin(), c.expected.end()));
    ASSERT_EQ(r.exitCode, 0) << c.input << " " << c.out << ": " << r.err;
    EXPECT_EQ(r.out, "converted " + Arg(input) + " -> " + Arg(expected) + " (3 frames)\n")
        << c.input << " " << c.out;
    if (HasSuffixIgnoringAsciiCase(expected, u".png")) {
      const std::vector<std::uint8_t> bytes = ReadBytes(expected);
      EXPECT_TRUE(bytes.size() > 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
          << c.expected << " is not a PNG file";
    }
    const FrameSequence back =
        HasSuffixIgnoringAsciiCase(expected, u".spr") ? ReadSprite(expected) : ReadRun(expected);
    ExpectSameFrames(sprite, back, c.input + " -> " + c.expected);
  }
}

TEST(CliConvert, RefusesToOverwriteUnlessForced) {
  TempDir dir;
  const fs::path spr = dir / "walk.spr";
  const fs::path first = dir / "walk_000.bmp";
  WriteSprite(spr, MakeSprite(1, 3, 2));
  ASSERT_EQ(RunCli({"convert", Arg(spr)}).exitCode, 0);
  const std::vector<std::uint8_t> oldFirst = ReadBytes(first);

  const FrameSequence shorter = MakeSprite(8, 2, 1);
  WriteSprite(spr, shorter);
  const CliResult refused = RunCli({"convert", Arg(spr)});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            Arg(spr) + ": not converted, " + Arg(first) + " exists (--force overwrites)\n");
  EXPECT_EQ(ReadBytes(first), oldFirst);

  const CliResult forced = RunCli({"convert", "--force", Arg(spr)});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  // The old run's last two files would otherwise be read back as frames of the new sprite.
  EXPECT_FALSE(fs::exists(dir / "walk_003.bmp"));
  EXPECT_FALSE(fs::exists(dir / "walk_004.bmp"));
  ExpectSameFrames(shorter, ReadRun(first), "forced run");

  // The other way: walk.spr is in the way of the run's conversion.
  const std::vector<std::uint8_t> sprBytes = ReadBytes(spr);
  WriteSprite(dir / "other" / "x.spr", MakeSprite(9, 1, 1));
  ASSERT_EQ(RunCli({"convert", "--force", Arg(dir / "other" / "x.spr"), Arg(first)}).exitCode, 0);
  const CliResult refusedSpr = RunCli({"convert", Arg(first)});
  EXPECT_EQ(refusedSpr.exitCode, 1);
  EXPECT_THAT(refusedSpr.err, HasSubstr(Arg(spr) + " exists"));
  EXPECT_EQ(ReadBytes(spr), sprBytes);
  ASSERT_EQ(RunCli({"convert", Arg(first), "--force", "-q"}).exitCode, 0);
  ExpectSameFrames(MakeSprite(9, 1, 1), ReadSprite(spr), "forced sprite");
}

TEST(CliConvert, FailuresNameTheFileAndTheReasonAndWriteNothing) {
  std::vector<std::uint8_t> sprite;
  ASSERT_TRUE(EncodeSpr(MakeSprite(3, 2, 1), sprite).ok());
  const std::vector<std::uint8_t> truncated(sprite.begin(), sprite.begin() + 40);
  const std::vector<std::uint8_t> noImages = {'S', 'P', 1, 2, 0, 0, 0, 0};
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;  // none: the file does not exist
    std::vector<std::string> extra;
    std::string reason;
  };
  const Case cases[] = {
      {"missing.spr", {}, {}, MissingFileReason()},
      {"empty.spr", noImages, {}, "no images to convert"},
      {"cut.spr", truncated, {}, "truncated image 0"},
      {"missing_000.bmp", {}, {}, MissingFileReason()},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.bytes.empty()) WriteBytes(dir / c.name, c.bytes);
    std::vector<std::string> args = {"convert", Arg(dir / c.name)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.err, Arg(dir / c.name) + ": " + c.reason + "\n") << c.name;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      files += entry.path() != dir / c.name;
    EXPECT_EQ(files, 0u) << c.name << ": something was written";
  }
}

TEST(CliConvert, RunWithAnUnreadableFileFailsInsteadOfEndingThere) {
  // Runs saved by other programs may keep an upper-case extension; the reader takes those too.
  for (const std::string extension : {".bmp", ".BMP"}) {
    TempDir dir;
    ASSERT_TRUE(SaveBmpSequence(MakeSprite(4, 4, 0), dir / "walk_000.bmp"));
    for (int k = 0; k < 4; ++k) {
      const std::string number = "walk_00" + std::to_string(k);
      fs::rename(dir / (number + ".bmp"), dir / (number + extension));
    }
    const fs::path first = dir / ("walk_000" + extension);
    const fs::path broken = dir / ("walk_002" + extension);
    std::vector<std::uint8_t> bytes = ReadBytes(broken);
    bytes.resize(1100);
    WriteBytes(broken, bytes);

    const CliResult r = RunCli({"convert", Arg(first)});
    EXPECT_EQ(r.exitCode, 1) << extension;
#ifdef _WIN32
    // The file system ignores case: the reader's lower-case spelling finds the file.
    const std::string reported = ".bmp";
#else
    const std::string reported = extension;
#endif
    EXPECT_EQ(r.err, Arg(first) + ": walk_002" + reported + ": truncated pixel data\n");
    EXPECT_FALSE(fs::exists(dir / "walk.spr")) << extension;
  }
}

TEST(CliConvert, ForcedRunReplacesTheWholeOldRun) {
  // The old run came from a program that writes upper-case extensions and is longer than the
  // new one: its files past the new run's end would be read back as frames of the new sprite.
  TempDir dir;
  ASSERT_TRUE(SaveBmpSequence(MakeSprite(1, 4, 1), dir / "walk_000.bmp"));
  for (int k = 0; k < 5; ++k) {
    const std::string number = "walk_00" + std::to_string(k);
    fs::rename(dir / (number + ".bmp"), dir / (number + ".BMP"));
  }
  const FrameSequence shorter = MakeSprite(2, 2, 0);
  WriteSprite(dir / "walk.spr", shorter);
  const fs::path first = dir / "walk_000.BMP";

  const CliResult refused = RunCli({"convert", Arg(dir / "walk.spr"), Arg(first)});
  EXPECT_EQ(refused.exitCode, 1);
  const CliResult forced = RunCli({"convert", "--force", Arg(dir / "walk.spr"), Arg(first)});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  for (int k = 2; k < 5; ++k) {
    EXPECT_FALSE(fs::exists(dir / ("walk_00" + std::to_string(k) + ".BMP"))) << k;
  }
  ExpectSameFrames(shorter, ReadRun(first), "forced run");
}

// Paint Shop Pro's text layout, with its line ends.
std::vector<std::uint8_t> JascPal(const Palette& palette) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (const PaletteEntry& e : palette) {
    text += std::to_string(e.red) + " " + std::to_string(e.green) + " " + std::to_string(e.blue) +
            "\r\n";
  }
  return {text.begin(), text.end()};
}

// GIMP's .gpl as GIMP 2.10 exports it: name, columns, a comment line, right-aligned columns and
// a colour name after a tab.
std::vector<std::uint8_t> GimpPalette(const Palette& palette) {
  std::string text = "GIMP Palette\nName: Reversed\nColumns: 16\n#\n";
  for (const PaletteEntry& e : palette) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d %3d %3d\tUntitled\n", e.red, e.green, e.blue);
    text += line;
  }
  return {text.begin(), text.end()};
}

// Photoshop's colour table: 256 x red, green, blue; the longer form adds the count of colours
// and the transparent index, big-endian (0xFFFF: none).
std::vector<std::uint8_t> PhotoshopPalette(const Palette& palette, bool withCount) {
  std::vector<std::uint8_t> bytes;
  for (const PaletteEntry& e : palette)
    bytes.insert(bytes.end(), {e.red, e.green, e.blue});
  if (withCount) bytes.insert(bytes.end(), {0x01, 0x00, 0xFF, 0xFF});
  return bytes;
}

// A Windows RIFF palette: "RIFF", size, "PAL ", a "data" chunk of version 0x0300, the count
// and red, green, blue, flags per colour.
std::vector<std::uint8_t> RiffPalette(const Palette& palette) {
  auto le32 = [](std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F'};
  le32(bytes, 4 + 8 + 4 + 4 * 256);
  bytes.insert(bytes.end(), {'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'});
  le32(bytes, 4 + 4 * 256);
  bytes.insert(bytes.end(), {0x00, 0x03, 0x00, 0x01});
  for (const PaletteEntry& e : palette)
    bytes.insert(bytes.end(), {e.red, e.green, e.blue, 0});
  return bytes;
}

// The target palette holds the sprite's colours in reverse order, so imposing it changes every
// colour and approximating it renumbers every pixel p of an 8-bit frame to 255 - p.
Palette Reversed(const Palette& palette) {
  Palette reversed{};
  for (int i = 0; i < 256; ++i)
    reversed[i] = palette[255 - i];
  return reversed;
}

FrameSequence Imposed(FrameSequence frames, const Palette& palette) {
  for (SpriteFrame& f : frames)
    f.palette = palette;
  return frames;
}

// Index 0 stays the background; every other colour moves to its mirrored index, except the
// one the reversed palette holds only at index 0, which takes its nearest colour.
FrameSequence ApproximatedToReversed(FrameSequence frames) {
  for (SpriteFrame& f : frames) {
    if (f.infoHeader.biBitCount != 8) continue;  // 32-bit images keep colours and palette
    const Palette old = f.palette;
    f.palette = Reversed(f.palette);
    int nearest = 1;
    for (int i = 2; i < 256; ++i) {
      if (ColourDifference(Rgb(f.palette[i]), Rgb(old[255])) <
          ColourDifference(Rgb(f.palette[nearest]), Rgb(old[255]))) {
        nearest = i;
      }
    }
    const std::int64_t stride = RowStride(8, f.infoHeader.biWidth);
    for (std::int64_t y = 0; y < f.infoHeader.biHeight; ++y) {
      for (std::int64_t x = 0; x < f.infoHeader.biWidth; ++x) {
        std::uint8_t& p = f.pixels[static_cast<std::size_t>(y * stride + x)];
        p = static_cast<std::uint8_t>(p == 0 ? 0 : p == 255 ? nearest : 255 - p);
      }
    }
  }
  return frames;
}

TEST(CliConvert, PaletteFileIsImposedOrApproximatedBeforeWriting) {
  TempDir dir;
  const FrameSequence sprite = MakeSprite(5, 3, 1);
  const Palette target = Reversed(sprite[0].palette);
  Palette targetWithoutFourth = target;
  for (PaletteEntry& e : targetWithoutFourth)
    e.fourth = 0;
  WriteSprite(dir / "walk.spr", sprite);
  WriteBytes(dir / "raw.pal", EncodePalette(target, false));
  WriteBytes(dir / "edge.pal", EncodePalette(target, true));
  // The other editors' layouts, written as those editors write them; read by content, whatever
  // their names say.
  WriteBytes(dir / "jasc.pal", JascPal(target));
  WriteBytes(dir / "gimp.gpl", GimpPalette(target));
  WriteBytes(dir / "photoshop.act", PhotoshopPalette(target, false));
  WriteBytes(dir / "photoshop772.act", PhotoshopPalette(target, true));
  WriteBytes(dir / "riff.pal", RiffPalette(target));
  WriteBytes(dir / "gimp.txt", GimpPalette(target));

  struct Case {
    std::vector<std::string> options;
    FrameSequence expected;
  };
  const Case cases[] = {
      {{"--palette", Arg(dir / "raw.pal")}, Imposed(sprite, target)},
      {{"--palette", Arg(dir / "edge.pal")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "jasc.pal")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "gimp.gpl")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "photoshop.act")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "photoshop772.act")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "riff.pal")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "gimp.txt")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "raw.pal"), "--approximate"}, ApproximatedToReversed(sprite)},
  };
  for (const Case& c : cases) {
    const fs::path out = dir / "out" / "walk_000.bmp";
    std::vector<std::string> args = {"convert", "--force", Arg(dir / "walk.spr"), Arg(out)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << c.options[1] << ": " << r.err;
    ExpectSameFrames(c.expected, ReadRunFiles(out, sprite.size()), c.options[1]);
  }

  // A run converted into a sprite with an imposed palette.
  fs::create_directory(dir / "run");
  ASSERT_TRUE(SaveBmpSequence(sprite, dir / "run" / "walk_000.bmp"));
  const CliResult r =
      RunCli({"convert", Arg(dir / "run" / "walk_000.bmp"), "--palette", Arg(dir / "raw.pal")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectSameFrames(Imposed(sprite, target), ReadSprite(dir / "run" / "walk.spr"), "run to sprite");
}

TEST(CliConvert, SavesThePaletteInTheLayoutItsNameAsksFor) {
  TempDir dir;
  const FrameSequence sprite = MakeSprite(6, 2, 1);
  const Palette target = Reversed(sprite[0].palette);
  WriteSprite(dir / "walk.spr", sprite);
  WriteBytes(dir / "raw.pal", EncodePalette(target, false));
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::uint8_t> expected;
    PaletteKind kind;  // as the reader recognises the file
  };
  const Palette& own = sprite[0].palette;
  const Case cases[] = {
      {"walk.pal", {}, EncodePalette(own, PaletteKind::kRaw), PaletteKind::kRaw},
      {"walk.pal", {"--edge"}, EncodePalette(own, PaletteKind::kEdge), PaletteKind::kEdge},
      {"walk.pal",
       {"--palette", Arg(dir / "raw.pal")},
       EncodePalette(target, PaletteKind::kRaw),
       PaletteKind::kRaw},
      {"walk.gpl", {}, EncodePalette(own, PaletteKind::kGimp, "walk"), PaletteKind::kGimp},
      {"Walk.GPL", {}, EncodePalette(own, PaletteKind::kGimp, "Walk"), PaletteKind::kGimp},
      {"walk.act", {}, EncodePalette(own, PaletteKind::kAct), PaletteKind::kAct},
      // Names of no palette layout keep the raw one, as before there were others.
      {"walk.bin", {}, EncodePalette(own, PaletteKind::kRaw), PaletteKind::kRaw},
  };
  for (const Case& c : cases) {
    TempDir out;
    std::vector<std::string> args = {"convert", Arg(dir / "walk.spr"), Arg(out.path()) + "/",
                                     "--save-palette", Arg(out / c.name)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    const std::vector<std::uint8_t> bytes = ReadBytes(out / c.name);
    EXPECT_EQ(bytes, c.expected) << c.name;
    Palette back{};
    PaletteKind kind = PaletteKind::kRaw;
    ASSERT_TRUE(DecodePalette(bytes, back, &kind).ok()) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(Rgb(back[i]), Rgb(c.options.size() == 2 ? target[i] : own[i])) << c.name << i;
  }

  // --edge names the raw file's other layout; other names have a layout of their own.
  TempDir out;
  CliResult r = RunCli({"convert", Arg(dir / "walk.spr"), Arg(out.path()) + "/", "--save-palette",
                        Arg(out / "walk.gpl"), "--edge"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("--edge is for .pal files"));
  // A sprite without 8-bit images has no palette to save, and nothing is written.
  WriteSprite(dir / "rgb.spr", MakeSprite(3, 0, 2));
  r = RunCli({"convert", Arg(dir / "rgb.spr"), Arg(out.path()) + "/", "--save-palette",
              Arg(out / "rgb.pal")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, Arg(dir / "rgb.spr") + ": palette " + Arg(out / "rgb.pal") +
                       ": the sprite has no palette to save (it has no 8-bit images)\n");
  EXPECT_TRUE(fs::is_empty(out.path()));

  // An existing palette file is an output like the others.
  WriteBytes(out / "walk.pal", std::vector<std::uint8_t>{1, 2, 3});
  const CliResult refused = RunCli({"convert", Arg(dir / "walk.spr"), Arg(out.path()) + "/",
                                    "--save-palette", Arg(out / "walk.pal")});

  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr(Arg(out / "walk.pal") + " exists"));
  EXPECT_FALSE(fs::exists(out / "walk_000.bmp"));
  EXPECT_EQ(ReadBytes(out / "walk.pal"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(CliConvert, AnActionFileIsNeverReplacedByAPalette) {
  // walk.act beside walk.spr is the sprite's action file; a Photoshop palette has the same suffix.
  TempDir dir;
  const FrameSequence sprite = MakeSprite(2, 2, 0);
  WriteSprite(dir / "walk.spr", sprite);
  fs::create_directory(dir / "run");
  ASSERT_TRUE(SaveBmpSequence(sprite, dir / "run" / "walk_000.bmp"));
  const std::vector<std::uint8_t> action = {'A', 'C', 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  WriteBytes(dir / "walk.act", action);
  fs::create_directory(dir / "out");
  const std::string refusal = "palette " + Arg(dir / "walk.act") +
                              ": an action file is there, which a palette never replaces (even "
                              "with --force); choose another name\n";
  struct Case {
    std::string input;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"walk.spr", {}},
      {"walk.spr", {"--force"}},
      {"run/walk_000.bmp", {"--force"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", Arg(dir / c.input), Arg(dir / "out") + "/",
                                     "--save-palette", Arg(dir / "walk.act")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1) << c.input;
    EXPECT_EQ(r.err, Arg(dir / c.input) + ": " + refusal) << c.input;
    EXPECT_EQ(ReadBytes(dir / "walk.act"), action) << c.input;
    EXPECT_TRUE(fs::is_empty(dir / "out")) << c.input << ": something was written";
  }

  // A Photoshop palette there is an output like any other: --force replaces it.
  WriteBytes(dir / "old.act", PhotoshopPalette(Reversed(sprite[0].palette), false));
  const CliResult r = RunCli({"convert", Arg(dir / "walk.spr"), Arg(dir / "out") + "/",
                              "--save-palette", Arg(dir / "old.act"), "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "old.act"), EncodePalette(sprite[0].palette, PaletteKind::kAct));
}

TEST(CliConvert, UnusablePaletteFileStopsBeforeAnythingIsWritten) {
  TempDir dir;
  WriteSprite(dir / "walk.spr", MakeSprite(1, 1, 0));
  WriteBytes(dir / "short.pal", std::vector<std::uint8_t>(1000, 7));
  const CliResult r =
      RunCli({"convert", Arg(dir / "walk.spr"), "--palette", Arg(dir / "short.pal")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, Arg(dir / "short.pal") + ": palette file too short\n");
  EXPECT_THAT(r.out, IsEmpty());
  EXPECT_FALSE(fs::exists(dir / "walk_000.bmp"));
}

}  // namespace
}  // namespace tessel::test
