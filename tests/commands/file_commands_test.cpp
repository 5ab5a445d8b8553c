// The file menu: loading and saving SPR files and numbered BMP runs, palettes, and what every
// command with a dialog asks for and leaves alone when the user cancels.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands_fixture.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using FileCommands = CommandsTest;

// Entry i of the result is entry 255 - i of `palette`, so the colour at index 1 ends up at 254.
// The palette test below uses this to tell kept indices from kept colours.
Palette Reversed(const Palette& palette) {
  Palette out;
  for (int i = 0; i < 256; ++i)
    out[i] = palette[255 - i];
  return out;
}

// One row of the dialog table: the id given to RunCommand and the whole request it must make in
// either state of the base name.
struct Suggestion {
  int id;
  FileRequest withoutBase;  // m_baseName empty, frame 2 of 4 current
  FileRequest withBase;     // m_baseName "hero"
};

// Runs the table without and then with a base name. With frame 2 of 4 current, replace and insert
// suggest 002, append suggests 004, the number after the last frame, and saving a run suggests
// 000. Without a base name the SPR and image saves fall back to `new`, while the open and palette
// dialogs suggest nothing.
TEST_F(FileCommands, EveryDialogAsksAsSpecifiedAndCancellingChangesNothing) {
  // The palette dialogs list every layout after the filter of the item's own.
  const std::vector<std::u16string> afterRaw = {
      std::u16string(said::kEdgeFilter), u"JASC-PALファイル (*.pal)|*.pal||",
      u"GIMPパレット (*.gpl)|*.gpl||", u"Photoshopカラーテーブル (*.act)|*.act||",
      u"RIFFパレット (*.pal)|*.pal||"};
  // The two palette saves differ only in the first extra layout: each lists the other's own filter
  // there, so neither offers a layout twice.
  std::vector<std::u16string> afterEdge = afterRaw;
  afterEdge[0] = said::kRawFilter;
  const std::vector<Suggestion> table = {
      {32771, Open(u"spr", said::kSprFilter), Open(u"spr", said::kSprFilter)},
      {32773, Save(u"spr", said::kSprFilter, u"new.spr"),
       Save(u"spr", said::kSprFilter, u"hero.spr")},
      {32772, OpenImage(), OpenImage()},
      {32774, SaveImage(u"new_000.bmp"), SaveImage(u"hero_000.bmp")},
      {32775, OpenPalette(), OpenPalette(u"hero.pal")},
      {32780, OpenPalette(), OpenPalette(u"hero.pal")},
      {32784, Save(u"pal", said::kRawFilter, {}, afterRaw),
       Save(u"pal", said::kRawFilter, u"hero.pal", afterRaw)},
      {32776, Save(u"pal", said::kEdgeFilter, {}, afterEdge),
       Save(u"pal", said::kEdgeFilter, u"hero.pal", afterEdge)},
      {32777, OpenImage(), OpenImage(u"hero_002.bmp")},
      {32781, OpenImage(), OpenImage(u"hero_002.bmp")},
      {32778, SaveImage(u"new_002.bmp"), SaveImage(u"hero_002.bmp")},
      {32782, OpenImage(), OpenImage(u"hero_004.bmp")},
  };
  AppendFrames(4);
  // Makes frame 2 current, as the rows assume. The call is itself recorded, so Forget has to
  // follow it.
  window.SetFrameCount(4, 2);
  window.Forget();
  const FrameSequence before = frames;

  for (const std::u16string base : {u"", u"hero"}) {
    commands.m_baseName = base;
    for (const Suggestion& row : table) {
      window.Forget();
      window.Cancel();
      ASSERT_TRUE(commands.RunCommand(row.id));
      // An ASSERT, because the next line indexes requests[0].
      ASSERT_EQ(window.requests.size(), 1u) << row.id;
      EXPECT_EQ(window.requests[0], base.empty() ? row.withoutBase : row.withBase) << row.id;
      EXPECT_TRUE(window.calls.empty()) << row.id << ": a cancel writes nothing";
      EXPECT_EQ(frames, before) << row.id;
      EXPECT_EQ(commands.m_current, 2) << row.id;
      EXPECT_EQ(commands.m_baseName, base) << row.id;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4)
      << "only the four appended files";
}

// A base name of 300 characters must come back whole: 308 characters with `_000.bmp`, 304 with
// `.spr`. Both requests are cancelled, so no file with such a long name has to be created.
TEST_F(FileCommands, SuggestedNamesAreNeverCut) {
  AppendFrames(1);
  commands.m_baseName = std::u16string(300, u'長');
  window.Cancel();
  commands.OnSaveFrame();
  window.Cancel();
  commands.OnSaveSpr();
  ASSERT_EQ(window.requests.size(), 2u);
  EXPECT_EQ(window.requests[0].initialName, commands.m_baseName + u"_000.bmp");
  EXPECT_EQ(window.requests[1].initialName, commands.m_baseName + u".spr");
}

// Starts with frame 7 current, so that index 0 afterwards shows the load reset the position. The
// base name is the file name without its suffix, also when the suffix is in upper case or the name
// is not ASCII.
TEST_F(FileCommands, LoadSprShowsTheFirstFrameAndTakesTheBaseName) {
  LoadSprFrames(10, "first.spr", 7);
  EXPECT_EQ(commands.m_current, 7);

  window.Answer(Write("Monk.SPR", SprFile(3, 1, palette)));
  commands.OnLoadSpr();
  EXPECT_EQ(window.requests, std::vector{Open(u"spr", said::kSprFilter)});
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoaded), Call::Count(4, 0)}));
  EXPECT_EQ(commands.m_baseName, u"Monk");
  EXPECT_EQ(commands.m_current, 0);
  ASSERT_EQ(frames.size(), 4u);
  // SprFile puts the 32-bit image after the three indexed ones, so it is frame 3; it is held with
  // 24 bits per pixel.
  EXPECT_EQ(frames[3].infoHeader.biBitCount, 24);

  window.Forget();
  window.Answer(Write("剣士.spr", SprFile(1, 0, palette)));
  commands.OnLoadSpr();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoaded), Call::Count(1, 0)}));
  EXPECT_EQ(commands.m_baseName, u"剣士");
}

