// Undo and redo of every change, the history's memory bound, and the modified flag.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/edit_history.h"
#include "commands_fixture.h"
#include "formats/spr.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using Undo = CommandsTest;

// Entry i takes the colour of entry 255 - i, so 0 and 255 change places. The colours stay the same
// and only their indices move, which makes an approximation to this palette renumber pixels.
Palette Reversed(const Palette& palette) {
  Palette out;
  for (int i = 0; i < 256; ++i)
    out[i] = palette[255 - i];
  return out;
}

// Checks with EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one.
std::vector<std::uint8_t> SprBytes(const FrameSequence& frames) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(EncodeSpr(frames, bytes).ok());
  return bytes;
}

// Four frames that differ in every part an edit could touch: three 8-bit frames with palettes
// of their own, and a 24-bit frame with alpha.
FrameSequence Mixed() {
  // The widths 5, 6 and 7 differ as well, so a frame put back at the wrong index shows up in a
  // comparison. The 24-bit frame is at index 3, which a step below relies on.
  FrameSequence frames;
  for (int i = 0; i < 3; ++i)
    frames.push_back(PatternFrame(5 + i, 4, 8, i));
  frames.push_back(PatternFrame(3, 3, 24, 7, true));
  return frames;
}

// `run` does the whole command, including queuing the file its dialog will be given, so the loop
// can treat each change alike.
struct Step {
  const char* what;
  std::function<void()> run;
  std::u16string_view name;  // as the status line names it after an undo
};

// Takes each change through do, undo, redo and undo again, comparing the whole sequence every
// time. A new kind of edit is covered by adding a row to `steps`.
TEST_F(Undo, EveryChangeIsUndoneAndRedoneExactly) {
  const Palette other = DistinctPalette(40);
  const std::vector<Step> steps = {
      {"delete", [&] { commands.OnDeleteFrame(); }, u"フレームの削除"},
      {"replace, approximating",
       [&] {
         window.Answer(Write("r.bmp", Bmp8File(3, 2, 9, other)));
         commands.OnReplaceFrame();
       },
       u"フレームの置換"},
      {"replace, imposing the file's palette",
       [&] {
         // Holds for this step only, since the loop sets the flag back to 1 before the next one.
         // With approximation off the file's palette is imposed on the other frames, so the undo
         // has more to restore than the replaced frame.
         commands.m_approximate = 0;
         window.Answer(Write("r.bmp", Bmp8File(3, 2, 9, other)));
         commands.OnReplaceFrame();
       },
       u"フレームの置換"},
      {"insert, imposing",
       [&] {
         commands.m_approximate = 0;
         window.Answer(Write("i.bmp", Bmp8File(2, 3, 4, other)));
         commands.OnInsertFrame();
       },
       u"フレームの挿入"},
      {"insert without a colour table",
       [&] {
         // Moves to the 24-bit frame, so the 24-bit file goes in as it is. No answer to the
         // true-colour question is queued here.
         commands.m_current = 3;
         window.Answer(Write("i.bmp", Bmp24File(2, 3)));
         commands.OnInsertFrame();
       },
       u"フレームの挿入"},
      {"append",
       [&] {
         window.Answer(Write("a.bmp", Bmp8File(4, 4, 200, other)));
         commands.OnAppendFrame();
       },
       u"フレームの追加"},
      {"load palette",
       [&] {
         window.Answer(Write("p.pal", RawPaletteFile(other)));
         commands.OnLoadPalette();
       },
       u"パレットの読み込み"},
      {"approximate to palette",
       [&] {
         // The same kind of palette turned round: the pixels have to take new indices, and the
         // undo must bring back the old ones along with the palettes.
         window.Answer(Write("p.pal", RawPaletteFile(Reversed(DistinctPalette(1)))));
         commands.OnApproximateToPalette();
       },
       u"パレットへの近似化"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Every step starts from the same four frames with approximation on and frame 1 shown, so
    // nothing an earlier step changed carries over.
    commands.m_document.TakeFrames(Mixed());
    commands.m_approximate = 1;
    window.SetFrameCount(4, 1);
    // A copy, because `frames` is the live document and changes with the step.
    const FrameSequence before = frames;
    const auto bytesBefore = SprBytes(before);

    step.run();
    // A file still queued would mean the command stopped before its dialog.
    ASSERT_TRUE(window.answers.empty());
    const FrameSequence after = frames;
    // Without this, a step that did nothing would pass the undo checks below.
    ASSERT_NE(after, before) << "the step changed nothing";
    EXPECT_TRUE(window.modified);

    window.Forget();
    ASSERT_TRUE(commands.RunCommand(command_id::kUndo));
    EXPECT_EQ(frames, before);
    // Compares the encoded file as well as the frames, so what would be saved after the undo is
    // covered too.
    EXPECT_EQ(SprBytes(frames), bytesBefore);
    ASSERT_FALSE(window.calls.empty());
    // Only the first call is checked here: what follows the text depends on whether the step
    // changed the number of frames.
    EXPECT_EQ(window.calls[0],
              Call::Status(std::u16string(u"元に戻しました:") + std::u16string(step.name)));
    EXPECT_FALSE(window.modified) << "back at the state it was loaded in";

    window.Forget();
    ASSERT_TRUE(commands.RunCommand(command_id::kRedo));
    EXPECT_EQ(frames, after);
    EXPECT_EQ(window.calls[0],
              Call::Status(std::u16string(u"やり直しました:") + std::u16string(step.name)));
    EXPECT_TRUE(window.modified);
    commands.OnUndo();
    EXPECT_EQ(frames, before);
    // The scroll range ends at the last index: four frames give 3.
    EXPECT_EQ(window.scrollMax, 3) << "the window is told the count after an undo";
  }
}

// The frames start with palettes of their own, so one shared palette put back for all would not
// pass. The 24-bit frame takes the imposed palette too.
TEST_F(Undo, ImposingAPaletteAndUndoingItRestoresEveryFramesColours) {
  commands.m_document.TakeFrames(Mixed());
  window.SetFrameCount(4, 2);
  const FrameSequence before = frames;
  window.Answer(Write("p.pal", RawPaletteFile(DistinctPalette(50))));
  commands.OnLoadPalette();
  for (const SpriteFrame& frame : frames)
    ASSERT_EQ(frame.palette, DistinctPalette(50));
  window.Forget();
  commands.OnUndo();
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].palette, before[i].palette) << "frame " << i;
  // Show and not Count: loading a palette leaves the number of frames alone, so the window only
  // draws frame 2 again.
  EXPECT_EQ(window.calls,
            (std::vector{Call::Status(u"元に戻しました:パレットの読み込み"), Call::Show(2)}));
}

