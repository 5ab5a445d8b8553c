// The frame menu: replace, insert, save and append a BMP file, and delete the current frame.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "commands_fixture.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using FrameCommands = CommandsTest;

// Old frames are 2 pixels wide (filled with their index + 1); new ones from BMP files are 3 wide.
constexpr int kNewWidth = 3;

// Since old and new frames differ in width, this list shows at which index a new frame went in.
std::vector<int> Widths(const FrameSequence& frames) {
  std::vector<int> widths;
  for (const SpriteFrame& frame : frames)
    widths.push_back(frame.infoHeader.biWidth);
  return widths;
}

// The suggested number is that of the current frame, 3. The count stays at 10, so the window gets
// Show and its scroll maximum stays at 9.
TEST_F(FrameCommands, ReplaceKeepsTheCountAndShowsTheNewFrameInPlace) {
  LoadSprFrames(10, "walk.spr", 3);
  window.Answer(Write("new.bmp", Bmp8File(kNewWidth, 2, 77, palette)));
  commands.OnReplaceFrame();
  EXPECT_EQ(window.requests, std::vector{OpenImage(u"walk_003.bmp")});
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kReplaced), Call::Show(3)}));
  EXPECT_EQ(Widths(frames), (std::vector{2, 2, 2, kNewWidth, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(FillOf(frames[3]), 77);
  EXPECT_EQ(FillOf(frames[4]), 5) << "the old frame 4 follows";
  EXPECT_EQ(commands.m_current, 3);
  EXPECT_EQ(window.scrollMax, 9);
}

// The new frame goes in before the current one and takes its index, so index 3 stays current but
// now names the new frame. Old frame 3, filled with 4, moves to index 4.
TEST_F(FrameCommands, InsertGrowsTheListAndShowsTheNewFrameAtTheCurrentIndex) {
  LoadSprFrames(10, "walk.spr", 3);
  window.Answer(Write("new.bmp", Bmp8File(kNewWidth, 2, 77, palette)));
  commands.OnInsertFrame();
  EXPECT_EQ(window.requests, std::vector{OpenImage(u"walk_003.bmp")});
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kInserted), Call::Count(11, 3)}));
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames[3].infoHeader.biWidth, kNewWidth);
  EXPECT_EQ(FillOf(frames[4]), 4) << "the old frame 3 moved to 4";
  EXPECT_EQ(commands.m_current, 3);
}

// The suggested number is the old count, 10, which is also the index the new frame gets. The
// window receives the new count with the old index, so frame 3 stays current while the scroll
// maximum grows to 10.
TEST_F(FrameCommands, AppendKeepsTheCurrentFrameAndSuggestsTheNextNumber) {
  LoadSprFrames(10, "walk.spr", 3);
  window.Answer(Write("new.bmp", Bmp8File(kNewWidth, 2, 77, palette)));
  commands.OnAppendFrame();
  EXPECT_EQ(window.requests, std::vector{OpenImage(u"walk_010.bmp")});
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kAppended), Call::Count(11, 3)}));
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames[10].infoHeader.biWidth, kNewWidth);
  EXPECT_EQ(commands.m_current, 3);
  EXPECT_EQ(window.scrollMax, 10);
}

// The command passes the stale index on, as Count(1, 7). It is SetFrameCount that brings it into
// range, which makes frame 0 current and sets m_current to match.
TEST_F(FrameCommands, AppendToAnEmptyListSuggestsZeroAndShowsFrameZero) {
  // A file without images empties the list and leaves m_current where it was, past the end.
  LoadSprFrames(10, "walk.spr", 7);
  window.Answer(Write("empty.spr", SprFile(0, 0, palette)));
  commands.OnLoadSpr();
  ASSERT_TRUE(frames.empty());
  ASSERT_EQ(commands.m_current, 7);
  window.Forget();

  window.Answer(Write("new.bmp", Bmp8File(kNewWidth, 2, 77, palette)));
  commands.OnAppendFrame();
  EXPECT_EQ(window.requests, std::vector{OpenImage(u"walk_000.bmp")});
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kAppended), Call::Count(1, 7)}));
  EXPECT_EQ(commands.m_current, 0);
  EXPECT_EQ(window.scrollPos, 0);
  EXPECT_TRUE(commands.ItemState(UpdateRule::kNeedFrame).enabled);
}