// A readable file with no images is not a failure: its empty list replaces the three frames, and
// Count(0, 0) puts the scroll bar at -1.
TEST_F(FileCommands, LoadSprWithoutImagesLeavesNoFrameAndKeepsTheBaseName) {
  LoadSprFrames(3, "hero.spr", 1);
  window.Answer(Write("empty.spr", SprFile(0, 0, palette)));
  commands.OnLoadSpr();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kNoImages), Call::Count(0, 0)}));
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(window.scrollPos, -1);
  EXPECT_EQ(commands.m_baseName, u"hero");
}

// Tries a wrong signature, a missing file and a name with an unpaired surrogate. After the failure
// text the command still sends a frame count, with the old count and index, so the window stays on
// frame 2 of 5.
TEST_F(FileCommands, FailedSprLoadKeepsTheFramesHeldAndShown) {
  LoadSprFrames(5, "hero.spr", 2);
  const FrameSequence before = frames;
  const std::u16string cases[] = {
      Write("other.spr", SprFile(2, 0, palette, "SQ")).u16string(),
      (dir / "missing.spr").u16string(),
      (dir / "x").u16string() + u'\xD800' + u".spr",  // no file can have this name
  };
  for (const std::u16string& path : cases) {
    window.Forget();
    window.Answer(path);
    commands.OnLoadSpr();
    EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoadColours), Call::Count(5, 2)}))
        << Utf8(path);
    EXPECT_EQ(frames, before) << Utf8(path);
    EXPECT_EQ(window.scrollPos, 2);
    EXPECT_EQ(commands.m_baseName, u"hero");
  }
}

// A successful save takes the base name from the chosen file: `new` is suggested before it, `hero`
// after it, in the run and palette dialogs alike.
TEST_F(FileCommands, SavingAnSprFileNamesTheNextSuggestions) {
  AppendFrames(2);
  window.Answer(dir / "hero.spr");
  commands.OnSaveSpr();
  EXPECT_EQ(window.requests, std::vector{Save(u"spr", said::kSprFilter, u"new.spr")});
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaved)}) << "a save tells no window";
  EXPECT_EQ(commands.m_baseName, u"hero");
  const auto bytes = ReadBytes(dir / "hero.spr");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 'S');
  EXPECT_EQ(bytes[1], 'P');

  window.Forget();
  window.Cancel();
  commands.OnSaveBmpSequence();
  window.Cancel();
  commands.OnLoadPalette();
  ASSERT_EQ(window.requests.size(), 2u);
  EXPECT_EQ(window.requests[0].initialName, u"hero_000.bmp");
  EXPECT_EQ(window.requests[1].initialName, u"hero.pal");
}