TEST_F(Undo, UndoAfterAFailedCommandUndoesTheStepBeforeIt) {
  LoadSprFrames(4, "walk.spr", 1);
  const FrameSequence original = frames;
  commands.OnDeleteFrame();
  const FrameSequence deleted = frames;
  commands.OnUndo();
  ASSERT_EQ(frames, original);
  // Redone and undone once more, which leaves nothing to undo and one step to redo. The failing
  // commands below must leave exactly that state.
  commands.OnRedo();
  commands.OnUndo();

  // Failing commands of every kind: nothing recorded, and the redo step survives them.
  window.Answer(dir / "missing.bmp");
  commands.OnReplaceFrame();
  // A 24-bit file inserted into an 8-bit sprite with approximation on raises the true-colour
  // question, so this command ends by a cancel and not by an unreadable file.
  window.Answer(Write("deep.bmp", Bmp24File(2, 2)));
  window.trueColourAnswers.push_back({});  // cancelled
  commands.OnInsertFrame();
  window.Answer(Write("short.pal", {1, 2, 3}));
  commands.OnLoadPalette();
  window.Answer(Write("bad.spr", SprFile(1, 0, palette, "SQ")));
  commands.OnLoadSpr();
  EXPECT_EQ(frames, original);
  EXPECT_FALSE(commands.m_document.history.CanUndo());
  // A command that cleared the redo steps before knowing it would succeed fails here.
  ASSERT_TRUE(commands.m_document.history.CanRedo());
  commands.OnRedo();
  EXPECT_EQ(frames, deleted);
  // The failure now comes with a step on the undo side. The undo after it must take back the
  // deletion, not an empty step left by the append.
  window.Answer(dir / "missing.bmp");
  commands.OnAppendFrame();
  commands.OnUndo();
  EXPECT_EQ(frames, original);

  // Nothing left to undo: nothing happens and nothing is said.
  window.Forget();
  commands.OnUndo();
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(frames, original);
}