// Runs replace, insert and append against a missing file and a truncated one. A failure sends one
// status line and no Show or Count, and the list must equal the copy taken before.
TEST_F(FrameCommands, FailedReadsLeaveTheFramesAndTheWindowAlone) {
  LoadSprFrames(4, "walk.spr", 2);
  const FrameSequence before = frames;
  struct Case {
    void (CMainCommands::*command)();
    std::u16string_view message;
  } commandsUnderTest[] = {
      {&CMainCommands::OnReplaceFrame, said::kReplaceFailed},
      {&CMainCommands::OnInsertFrame, said::kInsertFailed},
      {&CMainCommands::OnAppendFrame, said::kAppendFailed},
  };
  const fs::path files[] = {dir / "missing.bmp", Write("broken.bmp", {'B', 'M', 0, 0})};
  for (const Case& c : commandsUnderTest) {
    for (const fs::path& file : files) {
      window.Forget();
      window.Answer(file);
      (commands.*c.command)();
      EXPECT_EQ(window.calls, std::vector{Call::Status(c.message)}) << Utf8(c.message) << file;
      EXPECT_EQ(frames, before) << file;
      EXPECT_EQ(commands.m_current, 2);
    }
  }
  // Without approximation, a file of another colour depth cannot stand in for, or before, an
  // 8-bit frame, and the text says why.
  commands.m_approximate = 0;
  const fs::path deep = Write("deep.bmp", Bmp24File(2, 2));
  // Only the replace and insert rows are used here. The expected line is the command's own failure
  // text with the reason added directly after it.
  for (const Case& c : {commandsUnderTest[0], commandsUnderTest[1]}) {
    window.Forget();
    window.Answer(deep);
    (commands.*c.command)();
    const std::u16string why =
        std::u16string(c.message) + std::u16string(said::kTrueColourRefused24);
    EXPECT_EQ(window.calls, std::vector{Call::Status(why)}) << Utf8(c.message);
    EXPECT_EQ(frames, before);
  }
}

TEST_F(FrameCommands, SaveFrameWritesTheCurrentFrameOnly) {
  AppendFrames(13);
  window.SetFrameCount(13, 12);
  window.Forget();
  window.Answer(dir / "twelve.bmp");
  commands.OnSaveFrame();
  EXPECT_EQ(window.requests, std::vector{SaveImage(u"new_012.bmp")});
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaved)});
  const auto bytes = ReadBytes(dir / "twelve.bmp");
  // Pixels start at 1078: 14 bytes of file header, 40 of info header and 256 x 4 of colour table.
  // A row of 2 pixels is padded to 4 bytes, so two rows add 8.
  ASSERT_EQ(bytes.size(), 1078u + 4 * 2);
  EXPECT_EQ(bytes[1078], 13) << "frame 12 is filled with 13";
  // Saving one frame does not set the base name, though saving a run or an SPR file does.
  EXPECT_EQ(commands.m_baseName, u"");

  window.Forget();
  commands.m_baseName = u"walk";
  // This comes after Forget, so its own Count(13, 5) stands before the failure status in the calls
  // checked below.
  window.SetFrameCount(13, 5);
  window.Answer(dir / "no-such-folder" / "x.bmp");
  commands.OnSaveFrame();
  EXPECT_EQ(window.requests[0].initialName, u"walk_005.bmp");
  EXPECT_EQ(window.calls, (std::vector{Call::Count(13, 5), Call::Status(said::kSaveFailed)}));
}

// The command sends the old index with the new count and leaves the limiting to the window.
// Deleting frame 1 of 5 keeps index 1, now the frame filled with 3; deleting the last of 4 sends
// Count(3, 3), and the window settles on 2.
TEST_F(FrameCommands, DeleteShowsTheFollowingFrameOrTheNewLastOne) {
  LoadSprFrames(5, "walk.spr", 1);
  commands.OnDeleteFrame();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kDeleted), Call::Count(4, 1)}));
  EXPECT_EQ(Fills(), (std::vector{1, 3, 4, 5}));
  EXPECT_EQ(commands.m_current, 1);

  window.SetFrameCount(4, 3);
  window.Forget();
  commands.OnDeleteFrame();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kDeleted), Call::Count(3, 3)}));
  EXPECT_EQ(commands.m_current, 2) << "the new last frame";
  EXPECT_EQ(Fills(), (std::vector{1, 3, 4}));
  EXPECT_TRUE(window.requests.empty()) << "delete asks nothing";
}

// Index 4 is past the end of the four frames left, so Count(4, 4) must end with both m_current and
// the scroll bar at 3.
TEST_F(FrameCommands, DeletingTheLastOfFiveWhileCurrentMakesFrameThreeCurrent) {
  LoadSprFrames(5, "walk.spr", 4);
  commands.OnDeleteFrame();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kDeleted), Call::Count(4, 4)}));
  EXPECT_EQ(commands.m_current, 3);
  EXPECT_EQ(window.scrollPos, 3);
}

// With no frame left there is no index to fall back to: the scroll bar goes to -1 and the items
// that need a frame are disabled.
TEST_F(FrameCommands, DeletingTheOnlyFrameShowsNone) {
  LoadSprFrames(1, "walk.spr");
  commands.OnDeleteFrame();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kDeleted), Call::Count(0, 0)}));
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(window.scrollPos, -1);
  EXPECT_FALSE(commands.ItemState(UpdateRule::kNeedFrame).enabled);
  EXPECT_EQ(commands.m_baseName, u"walk") << "the base name is never cleared";
}

}  // namespace
}  // namespace tessel::test