// The base name may change only once a write has succeeded. The missing folder makes both saves
// fail, and neither may create it.
TEST_F(FileCommands, FailedSaveKeepsTheBaseName) {
  LoadSprFrames(2, "hero.spr");
  window.Answer(dir / "no-such-folder" / "x.spr");
  commands.OnSaveSpr();
  window.Answer(dir / "no-such-folder" / "x_000.bmp");
  commands.OnSaveBmpSequence();
  EXPECT_EQ(window.calls,
            (std::vector{Call::Status(said::kSaveFailed), Call::Status(said::kSaveFailed)}));
  EXPECT_EQ(commands.m_baseName, u"hero");
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

// File number i is filled with i + 1, so fills of 1 to 12 prove that twelve files were read in
// numeric order. The scroll bar's maximum is the last index, 11.
TEST_F(FileCommands, LoadBmpSequenceReadsTheWholeRunFromItsFirstFile) {
  LoadSprFrames(3, "hero.spr", 2);
  // The run's later names follow the first one's stem; the suffix test ignores ASCII case.
  Write("WALK_000.BMP", Bmp8File(2, 2, 1, palette));
  for (int i = 1; i < 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "WALK_%03d.bmp", i);
    Write(name, Bmp8File(2, 2, static_cast<std::uint8_t>(i + 1), palette));
  }
  window.Answer(dir / "WALK_000.BMP");
  commands.OnLoadBmpSequence();
  EXPECT_EQ(window.requests, std::vector{OpenImage()});
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoaded), Call::Count(12, 0)}));
  EXPECT_EQ(window.scrollMax, 11);
  EXPECT_EQ(commands.m_current, 0);
  EXPECT_EQ(commands.m_baseName, u"WALK");
  EXPECT_EQ(Fills(), (std::vector{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// The file is a valid BMP, so it is the number 001 in its name that gets it refused. Only a status
// is sent, without the frame count that follows a load that was tried and failed.
TEST_F(FileCommands, LoadBmpSequenceRefusesALaterFileOfTheRun) {
  LoadSprFrames(3, "hero.spr", 1);
  const FrameSequence before = frames;
  window.Answer(Write("walk_001.bmp", Bmp8File(2, 2, 9, palette)));
  commands.OnLoadBmpSequence();
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kLoadFirst)});
  EXPECT_EQ(frames, before);
  EXPECT_EQ(commands.m_current, 1);
  EXPECT_EQ(commands.m_baseName, u"hero");
}

// Covers a first file that does not exist and one that breaks off after five bytes.
TEST_F(FileCommands, FailedRunLoadKeepsTheFramesHeldAndShown) {
  LoadSprFrames(3, "hero.spr", 1);
  const FrameSequence before = frames;
  const fs::path cases[] = {dir / "gone_000.bmp", Write("bad_000.bmp", {'B', 'M', 1, 2, 3})};
  for (const fs::path& path : cases) {
    window.Forget();
    window.Answer(path);
    commands.OnLoadBmpSequence();
    EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kLoadColours), Call::Count(3, 1)}))
        << path;
    EXPECT_EQ(frames, before) << path;
    EXPECT_EQ(commands.m_baseName, u"hero");
  }
}

// A run's first name must carry the number 000, so `out.bmp` is refused and not written. The
// accepted name is used as given for frame 0, upper-case suffix included, while the later files
// get a lower-case `.bmp`.
TEST_F(FileCommands, SaveBmpSequenceWritesOneFilePerFrameUnderTheFirstName) {
  LoadSprFrames(3, "hero.spr");
  window.Answer(dir / "out.bmp");
  commands.OnSaveBmpSequence();
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaveFirst)});
  EXPECT_FALSE(fs::exists(dir / "out.bmp"));

  // Saved over a longer run (the dialog's overwrite question covers the whole run): the old
  // run's files past the new count go too, or they would be read back as frames of this one.
  for (const char* old : {"Run_003.bmp", "Run_004.bmp"})
    test::WriteBytes(dir / old, std::vector<std::uint8_t>{'B', 'M'});
  window.Forget();
  window.Answer(dir / "Run_000.BMP");
  commands.OnSaveBmpSequence();
  EXPECT_EQ(window.calls, std::vector{Call::Status(said::kSaved)});
  EXPECT_EQ(commands.m_baseName, u"Run");
  EXPECT_TRUE(fs::exists(dir / "Run_000.BMP"));
  EXPECT_TRUE(fs::exists(dir / "Run_002.bmp"));
  EXPECT_FALSE(fs::exists(dir / "Run_003.bmp"));
  EXPECT_FALSE(fs::exists(dir / "Run_004.bmp"));
}

