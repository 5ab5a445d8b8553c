// render SPRITE --out OUT and render -r: which files an action becomes, overwriting, failures
// that leave nothing behind, batches; info reporting the action file beside a sprite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "formats/act.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Two 8-bit images (4 x 2 and 1 x 1) and one 32-bit image (2 x 2).
FrameSequence SmallSprite() {
  FrameSequence frames;
  frames.push_back(PatternFrame(4, 2, 8, 1));
  frames.push_back(PatternFrame(1, 1, 8, 2));
  // The frame itself is 24-bit and `true` gives it alpha. Action files count it apart from the
  // 8-bit images, so this third frame is 32-bit image 0, not image 2.
  frames.push_back(PatternFrame(2, 2, 24, 3, true));
  for (SpriteFrame& f : frames)
    f.palette = DistinctPalette(4);
  return frames;
}

// `image` counts within its own kind: type 0 picks among the 8-bit images, type 1 among the 32-bit
// ones. Layer(0, 0, 0) is thus the 4 x 2 image and Layer(0, 0, 0, 1) the 2 x 2 one.
ActLayer Layer(std::int32_t x, std::int32_t y, std::int32_t image, std::int32_t type = 0) {
  ActLayer layer;
  layer.x = x;
  layer.y = y;
  layer.image = image;
  layer.imageType = type;
  return layer;
}

// Action 0: two frames of the 4 x 2 image; action 1: none; action 2: one frame of the 32-bit
// image over the 1 x 1 one.
ActFile SmallAct() {
  ActFile act;
  // Action 1 stays empty on purpose: the tests expect it to get no file in a folder render, an
  // error when asked for by number, and a 0 in the frame counts.
  act.actions.resize(3);
  for (int k = 0; k < 2; ++k) {
    ActFrame frame;
    frame.layers.push_back(Layer(0, 0, 0));
    act.actions[0].frames.push_back(frame);
  }
  ActFrame frame;
  // Layers are listed from the bottom up, so the 2 x 2 image covers the 1 x 1 one and sets the 2 x
  // 2 canvas that the size checks expect.
  frame.layers = {Layer(0, 0, 1), Layer(0, 0, 0, 1)};
  act.actions[2].frames.push_back(frame);
  for (ActAction& a : act.actions)
    a.interval = 4;
  return act;
}

// A failed ASSERT here returns from this helper alone; the calling test runs on without the action
// file.
void WriteAct(const fs::path& path, const ActFile& act) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodeAct(act, bytes).ok());
  fs::create_directories(path.parent_path());
  WriteBytes(path, bytes);
}

void WritePair(const fs::path& spr, const ActFile& act = SmallAct()) {
  WriteSprite(spr, SmallSprite());
  // replace_extension changes the path in place, hence the copy: mob.spr gives mob.act in the same
  // folder.
  fs::path actPath = spr;
  WriteAct(actPath.replace_extension(".act"), act);
}

// The logical screen size from a GIF file's header.
std::pair<int, int> GifSize(const fs::path& gif) {
  const std::vector<std::uint8_t> b = ReadBytes(gif);
  // The length is tested before any byte is read. A short or foreign file yields {-1, -1}, which
  // matches no expected size, so the caller's comparison fails instead of reading past the end.
  if (b.size() < 10 || std::string(b.begin(), b.begin() + 6) != "GIF89a") return {-1, -1};
  // Width and height are 16-bit, low byte first: bytes 44 and 1 give 44 | 1 << 8 = 300.
  return {b[6] | b[7] << 8, b[8] | b[9] << 8};
}

