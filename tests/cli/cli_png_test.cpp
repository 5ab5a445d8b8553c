// PNG runs through the converter, checked against Pillow: sprites out to PNG runs and back, runs
// drawn the way other editors write them, trees with runs of both formats, rendered actions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>

#include "cli_runner.h"
#include "formats/act.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Pillow is the machine's own; the Windows build runs under Wine, away from it, and checks what
// the converter reads back.
#ifdef _WIN32
constexpr bool kPillowHere = false;
#else
constexpr bool kPillowHere = true;
#endif

std::string RunScript(const std::vector<std::string>& args) {
  std::string command = std::string("/usr/bin/python3 '") + TESSEL_PILLOW_RUNS_SCRIPT + "'";
  for (const std::string& a : args)
    command += " '" + a + "'";
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// Nothing without Pillow.
std::vector<PillowView> PillowReads(const std::vector<fs::path>& files) {
  if (!kPillowHere) return {};
  std::vector<std::string> args = {"dump"};
  for (const fs::path& f : files)
    args.push_back(Arg(f));
  const std::vector<std::string> lines = Lines(RunScript(args));
  return ParsePillowDump(lines, files.size());
}

std::vector<fs::path> RunNames(const fs::path& first, int count) {
  std::vector<fs::path> names;
  for (int k = 0; k < count; ++k)
    names.push_back(SequenceFileName(first, k, u".png"));
  return names;
}

std::set<std::string> FilesUnder(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.insert(Arg(fs::relative(entry.path(), folder)));
  }
  return names;
}