// Both commands get the same reversed palette. Loading keeps the indices, so fills 1, 2, 3 stay;
// approximating keeps the colours, so index 1 becomes 255 - 1 = 254, then 253 and 252. The window
// gets Show and not Count, because the number of frames is unchanged.
TEST_F(FileCommands, LoadPaletteImposesAndApproximateRemaps) {
  const Palette reversed = Reversed(palette);
  const fs::path file = Write("colours.pal", RawPaletteFile(reversed));
  struct Case {
    void (CMainCommands::*command)();
    std::vector<int> fills;
    std::u16string said;
  } cases[] = {
      // Indices kept, colours change, and the text says so.
      {&CMainCommands::OnLoadPalette, {1, 2, 3}, u"読込完了 (色が変わったフレーム:3)"},
      // Colours kept: every one is found exactly, so nothing is reported.
      {&CMainCommands::OnApproximateToPalette, {254, 253, 252}, u"読込完了"},
  };
  for (const Case& c : cases) {
    // The first round leaves the sprite modified, so loading a fresh one for the second asks
    // whether to save, and the answer must be queued beforehand.
    if (window.modified) window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
    LoadSprFrames(3, "hero.spr", 2);
    window.Answer(file);
    (commands.*c.command)();
    EXPECT_EQ(window.requests, std::vector{OpenPalette(u"hero.pal")});
    EXPECT_EQ(window.calls, (std::vector{Call::Status(c.said), Call::Show(2)}));
    EXPECT_EQ(commands.m_current, 2);
    EXPECT_EQ(Fills(), c.fills);
    for (const SpriteFrame& frame : frames)
      EXPECT_EQ(frame.palette, reversed);
    EXPECT_EQ(commands.m_baseName, u"hero");
  }
}

// Sends a missing file and one of five bytes through both commands. Unlike a failed SPR load, this
// sends the status alone, with no frame count after it.
TEST_F(FileCommands, FailedPaletteLoadChangesNoFrame) {
  LoadSprFrames(2, "hero.spr", 1);
  const FrameSequence before = frames;
  const fs::path cases[] = {dir / "missing.pal", Write("short.pal", {1, 2, 3, 4, 5})};
  for (const fs::path& path : cases) {
    for (auto command : {&CMainCommands::OnLoadPalette, &CMainCommands::OnApproximateToPalette}) {
      window.Forget();
      window.Answer(path);
      (commands.*command)();
      EXPECT_EQ(window.calls, std::vector{Call::Status(said::kLoadFormat)}) << path;
      EXPECT_EQ(frames, before) << path;
    }
  }
}

// After writing raw.pal and edge.pal the base name is still `hero`; an SPR save would have taken
// the new name.
TEST_F(FileCommands, SavePaletteWritesEitherLayoutAndKeepsTheBaseName) {
  LoadSprFrames(2, "hero.spr");
  window.Answer(dir / "raw.pal");
  commands.OnSavePalette();
  window.Answer(dir / "edge.pal");
  commands.OnSaveEdgePalette();
  window.Answer(dir / "no-such-folder" / "x.pal");
  commands.OnSavePalette();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kSaved), Call::Status(said::kSaved),
                                       Call::Status(said::kSaveFailed)}));
  EXPECT_EQ(ReadBytes(dir / "raw.pal"), RawPaletteFile(palette));
  const auto edge = ReadBytes(dir / "edge.pal");
  ASSERT_EQ(edge.size(), 778u);
  EXPECT_EQ(std::string(edge.begin(), edge.begin() + 8), "EDGE PAL");
  EXPECT_EQ(commands.m_baseName, u"hero");
}

}  // namespace
}  // namespace tessel::test