// Paths come back relative to `folder`, and folders themselves are not listed. The folder must
// exist, since the iterator throws otherwise; tests create it before a run that may write nothing.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(Arg(fs::relative(entry.path(), folder)));
  }
  // Directory iteration has no fixed order, so the names are sorted to compare equal to the lists
  // in the tests, which must be in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CliRender, OneActionToAGifOrEveryActionIntoAFolder) {
  TempDir dir;
  WritePair(dir / "mob.spr");
  struct Case {
    std::vector<std::string> args;   // after SPRITE
    std::vector<std::string> files;  // written under out/
    std::pair<int, int> size;        // of the first
  };
  const Case cases[] = {
      {{"--out", "out/walk.gif"}, {"walk.gif"}, {4, 2}},
      {{"--scale", "3", "--out", "out/walk.gif"}, {"walk.gif"}, {12, 6}},
      // The 32-bit image (2 x 2) centred over the 1 x 1 one.
      {{"--action", "2", "--out", "out/hit.gif"}, {"hit.gif"}, {2, 2}},
      // A folder: every action that has frames; action 1 has none.
      {{"--out", "out/"}, {"mob_a00.gif", "mob_a02.gif"}, {4, 2}},
      {{"--all", "--out", "out/"}, {"mob_a00.gif", "mob_a02.gif"}, {4, 2}},
      {{"--action", "2", "--out", "out/"}, {"mob_a02.gif"}, {2, 2}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder: several write the same names, which would be refused
    // as existing, and the listing has to match exactly.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    std::vector<std::string> args = {"render", Arg(dir / "mob.spr")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (std::string& a : args) {
      // Arguments that begin with "out/" are moved under the temporary folder; options and numbers
      // pass unchanged. The trailing slash of a bare "out/" survives the join.
      if (a.rfind("out/", 0) == 0) a = Arg(dir / a);
    }
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << args.back() << ": " << r.err;
    EXPECT_THAT(r.out, HasSubstr("rendered")) << args.back();
    EXPECT_EQ(FilesIn(dir / "out"), c.files) << args.back();
    EXPECT_EQ(GifSize(dir / "out" / c.files[0]), c.size) << args.back();
  }
}

