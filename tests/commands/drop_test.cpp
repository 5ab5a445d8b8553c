// Files dropped on the window: the first path's ending decides what happens.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands_fixture.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using Drop = CommandsTest;

// Takes fs::path values, so results of Write() and plain `dir / name` paths can be mixed, and
// turns them into the UTF-16 strings OnDropFiles takes, in the same order.
std::vector<std::u16string> Paths(std::initializer_list<fs::path> paths) {
  std::vector<std::u16string> out;
  for (const fs::path& path : paths)
    out.push_back(path.u16string());
  return out;
}

TEST_F(Drop, SprFileLoadsLikeTheMenuCommand) {
  // Starting on frame 3 of 4 makes the reset visible: the dropped file has two frames, so index 3
  // could not stay current.
  LoadSprFrames(4, "old.spr", 3);
  commands.OnDropFiles(Paths({Write("Hero.SPR", SprFile(2, 0, palette))}));
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoaded), Call::Count(2, 0)}));
  EXPECT_EQ(commands.m_baseName, u"Hero");
  EXPECT_EQ(commands.m_current, 0);
  // The dropped path is used directly, so no file dialog may be requested.
  EXPECT_TRUE(window.requests.empty());

  window.Forget();
  // A valid SPR with no images still replaces the frames, but the base name stays that of the last
  // file that had some.
  commands.OnDropFiles(Paths({Write("none.spr", SprFile(0, 0, palette))}));
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kNoImages), Call::Count(0, 0)}));
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(commands.m_baseName, u"Hero");
}

TEST_F(Drop, FailedSprOrRunKeepsTheFramesShown) {
  LoadSprFrames(4, "hero.spr", 2);
  const FrameSequence before = frames;
  // Two ways to fail: a file that exists but starts with the signature "SQ", and the first name of
  // a run that is not on disk.
  for (const fs::path& file :
       {Write("bad.spr", SprFile(1, 0, palette, "SQ")), dir / "gone_000.bmp"}) {
    window.Forget();
    commands.OnDropFiles(Paths({file}));
    // The old count and position are sent again after the failure text, so the window keeps
    // showing frame 2 of the 4 that remain.
    EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoadColours), Call::Count(4, 2)}))
        << file;
    EXPECT_EQ(frames, before) << file;
    EXPECT_EQ(commands.m_baseName, u"hero");
  }
}

// The two files spell their ending differently, yet both belong to one run. The base name is the
// part before "_000" with its case kept.
TEST_F(Drop, FirstFileOfARunLoadsTheRunWhateverTheAsciiCase) {
  Write("Walk_000.BMP", Bmp8File(2, 2, 1, palette));
  Write("Walk_001.bmp", Bmp8File(2, 2, 2, palette));
  commands.OnDropFiles(Paths({dir / "Walk_000.BMP"}));
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoaded), Call::Count(2, 0)}));
  EXPECT_EQ(commands.m_baseName, u"Walk");
  EXPECT_EQ(Fills(), (std::vector{1, 2}));
}

TEST_F(Drop, OnlyTheFirstOfSeveralFilesCounts) {
  const fs::path spr = Write("one.spr", SprFile(3, 0, palette));
  const fs::path pal = Write("two.pal", RawPaletteFile(DistinctPalette(9)));
  const fs::path other = Write("three.spr", SprFile(5, 0, palette));
  commands.OnDropFiles(Paths({spr, pal, other}));
  // The count of 3 rules out three.spr, which has 5 frames; the palette check below rules out
  // two.pal.
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoaded), Call::Count(3, 0)}));
  EXPECT_EQ(commands.m_baseName, u"one");
  EXPECT_EQ(frames[0].palette, palette);
}

TEST_F(Drop, OtherBmpFilesAskForTheFirstOfTheRunAndChangeNothing) {
  LoadSprFrames(3, "hero.spr", 1);
  const FrameSequence before = frames;
  commands.OnDropFiles(Paths({Write("walk_003.bmp", Bmp8File(2, 2, 9, palette))}));
  // The ending _003 is refused with a status line alone. Unlike a failed load, no frame count is
  // sent again.
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kLoadFirst)});
  EXPECT_EQ(frames, before);
  EXPECT_EQ(commands.m_current, 1);
  EXPECT_EQ(commands.m_baseName, u"hero");
}

TEST_F(Drop, PaletteIsImposedOnceABaseNameExists) {
  const Palette other = DistinctPalette(9);
  const fs::path pal = Write("colours.PAL", RawPaletteFile(other));

  // Frames appended under no name: the palette is ignored, silently.
  AppendFrames(2);
  const FrameSequence before = frames;
  commands.OnDropFiles(Paths({pal}));
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(frames, before);

  // With a name it is imposed, never approximated, whatever the flag says.
  window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
  // The two appended frames are unsaved, so this load asks about them and takes the kDiscard
  // queued above. Without that answer the window substitute fails the test and cancels.
  LoadSprFrames(3, "hero.spr", 2);
  ASSERT_EQ(commands.m_approximate, 1);
  commands.OnDropFiles(Paths({pal}));
  EXPECT_EQ(window.calls,
            (std::vector{Call::Status(u"読込完了 (色が変わったフレーム:3)"), Call::Show(2)}));
  // The pixels keep their indices 1, 2 and 3; only the colours behind them change, which is why
  // all three frames are reported as changed.
  EXPECT_EQ(Fills(), (std::vector{1, 2, 3}));
  for (const SpriteFrame& frame : frames)
    EXPECT_EQ(frame.palette, other);

  // Once every frame is gone the name stays, so the palette is tried and fails.
  for (int i = 0; i < 3; ++i)
    commands.OnDeleteFrame();
  // Drops the calls made by the three deletions, so that only the palette's failure is compared.
  window.Forget();
  commands.OnDropFiles(Paths({pal}));
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kLoadFormat)});
}

TEST_F(Drop, OtherEndingsAreIgnored) {
  LoadSprFrames(2, "hero.spr", 1);
  const FrameSequence before = frames;
  // Only the last ending counts, so walk.spr.txt is a text file, and the name "spr" without a dot
  // has no ending at all.
  const std::u16string ignored[] = {
      Write("notes.txt", {'h', 'i'}).u16string(),
      Write("walk.spr.txt", SprFile(1, 0, palette)).u16string(),
      Write("walk.ｓｐｒ", SprFile(1, 0, palette)).u16string(),  // only ASCII letters fold
      (dir / "spr").u16string(),
  };
  for (const std::u16string& path : ignored) {
    commands.OnDropFiles({path});
    EXPECT_TRUE(window.calls.empty()) << Utf8(path);
  }
  // An empty list must be accepted too, although there is no first path to look at.
  commands.OnDropFiles({});
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(frames, before);
  EXPECT_EQ(commands.m_baseName, u"hero");
}

}  // namespace
}  // namespace tessel::test
