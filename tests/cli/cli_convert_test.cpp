// convert IN [OUT]: one sprite or one run, its outputs, overwriting and the palette options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "cli_runner.h"
#include "formats/bmp.h"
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
  if (LoadBmpSequence(frames, first, &why) <= 0)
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
      {"s/walk_000.bmp", "", "s/walk.spr"},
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
      ASSERT_TRUE(SaveBmpSequence(sprite, input));
    }
    std::vector<std::string> args = {"convert", Arg(input)};
    if (!c.out.empty()) args.push_back(Arg(dir.path()) + "/" + c.out);
    const CliResult r = RunCli(args);
    const fs::path expected =
        dir.path() / fs::path(std::u8string(c.expected.begin(), c.expected.end()));
    ASSERT_EQ(r.exitCode, 0) << c.input << " " << c.out << ": " << r.err;
    EXPECT_EQ(r.out, "converted " + Arg(input) + " -> " + Arg(expected) + " (3 frames)\n")
        << c.input << " " << c.out;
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

  struct Case {
    std::vector<std::string> options;
    FrameSequence expected;
  };
  const Case cases[] = {
      {{"--palette", Arg(dir / "raw.pal")}, Imposed(sprite, target)},
      {{"--palette", Arg(dir / "edge.pal")}, Imposed(sprite, targetWithoutFourth)},
      {{"--palette", Arg(dir / "raw.pal"), "--approximate"}, ApproximatedToReversed(sprite)},
  };
  for (const Case& c : cases) {
    const fs::path out = dir / "out" / "walk_000.bmp";
    std::vector<std::string> args = {"convert", "--force", Arg(dir / "walk.spr"), Arg(out)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << c.options[1] << ": " << r.err;
    ExpectSameFrames(c.expected, ReadRunFiles(out, sprite.size()), c.options.back());
  }

  // A run converted into a sprite with an imposed palette.
  fs::create_directory(dir / "run");
  ASSERT_TRUE(SaveBmpSequence(sprite, dir / "run" / "walk_000.bmp"));
  const CliResult r =
      RunCli({"convert", Arg(dir / "run" / "walk_000.bmp"), "--palette", Arg(dir / "raw.pal")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectSameFrames(Imposed(sprite, target), ReadSprite(dir / "run" / "walk.spr"), "run to sprite");
}

TEST(CliConvert, SavesThePaletteInEitherLayout) {
  TempDir dir;
  const FrameSequence sprite = MakeSprite(6, 2, 1);
  const Palette target = Reversed(sprite[0].palette);
  WriteSprite(dir / "walk.spr", sprite);
  WriteBytes(dir / "raw.pal", EncodePalette(target, false));
  struct Case {
    std::vector<std::string> options;
    std::size_t size;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {{}, 1024, EncodePalette(sprite[0].palette, false)},
      {{"--edge"}, 778, EncodePalette(sprite[0].palette, true)},
      {{"--palette", Arg(dir / "raw.pal")}, 1024, EncodePalette(target, false)},
  };
  for (const Case& c : cases) {
    TempDir out;
    std::vector<std::string> args = {"convert", Arg(dir / "walk.spr"), Arg(out.path()) + "/",
                                     "--save-palette", Arg(out / "walk.pal")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::uint8_t> bytes = ReadBytes(out / "walk.pal");
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes, c.expected);
    if (c.size == 778) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), std::string("EDGE PAL\0\0", 10));
    }
  }

  // An existing palette file is an output like the others.
  TempDir out;
  WriteBytes(out / "walk.pal", std::vector<std::uint8_t>{1, 2, 3});
  const CliResult refused = RunCli({"convert", Arg(dir / "walk.spr"), Arg(out.path()) + "/",
                                    "--save-palette", Arg(out / "walk.pal")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr(Arg(out / "walk.pal") + " exists"));
  EXPECT_FALSE(fs::exists(out / "walk_000.bmp"));
  EXPECT_EQ(ReadBytes(out / "walk.pal"), (std::vector<std::uint8_t>{1, 2, 3}));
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
