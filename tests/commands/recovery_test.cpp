// Recovery copies written when the program is ended with unsaved changes, and restoring them.
#include <filesystem>

#include <gtest/gtest.h>

#include "commands/recovery.h"
#include "commands_fixture.h"
#include "formats/spr.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using Recovery = CommandsTest;

// The copy is named after the base name plus ".spr.recovery", so a run's "_000.bmp" goes and an
// upper-case extension comes back in lower case, while the case of the name itself is kept. A
// document without a location gives an empty path.
TEST(RecoveryPath, BesideTheDocumentsFileUnderItsName) {
  struct Case {
    std::u16string_view location;
    fs::path expected;
  } cases[] = {
      {u"/work/hero.spr", "/work/hero.spr.recovery"},
      {u"/work/Hero.SPR", "/work/Hero.spr.recovery"},
      {u"/work/walk_000.bmp", "/work/walk.spr.recovery"},
      {u"/work/Walk_000.BMP", "/work/Walk.spr.recovery"},
      {u"/work/剣士.spr", fs::path(u8"/work/剣士.spr.recovery")},
      {u"", ""},  // never on disk
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecoveryPathBeside(c.location), c.expected) << Utf8(c.location);
}

// Follows three copies through writing, listing and forgetting; the later counts depend on the
// order of the earlier writes.
TEST_F(Recovery, CopiesGoBesideTheFileOrIntoTheDataFolderAndAreListed) {
  const fs::path data = dir / "data";
  LoadSprFrames(3, "hero.spr");
  commands.OnDeleteFrame();
  RecoveryCopy beside;
  ASSERT_TRUE(WriteRecoveryCopy(commands.m_document, data, &beside).ok());
  EXPECT_EQ(beside.copy, dir / "hero.spr.recovery");
  EXPECT_EQ(beside.location, (dir / "hero.spr").u16string());
  FrameSequence back;
  // LoadSpr returns the number of frames: three loaded less the one deleted. The copy is thus an
  // ordinary SPR file despite its extension.
  ASSERT_EQ(LoadSpr(back, beside.copy), 2);
  EXPECT_EQ(back, frames);

  // A document never saved, and one whose folder has gone.
  Document unnamed;
  unnamed.frames = frames;
  RecoveryCopy first, second;
  ASSERT_TRUE(WriteRecoveryCopy(unnamed, data, &first).ok());
  // The folder "gone" is not created, so the place beside the file cannot be used and the copy
  // must go to the data folder.
  unnamed.location = (dir / "gone" / "walk_000.bmp").u16string();
  ASSERT_TRUE(WriteRecoveryCopy(unnamed, data, &second).ok());
  EXPECT_EQ(first.copy.parent_path(), data);
  EXPECT_EQ(second.copy.parent_path(), data);
  // Both copies share one folder, so equal names would let the second overwrite the first.
  EXPECT_NE(first.copy, second.copy);

  // Writing again replaces the copy rather than listing it twice.
  ASSERT_TRUE(WriteRecoveryCopy(commands.m_document, data).ok());
  auto listed = ListRecoveryCopies(data);
  ASSERT_EQ(listed.size(), 3u);
  // The list runs from the oldest write to the newest. The copy beside the file was written first,
  // but writing it again moved it to the end.
  EXPECT_EQ(listed[0].copy, first.copy);
  EXPECT_EQ(listed[1].location, unnamed.location);
  EXPECT_EQ(listed[2].copy, beside.copy);

  // Copies deleted by hand drop off the list; forgotten ones go with or without their file.
  fs::remove(first.copy);
  // The last argument decides whether the file is deleted too: false only takes the entry off the
  // list, true removes both.
  ForgetRecoveryCopy(data, second.copy, false);
  EXPECT_TRUE(fs::exists(second.copy));
  listed = ListRecoveryCopies(data);
  // One entry is left: the first lost its file and the second was forgotten.
  ASSERT_EQ(listed.size(), 1u);
  ForgetRecoveryCopy(data, beside.copy, true);
  EXPECT_FALSE(fs::exists(beside.copy));
  EXPECT_TRUE(ListRecoveryCopies(data).empty());

  Document empty;
  // A document without frames is refused, and the refusal must not leave an entry behind.
  EXPECT_EQ(WriteRecoveryCopy(empty, data).error, FormatError::kNoFrames);
  EXPECT_TRUE(ListRecoveryCopies(data).empty());
}

TEST_F(Recovery, RestoringGivesTheFramesUnsavedUnderTheirOldName) {
  LoadSprFrames(3, "hero.spr");
  commands.OnDeleteFrame();
  const FrameSequence work = frames;
  RecoveryCopy copy;
  ASSERT_TRUE(WriteRecoveryCopy(commands.m_document, dir / "data", &copy).ok());

  // A second window and command object play the next run of the program; only the copy's path and
  // the old location are handed over.
  FakeWindow other;
  CMainCommands next(other);
  other.commands = &next;
  ASSERT_TRUE(next.RestoreRecoveryCopy(copy.copy, copy.location));
  EXPECT_EQ(next.m_document.frames, work);
  // Modified although the history is empty: the frames differ from the file at the old location
  // until they are saved.
  EXPECT_TRUE(other.modified);
  EXPECT_EQ(next.m_baseName, u"hero");
  EXPECT_EQ(next.m_document.location, (dir / "hero.spr").u16string());
  EXPECT_FALSE(next.m_document.history.CanUndo());
  EXPECT_EQ(other.calls, (std::vector{Call::Status(u"復元完了:変更はまだ保存されていません"),
                                      Call::Count(2, 0)}));

  other.calls.clear();
  // A copy that cannot be read returns false, says nothing itself and leaves the frames restored
  // before in place.
  EXPECT_FALSE(next.RestoreRecoveryCopy(dir / "missing.spr.recovery", u""));
  EXPECT_TRUE(other.calls.empty());
  EXPECT_EQ(next.m_document.frames, work);
}

}  // namespace
}  // namespace tessel::test