TEST_F(Undo, LoadingStartsANewHistory) {
  LoadSprFrames(3, "walk.spr", 1);
  commands.OnDeleteFrame();
  // The deletion left the document modified, so the next load asks and needs an answer queued
  // beforehand.
  window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
  LoadSprFrames(2, "other.spr");
  EXPECT_FALSE(commands.m_document.history.CanUndo());
  EXPECT_FALSE(window.modified);
  commands.OnDeleteFrame();
  window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
  // Only number 000 exists, so the run holds a single frame.
  Write("run_000.bmp", Bmp8File(2, 2, 1, palette));
  window.Answer(dir / "run_000.bmp");
  commands.OnLoadBmpSequence();
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_FALSE(commands.m_document.history.CanUndo());
  // Neither direction survives: a step kept from the old document would be applied to frames it
  // was not made for.
  EXPECT_FALSE(commands.m_document.history.CanRedo());
}

TEST_F(Undo, EvictionDropsTheOldestStepsAndKeepsTheNewest) {
  LoadSprFrames(8, "walk.spr");
  const FrameSequence original = frames;
  // Room for three deleted frames and a little, not four.
  const std::size_t perStep = [&] {
    // Measured on a copy, so the document and its history stay as loaded.
    FrameSequence copy = original;
    return DeleteFrameEdit(copy, 0)->HeldBytes();
  }();
  // Three and a half steps: the third deletion still fits, and the fourth pushes out the first.
  commands.m_document.history.SetLimit(perStep * 3 + perStep / 2);
  for (int i = 0; i < 6; ++i)
    commands.OnDeleteFrame();  // frames 0 to 5 in turn
  EXPECT_EQ(commands.m_document.history.UndoCount(), 3u);
  EXPECT_LE(commands.m_document.history.HeldBytes(), commands.m_document.history.Limit());
  // Six deletions leave frames 6 and 7. Three undos bring back 5, 4 and 3, so five frames stand at
  // the end.
  while (commands.m_document.history.CanUndo())
    commands.OnUndo();
  // The last three deletions came back; the first three are beyond reach.
  const FrameSequence expected(original.begin() + 3, original.end());
  EXPECT_EQ(frames, expected);
  // The loaded state lies before the dropped steps, so even with nothing left to undo the document
  // differs from its file.
  EXPECT_TRUE(window.modified) << "the saved state can no longer be reached";
}

// With a limit of one byte, each deletion is over it alone. The newest step is kept all the same,
// so the last change can be taken back; the second deletion pushes out the first, and one undo
// goes from one frame to two.
TEST_F(Undo, AStepLargerThanTheLimitIsStillKept) {
  LoadSprFrames(3, "walk.spr");
  commands.m_document.history.SetLimit(1);
  commands.OnDeleteFrame();
  commands.OnDeleteFrame();
  EXPECT_EQ(commands.m_document.history.UndoCount(), 1u);
  commands.OnUndo();
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_FALSE(commands.m_document.history.CanUndo());
}