TEST(CliRender, NamedActionFileAndUpperCaseNames) {
  TempDir dir;
  WriteSprite(dir / "MOB.SPR", SmallSprite());
  WriteAct(dir / "MOB.ACT", SmallAct());
  WriteAct(dir / "other.act", SmallAct());
  CliResult r = RunCli({"render", Arg(dir / "MOB.SPR"), "--out", Arg(dir / "a.gif")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // With the neighbour gone, the second render can succeed only through --act, as other.act does
  // not share the sprite's name.
  fs::remove(dir / "MOB.ACT");
  r = RunCli({"render", Arg(dir / "MOB.SPR"), "--act", Arg(dir / "other.act"), "--out",
              Arg(dir / "b.gif")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(GifSize(dir / "b.gif"), (std::pair{4, 2}));
}

TEST(CliRender, RefusesToOverwriteUnlessForced) {
  TempDir dir;
  WritePair(dir / "mob.spr");
  fs::create_directories(dir / "out");
  // The file in the way is the second of the two outputs. mob_a00.gif is free, so a check made
  // just before each write would already have left that one behind.
  WriteBytes(dir / "out" / "mob_a02.gif", std::vector<std::uint8_t>{'o', 'l', 'd'});
  CliResult r = RunCli({"render", Arg(dir / "mob.spr"), "--out", Arg(dir / "out")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("mob_a02.gif exists (--force overwrites)"));
  // Nothing of the render is written when one output is in the way.
  EXPECT_EQ(FilesIn(dir / "out"), std::vector<std::string>{"mob_a02.gif"});
  r = RunCli({"render", Arg(dir / "mob.spr"), "--out", Arg(dir / "out"), "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The three old bytes would read as {-1, -1}, so 2 x 2 shows that the file was really replaced.
  EXPECT_EQ(GifSize(dir / "out" / "mob_a02.gif"), (std::pair{2, 2}));
}

TEST(CliRender, FailuresNameTheReasonAndLeaveNothing) {
  TempDir dir;
  WritePair(dir / "mob.spr");
  // Action 2 lies so far away from action 0's place that its canvas cannot be drawn; action 0
  // was written first and must be taken back.
  ActFile far = SmallAct();
  // The two layers lie 60000 pixels apart and one canvas has to hold both.
  far.actions[2].frames[0].layers = {Layer(-30000, 0, 0), Layer(30000, 0, 0)};
  WritePair(dir / "far.spr", far);
  WriteSprite(dir / "alone.spr", SmallSprite());
  WriteSprite(dir / "broken.spr", SmallSprite());
  std::vector<std::uint8_t> cut;
  ASSERT_TRUE(EncodeAct(SmallAct(), cut).ok());
  // Only the tail is lost, so the reader gets some way in before it runs out of data. The encoded
  // file must be longer than 30 bytes, or the unsigned subtraction wraps.
  cut.resize(cut.size() - 30);
  WriteBytes(dir / "broken.act", cut);
  fs::create_directories(dir / "out");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Exit code 1 goes with problems found in the sprite or its action file, such as an action that
  // is not there; 2 goes with a command line that is wrong in itself.
  const Case cases[] = {
      {{"render", Arg(dir / "alone.spr"), "--out", Arg(dir / "out")},
       1,
       "alone.spr: no action file beside it (alone.act)"},
      {{"render", Arg(dir / "broken.spr"), "--out", Arg(dir / "out")},
       1,
       "broken.spr: broken.act: truncated action file"},
      {{"render", Arg(dir / "far.spr"), "--out", Arg(dir / "out")},
       1,
       "far.spr: far_a02.gif: drawing too large (action 2)"},
      {{"render", Arg(dir / "mob.spr"), "--action", "7", "--out", Arg(dir / "out")},
       1,
       "no action 7 (the action file has 3)"},
      {{"render", Arg(dir / "mob.spr"), "--action", "1", "--out", Arg(dir / "out/x.gif")},
       1,
       "action 1 has no frames"},
      {{"render", Arg(dir / "mob.spr"), "--out", Arg(dir / "out/x.bmp")},
       2,
       "OUT must be a .gif file"},
      {{"render", Arg(dir / "mob.spr"), "--all", "--out", Arg(dir / "out/x.gif")},
       2,
       "--all writes one file per action"},
      {{"render", Arg(dir / "mob.spr")}, 2, "--out is required"},
      {{"render", Arg(dir / "mob.act"), "--out", Arg(dir / "out")}, 2, "must be an .spr file"},
      {{"render", Arg(dir / "mob.spr"), "--scale", "0", "--out", Arg(dir / "out")}, 2, "scale"},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // The cases share one output folder, so it is checked after each of them: a leftover
    // far_a00.gif would show up here.
    EXPECT_THAT(FilesIn(dir / "out"), IsEmpty()) << c.message;
  }
}

TEST(CliRender, RecursiveMirrorsTheTreeAndRerunsSkip) {
  TempDir dir;
  WritePair(dir / "in" / "mob.spr");
  WritePair(dir / "in" / "npc" / "guard.spr");
  WritePair(dir / "in" / "npc" / "deep" / "cat.spr");
  WriteSprite(dir / "in" / "npc" / "alone.spr", SmallSprite());
  // One sprite fails, yet the other three are still rendered and counted. --action 0 limits each
  // of them to a single file, which the next two runs build on.
  CliResult r = RunCli(
      {"render", "-r", Arg(dir / "in"), "--out", Arg(dir / "gifs"), "-j", "3", "--action", "0"});
  EXPECT_EQ(r.exitCode, 1);  // alone.spr has no action file
  EXPECT_THAT(r.err, HasSubstr("alone.spr: no action file beside it"));
  EXPECT_THAT(r.out, HasSubstr("rendered 3, skipped 0 (exists), failed 1"));
  EXPECT_EQ(FilesIn(dir / "gifs"),
            (std::vector<std::string>{"mob_a00.gif", "npc/deep/cat_a00.gif", "npc/guard_a00.gif"}));
  fs::remove(dir / "in" / "npc" / "alone.spr");
  // Without --action, each sprite would also have an a02 file to write. It is skipped whole
  // because its a00 file exists, so the count is 3 sprites, not files. Unlike a single render, a
  // batch does not treat existing output as an error.
  r = RunCli({"render", "-r", Arg(dir / "in"), "--out", Arg(dir / "gifs")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("rendered 0, skipped 3 (exists), failed 0"));
  r = RunCli({"render", "-r", Arg(dir / "in"), "--out", Arg(dir / "gifs"), "--force", "-q"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, IsEmpty());
  // Three sprites with two non-empty actions each: 3 x 2 = 6.
  EXPECT_EQ(FilesIn(dir / "gifs").size(), 6u);  // every action with frames now
}

TEST(CliInfo, ReportsTheActionFileBeside) {
  TempDir dir;
  WritePair(dir / "mob.spr");
  // Two 8-bit images and one 32-bit one; this file uses 8-bit image 5.
  ActFile missing = SmallAct();
  // The sprite has 8-bit images 0 and 1, so 5 is out of range, while its 32-bit image 0 is still
  // there. This separates the two "present" answers.
  missing.actions[0].frames[1].layers[0].image = 5;
  missing.version = kActVersion24;
  WritePair(dir / "gone.spr", missing);
  WriteSprite(dir / "alone.spr", SmallSprite());
  WriteSprite(dir / "bad.spr", SmallSprite());
  WriteBytes(dir / "bad.act", std::vector<std::uint8_t>{'A', 'C', 5, 2});

  CliResult r = RunCli({"info", Arg(dir / "mob.spr"), Arg(dir / "gone.spr")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The highest 8-bit image is 1 because action 2 uses it; action 0 uses only image 0. Frame
  // counts keep the empty action's place, so the third number belongs to action 2.
  EXPECT_THAT(r.out, HasSubstr("action file mob.act: version 2.5, 3 actions\n"
                               "    frames per action: 2 0 1\n"
                               "    highest 8-bit image used: 1 (the sprite has 2: present)\n"
                               "    highest 32-bit image used: 0 (the sprite has 1: present)\n"));
  EXPECT_THAT(r.out, HasSubstr("action file gone.act: version 2.4, 3 actions\n"
                               "    frames per action: 2 0 1\n"
                               "    highest 8-bit image used: 5 (the sprite has 2: missing)\n"));

  r = RunCli({"info", "--json", Arg(dir / "mob.spr"), Arg(dir / "gone.spr"), Arg(dir / "alone.spr"),
              Arg(dir / "bad.spr")});
  // The unreadable bad.act makes the exit code 1, but the JSON still covers all four sprites, in
  // the order of the arguments.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("bad.act: truncated action file"));
  // Exceptions are turned off for parsing, so bad output gives a discarded value and the assertion
  // below can print it.
  const nlohmann::json json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  const nlohmann::json& mob = json.at(0).at("actionFile");
  EXPECT_EQ(mob.at("version").get<std::string>(), "2.5");
  EXPECT_EQ(mob.at("actions").get<double>(), 3);
  ASSERT_EQ(mob.at("framesPerAction").size(), 3u);
  EXPECT_EQ(mob.at("framesPerAction").at(2).get<double>(), 1);
  EXPECT_EQ(mob.at("highestIndexedImage").get<double>(), 1);
  EXPECT_EQ(mob.at("highestRgbaImage").get<double>(), 0);
  EXPECT_EQ(mob.at("indexedImagesPresent").get<bool>(), true);
  const nlohmann::json& gone = json.at(1).at("actionFile");
  EXPECT_EQ(gone.at("highestIndexedImage").get<double>(), 5);
  EXPECT_EQ(gone.at("indexedImagesPresent").get<bool>(), false);
  EXPECT_EQ(gone.at("rgbaImagesPresent").get<bool>(), true);
  // A sprite without an action file has the key with a null value; an unreadable action file gives
  // an object holding the error instead.
  EXPECT_TRUE(json.at(2).contains("actionFile"));
  EXPECT_TRUE(json.at(2).at("actionFile").is_null());
  EXPECT_EQ(json.at(3).at("actionFile").at("error").get<std::string>(), "truncated action file");
  // The sprite beside the broken action file is still described in full: its two 8-bit images are
  // counted.
  EXPECT_EQ(json.at(3).at("indexedImages").get<double>(), 2);
}

}  // namespace
}  // namespace tessel::test