TEST(CliPng, SpritesComeBackExactlyThroughAPngRunThatPillowReads) {
  // Odd widths, a 32-bit image with soft alpha and (seed 2) an opaque one without an alpha
  // plane, palettes whose fourth bytes are not zero.
  for (const int seed : {1, 2}) {
    TempDir dir;
    const FrameSequence sprite = MakeSprite(seed, 3, 2);
    WriteSprite(dir / "walk.spr", sprite);
    const fs::path first = dir / "out" / "walk_000.png";
    CliResult r = RunCli({"convert", Arg(dir / "walk.spr"), Arg(first)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "converted " + Arg(dir / "walk.spr") + " -> " + Arg(first) + " (5 frames)\n");
    EXPECT_THAT(r.err, IsEmpty());
    EXPECT_FALSE(fs::exists(dir / "out" / "walk_005.png"));

    const std::vector<PillowView> views = PillowReads(RunNames(first, 5));
    for (std::size_t k = 0; kPillowHere && k < sprite.size(); ++k) {
      const SpriteFrame& f = sprite[k];
      const PillowView& v = views[k];
      const std::string what = "seed " + std::to_string(seed) + " file " + std::to_string(k);
      ASSERT_EQ(v.width, f.infoHeader.biWidth) << what;
      ASSERT_EQ(v.height, f.infoHeader.biHeight) << what;
      if (f.infoHeader.biBitCount == 8) {
        ASSERT_EQ(v.mode, "P") << what;
        ASSERT_EQ(v.palette.size(), 768u) << what;
        for (std::size_t i = 0; i < 256; ++i) {
          EXPECT_EQ(v.palette[3 * i], f.palette[i].red) << what << " entry " << i;
          EXPECT_EQ(v.palette[3 * i + 1], f.palette[i].green) << what << " entry " << i;
          EXPECT_EQ(v.palette[3 * i + 2], f.palette[i].blue) << what << " entry " << i;
          EXPECT_EQ(v.alpha[i], i == 0 ? 0 : 255) << what << " entry " << i;
        }
      } else {
        // The SPR file's 32-bit images always carry alpha; an opaque one may drop it.
        EXPECT_THAT(v.mode, ::testing::AnyOf("RGBA", "RGB")) << what;
      }
      for (int top = 0; top < v.height; ++top) {
        for (int x = 0; x < v.width; ++x) {
          if (!v.indices.empty()) {
            ASSERT_EQ(v.indices[static_cast<std::size_t>(top * v.width + x)], IndexAt(f, x, top))
                << what << " at " << x << "," << top;
          }
          ASSERT_EQ(v.At(x, top), Shown(f, x, top)) << what << " at " << x << "," << top;
        }
      }
    }

    r = RunCli({"convert", Arg(first), Arg(dir / "back.spr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, IsEmpty());
    // Indices, palette with its fourth bytes, alpha: the same file byte for byte.
    EXPECT_EQ(ReadBytes(dir / "back.spr"), ReadBytes(dir / "walk.spr")) << "seed " << seed;
  }
}

TEST(CliPng, ARunDrawnInAnotherEditorBecomesASprite) {
  // Pillow's files: indexed with index 0 transparent, indexed with the background at entry 5
  // and the colours in another order, RGBA with a transparent background, opaque RGB.
  if (!kPillowHere) GTEST_SKIP() << "no Pillow here";
  TempDir dir;
  const fs::path first = dir / "drawn_000.png";
  RunScript({"draw", Arg(first)});
  const std::vector<PillowView> views = PillowReads(RunNames(first, 4));
  struct Case {
    std::vector<std::string> options;
    int indexedFrames;
  };
  const Case cases[] = {{{}, 2}, {{"--indexed"}, 4}};
  for (const Case& c : cases) {
    const std::string what = c.options.empty() ? "as drawn" : c.options[0];
    std::vector<std::string> args = {"convert", Arg(first), Arg(dir / "drawn.spr"), "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
    EXPECT_THAT(r.out, HasSubstr("(4 frames)")) << what;
    const FrameSequence sprite = ReadSprite(dir / "drawn.spr");
    ASSERT_EQ(sprite.size(), 4u) << what;
    for (std::size_t k = 0; k < 4; ++k) {
      const SpriteFrame& f = sprite[k];
      const PillowView& v = views[k];
      const bool indexed = static_cast<int>(k) < c.indexedFrames;
      ASSERT_EQ(f.infoHeader.biBitCount, indexed ? 8 : 24) << what << " frame " << k;
      ASSERT_EQ(f.infoHeader.biWidth, v.width) << what << " frame " << k;
      ASSERT_EQ(f.infoHeader.biHeight, v.height) << what << " frame " << k;
      for (int top = 0; top < v.height; ++top) {
        for (int x = 0; x < v.width; ++x) {
          const std::array<int, 4> drawn = v.At(x, top);
          const std::array<int, 4> shown = Shown(f, x, top);
          const std::string at = what + " frame " + std::to_string(k) + " at " + std::to_string(x) +
                                 "," + std::to_string(top);
          if (!indexed) {
            ASSERT_EQ(shown, drawn) << at;
          } else if (drawn[3] < 128) {
            ASSERT_EQ(IndexAt(f, x, top), 0) << at << ": the background leaves index 0";
          } else {
            ASSERT_NE(IndexAt(f, x, top), 0) << at << ": a visible pixel at index 0";
            // The indexed files' colours are all in the sprite's palette; the others come to
            // their nearest colours.
            if (k < 2) {
              ASSERT_EQ(shown, drawn) << at;
            }
          }
        }
      }
    }
    // Every 8-bit frame is on one palette: the second file's colours found in the first's.
    EXPECT_EQ(sprite[1].palette, sprite[0].palette) << what;
    if (c.indexedFrames == 4) {
      EXPECT_THAT(r.err, HasSubstr("colours approximated")) << what;
    } else {
      EXPECT_THAT(r.err, IsEmpty()) << what;
    }
  }
}

TEST(CliPng, NamesThatAreNotUtf8ConvertInBothFormats) {
  TempDir dir;
  const FrameSequence sprite = MakeSprite(4, 2, 1);
  WriteSprite(dir / "s.spr", sprite);
  fs::rename(dir / "s.spr", dir.path() / fs::path("\xff.spr"));
  for (const char* suffix : {"_000.png", "_000.bmp"}) {
    const fs::path first = dir.path() / fs::path(std::string("\xfe") + suffix);
    CliResult r = RunCli({"convert", Arg(dir.path() / fs::path("\xff.spr")), Arg(first)});
    ASSERT_EQ(r.exitCode, 0) << suffix << ": " << r.err;
    const fs::path back = dir.path() / fs::path(std::string("\xfd") + suffix + ".spr");
    r = RunCli({"convert", Arg(first), Arg(back)});
    ASSERT_EQ(r.exitCode, 0) << suffix << ": " << r.err;
    ExpectSameFrames(sprite, ReadSprite(back), suffix);
  }
}

TEST(CliPng, RecursiveBatchesWriteAndFindRunsOfBothFormats) {
  TempDir dir;
  const FrameSequence a = MakeSprite(1, 2, 1);
  const FrameSequence b = MakeSprite(2, 1, 0);
  WriteSprite(dir / "in" / "a.spr", a);
  WriteSprite(dir / "in" / "sub" / "b.spr", b);
  CliResult r =
      RunCli({"convert", "-r", Arg(dir / "in"), "--to", "png", "--out", Arg(dir / "runs"), "-q"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(FilesUnder(dir / "runs"),
            (std::set<std::string>{"a_000.png", "a_001.png", "a_002.png", "sub/b_000.png"}));

  // A BMP run beside them, and a sprite in both formats in one folder: one of them is refused
  // rather than both written into one sprite.
  const FrameSequence c = MakeSprite(3, 2, 0);
  Status why;
  ASSERT_TRUE(SaveImageRun(c, dir / "runs" / "sub" / "c_000.bmp", &why)) << Describe(why);
  ASSERT_TRUE(SaveImageRun(b, dir / "runs" / "d_000.bmp", &why)) << Describe(why);
  ASSERT_TRUE(SaveImageRun(b, dir / "runs" / "d_000.png", &why)) << Describe(why);
  r = RunCli({"convert", "-r", Arg(dir / "runs"), "--to", "spr", "--out", Arg(dir / "back")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.out, HasSubstr("converted 4, skipped 0 (exists), failed 1"));
  const std::vector<std::string> problems = Lines(r.err);
  ASSERT_EQ(problems.size(), 1u) << r.err;
  EXPECT_THAT(problems[0], HasSubstr("same output as"));
  EXPECT_EQ(FilesUnder(dir / "back"),
            (std::set<std::string>{"a.spr", "d.spr", "sub/b.spr", "sub/c.spr"}));
  ExpectSameFrames(a, ReadSprite(dir / "back" / "a.spr"), "a from PNG");
  ExpectSameFrames(b, ReadSprite(dir / "back" / "sub" / "b.spr"), "b from PNG");
  ExpectSameFrames(c, ReadSprite(dir / "back" / "sub" / "c.spr"), "c from BMP");

  // A rerun skips what is there, in either format.
  r = RunCli({"convert", "-r", Arg(dir / "in"), "--to", "png", "--out", Arg(dir / "runs")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("converted 0, skipped 2 (exists), failed 0"));
}

TEST(CliPng, RenderedActionsBecomeAPngRunReplacedWhole) {
  // One 4 x 2 8-bit image drawn in each of three frames of action 0.
  TempDir dir;
  FrameSequence sprite;
  sprite.push_back(PatternFrame(4, 2, 8, 1));
  sprite[0].palette = DistinctPalette(4);
  WriteSprite(dir / "mob.spr", sprite);
  ActFile act;
  act.actions.resize(1);
  for (int k = 0; k < 3; ++k) {
    ActFrame frame;
    ActLayer layer;
    layer.image = 0;
    frame.layers.push_back(layer);
    act.actions[0].frames.push_back(frame);
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodeAct(act, bytes).ok());
  WriteBytes(dir / "mob.act", bytes);

  // What is left of a run without its first file is not in the way; a longer complete run is,
  // until --force replaces it whole.
  fs::create_directories(dir / "out");
  WriteBytes(dir / "out" / "walk_001.png", std::vector<std::uint8_t>{'o', 'l', 'd'});
  const fs::path first = dir / "out" / "walk_000.png";
  CliResult r = RunCli({"render", Arg(dir / "mob.spr"), "--out", Arg(first)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("(3 frames)"));
  EXPECT_EQ(FilesUnder(dir / "out"),
            (std::set<std::string>{"walk_000.png", "walk_001.png", "walk_002.png"}));
  for (const PillowView& v : PillowReads(RunNames(first, 3))) {
    ASSERT_EQ(v.mode, "RGBA");
    ASSERT_EQ(v.width, 4);
    ASSERT_EQ(v.height, 2);
    for (int top = 0; top < 2; ++top) {
      for (int x = 0; x < 4; ++x) {
        const std::array<int, 4> shown = Shown(sprite[0], x, top);
        // The background is transparent, whatever colour it is given.
        if (shown[3] == 0) {
          ASSERT_EQ(v.At(x, top)[3], 0) << x << "," << top;
        } else {
          ASSERT_EQ(v.At(x, top), shown) << x << "," << top;
        }
      }
    }
  }

  for (int k = 3; k < 6; ++k)
    WriteBytes(SequenceFileName(first, k, u".png"), std::vector<std::uint8_t>{'o', 'l', 'd'});
  r = RunCli({"render", Arg(dir / "mob.spr"), "--out", Arg(first)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("walk_000.png exists (--force overwrites)"));
  r = RunCli({"render", Arg(dir / "mob.spr"), "--out", Arg(first), "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The old run's tail would be read back as frames of the new one.
  EXPECT_EQ(FilesUnder(dir / "out"),
            (std::set<std::string>{"walk_000.png", "walk_001.png", "walk_002.png"}));
}

}  // namespace
}  // namespace tessel::test