// The flag tells whether the history stands at the step that was last saved, not whether something
// was done since. It can therefore turn on by an undo and off by a redo.
TEST_F(Undo, ModifiedFlagFollowsSavesUndoAndRedo) {
  LoadSprFrames(4, "walk.spr", 1);
  EXPECT_FALSE(commands.HasUnsavedChanges());
  commands.OnDeleteFrame();
  EXPECT_TRUE(commands.HasUnsavedChanges());
  EXPECT_TRUE(window.modified);

  window.Answer(dir / "saved.spr");
  // Saved with one step done, so the saved state has a step before it and, after the next
  // deletion, one behind it.
  commands.OnSaveSpr();
  EXPECT_FALSE(window.modified) << "saved";
  commands.OnDeleteFrame();
  EXPECT_TRUE(window.modified);
  commands.OnUndo();
  EXPECT_FALSE(window.modified) << "undone back to the saved state";
  commands.OnUndo();
  EXPECT_TRUE(window.modified) << "before the saved state";
  commands.OnRedo();
  EXPECT_FALSE(window.modified) << "redone to the saved state";

  // A new step after undoing past the save leaves the saved state behind for good.
  commands.OnUndo();
  window.Answer(Write("a.bmp", Bmp8File(2, 2, 3, palette)));
  commands.OnAppendFrame();
  EXPECT_TRUE(window.modified);
  // Back at the loaded state, which is one deletion short of what was saved. The append replaced
  // the redo step that led there.
  commands.OnUndo();
  EXPECT_TRUE(window.modified);

  // A failed save changes nothing; a run saved holds the whole document.
  window.Answer(dir / "no-such-folder" / "x.spr");
  // The folder does not exist, so the save fails and must not mark the state as saved.
  commands.OnSaveSpr();
  EXPECT_TRUE(window.modified);
  window.Answer(dir / "run_000.bmp");
  commands.OnSaveBmpSequence();
  EXPECT_FALSE(window.modified);
  // Saving one frame or the palette does not.
  commands.OnDeleteFrame();
  window.Answer(dir / "one.bmp");
  // One frame or a palette is only part of the document; clearing the flag here would let the rest
  // be lost without a question.
  commands.OnSaveFrame();
  window.Answer(dir / "one.pal");
  commands.OnSavePalette();
  EXPECT_TRUE(window.modified);
}

// Compares files and not frames, so anything the three undos put back differently, down to a byte
// of the encoded form, is caught.
TEST_F(Undo, ThreeDeletesUndoneSaveTheOriginalFileByteForByte) {
  FrameSequence sprite = Mixed();
  for (SpriteFrame& frame : sprite)
    frame.palette = palette;
  ASSERT_TRUE(SaveSpr(sprite, dir / "original.spr"));
  window.Answer(dir / "original.spr");
  commands.OnLoadSpr();
  ASSERT_EQ(frames.size(), 4u);
  // With position 1 shown, the three deletions take the original frames 1, 2 and 3 in turn and
  // leave frame 0.
  window.SetFrameCount(4, 1);
  for (int i = 0; i < 3; ++i)
    commands.OnDeleteFrame();
  ASSERT_EQ(frames.size(), 1u);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(commands.RunCommand(command_id::kUndo));
  window.Answer(dir / "again.spr");
  commands.OnSaveSpr();
  EXPECT_EQ(ReadBytes(dir / "again.spr"), ReadBytes(dir / "original.spr"));
  EXPECT_EQ(commands.m_current, 1) << "the first deleted frame is shown again";
}

// The question before unsaved changes are lost.

TEST_F(Undo, NothingModifiedAsksNothing) {
  // No answer is queued in this test, so each check must pass without the question being put.
  EXPECT_TRUE(commands.MayDiscardChanges());
  LoadSprFrames(2, "walk.spr");
  EXPECT_TRUE(commands.MayDiscardChanges());
  LoadSprFrames(3, "other.spr");  // a load over an unmodified document
  EXPECT_TRUE(window.saveAnswers.empty());
}

// Saving first counts only if the save succeeds: when its dialog is cancelled or the write fails,
// the load is given up as well and the work stays.
TEST_F(Undo, EachAnswerToTheQuestionBeforeALoad) {
  struct Case {
    const char* what;
    SaveChangesAnswer answer;
    // An empty list means the save dialog must not appear; std::nullopt is a dialog closed without
    // choosing a file.
    std::vector<std::optional<std::u16string>> saveDialog;  // answers to the save's request
    bool loads;
    bool writesSave;
  } cases[] = {
      {"cancel", SaveChangesAnswer::kCancel, {}, false, false},
      {"do not save", SaveChangesAnswer::kDiscard, {}, true, false},
      {"save", SaveChangesAnswer::kSave, {(dir / "kept.spr").u16string()}, true, true},
      {"save, then cancel its dialog", SaveChangesAnswer::kSave, {std::nullopt}, false, false},
      {"save, which fails",
       SaveChangesAnswer::kSave,
       {(dir / "no-such-folder" / "kept.spr").u16string()},
       false,
       false},
  };
  const fs::path next = Write("next.spr", SprFile(5, 0, palette));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what an earlier case saved, or the check on this file's existence would report that
    // one.
    fs::remove(dir / "kept.spr");
    // Cases that keep the work leave the document modified, so the load that sets up the next case
    // asks too.
    if (window.modified) window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
    LoadSprFrames(3, "walk.spr", 1);
    commands.OnDeleteFrame();
    const FrameSequence work = frames;
    window.Forget();

    // The file is chosen first; the question comes once it has been read.
    window.Answer(next);
    window.saveAnswers.push_back(c.answer);
    // One queue serves both dialogs: the file to open was queued first, the save's name comes
    // after it.
    for (const auto& answer : c.saveDialog)
      window.answers.push_back(answer);
    commands.OnLoadSpr();
    EXPECT_TRUE(window.saveAnswers.empty());
    EXPECT_TRUE(window.answers.empty());
    // The question is the first thing the window hears of; no status or count precedes it.
    EXPECT_EQ(window.calls.at(0), Call::Question());
    EXPECT_EQ(fs::exists(dir / "kept.spr"), c.writesSave);
    if (c.loads) {
      EXPECT_EQ(frames.size(), 5u);
      EXPECT_FALSE(window.modified);
      EXPECT_EQ(window.calls.back(), Call::Count(5, 0));
    } else {
      EXPECT_EQ(frames, work) << "the work is kept";
      EXPECT_TRUE(window.modified);
      EXPECT_TRUE(commands.m_document.history.CanUndo()) << "and its history";
      EXPECT_EQ(commands.m_baseName, u"walk");
    }
    if (c.writesSave) {
      FrameSequence back;
      // Two frames, three less the deleted one: the save wrote the old work before the new file
      // replaced it.
      ASSERT_EQ(LoadSpr(back, dir / "kept.spr"), 2);
      EXPECT_EQ(back, work);
    }
  }
}

// The same three kinds of load are tried from the menu and by dropping files, each answered with a
// cancel.
TEST_F(Undo, TheQuestionComesBeforeEveryLoadThatWouldReplaceTheWork) {
  Write("run_000.bmp", Bmp8File(2, 2, 1, palette));
  // A file without images would still replace the work with nothing, so it has to ask like any
  // other load.
  const fs::path empty = Write("empty.spr", SprFile(0, 0, palette));
  const fs::path spr = Write("other.spr", SprFile(2, 0, palette));
  const std::vector<std::pair<const char*, std::function<void()>>> loads = {
      {"Load SPR",
       [&] {
         window.Answer(spr);
         commands.OnLoadSpr();
       }},
      {"Load SPR of a file without images",
       [&] {
         window.Answer(empty);
         commands.OnLoadSpr();
       }},
      {"Load BMP run",
       [&] {
         window.Answer(dir / "run_000.bmp");
         commands.OnLoadBmpSequence();
       }},
      {"dropped SPR", [&] { commands.OnDropFiles({spr.u16string()}); }},
      {"dropped file without images", [&] { commands.OnDropFiles({empty.u16string()}); }},
      {"dropped run", [&] { commands.OnDropFiles({(dir / "run_000.bmp").u16string()}); }},
  };
  for (const auto& [what, load] : loads) {
    SCOPED_TRACE(what);
    if (window.modified) window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
    LoadSprFrames(3, "walk.spr", 1);
    commands.OnDeleteFrame();
    const FrameSequence work = frames;
    window.Forget();
    window.saveAnswers.push_back(SaveChangesAnswer::kCancel);
    load();
    // The question is the only call: after a cancel there is no status text and no new count.
    EXPECT_EQ(window.calls, std::vector{Call::Question()});
    EXPECT_EQ(frames, work);
  }
  // Loads that fail replace nothing and ask nothing.
  window.Forget();
  window.Answer(dir / "missing.spr");
  commands.OnLoadSpr();
  commands.OnDropFiles({(dir / "gone_000.bmp").u16string()});
  // Each failed load reports itself and then tells the window the count it already had: the two
  // frames left by the last deletion, at position 1.
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoadColours), Call::Count(2, 1),
                                       Call::Status(said::kLoadColours), Call::Count(2, 1)}));
}

// The history on its own, with edits of a chosen size.

class SizedEdit final : public Edit {
 public:
  // `bytes` is only what the edit claims to hold, so the limits can be tested with round numbers
  // and without real memory. `tag` marks the frame that Redo adds.
  SizedEdit(int tag, std::size_t bytes) : tag_(tag), bytes_(bytes) {}
  std::u16string_view Name() const override { return u"x"; }
  // Undo takes off the last frame and Redo adds one, so the sequence works as a stack of the steps
  // now done. This holds only if steps are undone in reverse order.
  void Undo(FrameSequence& frames) override { frames.pop_back(); }
  void Redo(FrameSequence& frames) override {
    frames.push_back({});
    frames.back().pixels.assign(1, static_cast<std::uint8_t>(tag_));
  }
  std::size_t HeldBytes() const override { return bytes_; }
  int FocusIndex() const override { return -1; }
  bool ChangesCount() const override { return true; }

 private:
  int tag_;
  std::size_t bytes_;
};

// Traced with limit 60: 40, 10 and 10 just fit; the fourth step makes 70, so the 40 goes and
// leaves 30; the fifth makes 40, and four steps are kept.
TEST(EditHistory, KeepsTheNewestStepsWithinItsLimit) {
  struct Case {
    std::size_t limit;
    std::vector<std::size_t> sizes;
    std::size_t kept;
  } cases[] = {
      {100, {10, 20, 30}, 3},         // all fit
      {50, {10, 20, 30}, 2},          // 20 + 30
      {29, {10, 20, 30}, 1},          // the newest alone is over the limit: kept anyway
      {60, {40, 10, 10, 10, 10}, 4},  // the large old one goes first
  };
  for (const Case& c : cases) {
    EditHistory history(c.limit);
    FrameSequence frames;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      auto edit = std::make_unique<SizedEdit>(static_cast<int>(i), c.sizes[i]);
      // Applied before it is pushed: the history takes an edit already done and does not run it
      // itself, or the frame count below would be too high.
      edit->Redo(frames);
      history.Push(std::move(edit));
    }
    EXPECT_EQ(history.UndoCount(), c.kept) << "limit " << c.limit;
    while (history.CanUndo())
      history.Undo(frames);
    // Undoing every kept step leaves one frame for each step that was dropped.
    ASSERT_EQ(frames.size(), c.sizes.size() - c.kept) << "limit " << c.limit;
    // The tags left must be 0, 1 and so on, which shows that the oldest steps were dropped and not
    // others.
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(frames[i].pixels[0], i) << "the oldest steps stay done";
  }
}

// Covers the saved mark without commands or a window: it survives undo and redo, and it is lost
// once its step can no longer be reached.
TEST(EditHistory, SavedStateSurvivesUndoRedoAndIsLostToANewBranch) {
  EditHistory history;
  FrameSequence frames;
  // A new history counts as saved, since nothing has been changed yet.
  EXPECT_TRUE(history.AtSavedState());
  // Does the edit first and then records it, as in the test above.
  auto push = [&](int tag) {
    auto edit = std::make_unique<SizedEdit>(tag, 1);
    edit->Redo(frames);
    history.Push(std::move(edit));
  };
  push(1);
  push(2);
  history.MarkSaved();
  history.Undo(frames);
  EXPECT_FALSE(history.AtSavedState());
  history.Redo(frames);
  EXPECT_TRUE(history.AtSavedState());
  history.Undo(frames);
  push(3);  // the saved step can no longer be redone
  EXPECT_FALSE(history.AtSavedState());
  EXPECT_FALSE(history.CanRedo());
  // Forget leaves the state unsaved, while Clear below starts over at a saved one, as after a
  // load. Mixing them up would lose the warning about unsaved work.
  history.Forget();
  EXPECT_FALSE(history.AtSavedState()) << "forgetting is not saving";
  history.Clear();
  EXPECT_TRUE(history.AtSavedState());
  // With nothing to undo or redo both return null, so a caller has to check the result before
  // using the edit.
  EXPECT_EQ(history.Undo(frames), nullptr);
  EXPECT_EQ(history.Redo(frames), nullptr);
}

}  // namespace
}  // namespace tessel::test
