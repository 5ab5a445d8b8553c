// Loading BMP files into a frame sequence and saving frames and numbered runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp/bmp_builder.h"
#include "formats/bmp.h"
#include "formats/file_io.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Frames tagged by width, so their order can be read back.
std::vector<int> Widths(const FrameSequence& frames) {
  std::vector<int> widths;
  for (const SpriteFrame& f : frames)
    widths.push_back(f.infoHeader.biWidth);
  return widths;
}

// Builds two-row 8-bit frames that share one palette. The width doubles as the pattern argument,
// so a frame can be told from its neighbours by its width, which is what Widths reads back.
FrameSequence EightBitFrames(std::initializer_list<int> widths, const Palette& palette) {
  FrameSequence frames;
  for (int w : widths) {
    SpriteFrame f = test::PatternFrame(w, 2, 8, w);
    f.palette = palette;
    frames.push_back(f);
  }
  return frames;
}

// The ASSERT sits in a void helper, so a failed write returns from Save alone: the calling test is
// marked failed but carries on with its next line.
void Save(const SpriteFrame& frame, const fs::path& path) {
  FrameSequence one{frame};
  ASSERT_TRUE(SaveFrameBmp(one, 0, path));
}

TEST(LoadBmpFrame, InsertsOrAppendsWithTheDepthCheckOnlyWhenInserting) {
  test::TempDir dir;
  const Palette shared = test::DistinctPalette(1);
  SpriteFrame eight = test::PatternFrame(9, 2, 8, 3);
  eight.palette = shared;
  Save(eight, dir / "eight.bmp");
  Save(test::PatternFrame(9, 2, 24, 3), dir / "true.bmp");
  // A 1-bit file becomes an 8-bit frame and a 16-bit one a 24-bit frame before the check.
  test::BmpLayout one;
  // A 9-pixel row at 1 bit takes 2 bytes, padded to 4, so the 8 pixel bytes below make two rows.
  one.biWidth = 9;
  one.biBitCount = 1;
  one.table = test::RampTable(2);
  one.pixels.assign(8, 0x55);
  test::WriteBytes(dir / "one.bmp", test::BuildBmp(one));
  test::BmpLayout sixteen;
  sixteen.biWidth = 9;
  sixteen.biBitCount = 16;
  // A 9-pixel row at 16 bits takes 18 bytes, padded to 20, so 40 bytes make two rows.
  sixteen.pixels.assign(40, 0x11);
  test::WriteBytes(dir / "sixteen.bmp", test::BuildBmp(sixteen));

  // The file frames are 9 wide and the starting frames 1 and 2 wide, so the expected widths show
  // where the new frame landed. The result is the new frame count, or -1 when the load is refused.
  struct Case {
    const char* what;
    const char* file;
    std::uint32_t index;
    std::int32_t result;
    std::vector<int> widths;
  };
  // The index parameter is unsigned, so -1 arrives as 4294967295, far beyond any count used here.
  const std::uint32_t append = static_cast<std::uint32_t>(-1);
  const Case cases[] = {
      {"before index 0", "eight.bmp", 0, 3, {9, 1, 2}},
      {"before index 1", "eight.bmp", 1, 3, {1, 9, 2}},
      {"index equal to the count appends", "eight.bmp", 2, 3, {1, 2, 9}},
      {"-1 appends", "eight.bmp", append, 3, {1, 2, 9}},
      {"24-bit appended to 8-bit frames", "true.bmp", append, 3, {1, 2, 9}},
      {"24-bit at the index of an 8-bit frame", "true.bmp", 1, -1, {1, 2}},
      {"1-bit file joins 8-bit frames", "one.bmp", 0, 3, {9, 1, 2}},
      {"16-bit file is 24-bit, not 8-bit", "sixteen.bmp", 0, -1, {1, 2}},
      {"missing file", "absent.bmp", append, -1, {1, 2}},
  };
  for (const Case& c : cases) {
    // A fresh sequence per case, since a successful load changes the one it is given.
    FrameSequence frames = EightBitFrames({1, 2}, test::DistinctPalette(5));
    const FrameSequence before = frames;
    Status why;
    EXPECT_EQ(LoadBmpFrame(frames, c.index, dir / c.file, false, &why), c.result)
        << c.what << ": " << Describe(why);
    EXPECT_EQ(Widths(frames), c.widths) << c.what;
    // A refusal must leave the whole sequence equal to its copy, palettes and pixels included, and
    // must give a reason. The width check above would miss a changed palette.
    if (c.result < 0) {
      EXPECT_EQ(frames, before) << c.what;
      EXPECT_FALSE(why.ok()) << c.what;
    }
  }
}

TEST(LoadBmpFrame, FileWithColourTableGivesItsPaletteToEveryFrame) {
  test::TempDir dir;
  const Palette fileColours = test::DistinctPalette(40);
  SpriteFrame frame = test::PatternFrame(4, 2, 8, 2);
  frame.palette = fileColours;
  Save(frame, dir / "f.bmp");

  // Into an empty sequence: no check, no palette change.
  FrameSequence empty;
  ASSERT_EQ(LoadBmpFrame(empty, 0, dir / "f.bmp", true), 1);
  EXPECT_EQ(empty[0].palette, fileColours);
  EXPECT_EQ(empty[0].pixels, frame.pixels);

  // Approximation off: the file's palette, unchanged, goes to every frame.
  FrameSequence frames = EightBitFrames({1, 2}, test::DistinctPalette(3));
  // A 24-bit frame in the sequence shows that the file's palette reaches frames whose pixels do
  // not index it. The insertion at 0 still passes the depth check because the frame there is
  // 8-bit.
  frames.push_back(test::PatternFrame(3, 1, 24, 1));
  ASSERT_EQ(LoadBmpFrame(frames, 0, dir / "f.bmp", false), 4);
  for (const SpriteFrame& f : frames)
    EXPECT_EQ(f.palette, fileColours);
  // With approximation off the indices are stored as the file has them; nothing is renumbered.
  EXPECT_EQ(frames[0].pixels, frame.pixels);
}

TEST(LoadBmpFrame, ApproximationMatchesTheNewFrameOntoFrameZero) {
  test::TempDir dir;
  // The sequence's palette holds the file's colours at other indices: pixels are renumbered so
  // that they keep their colours, and that palette stays everyone's.
  Palette target = test::DistinctPalette(0);
  Palette fileColours = target;
  // The two palettes hold the same colours with entries 1 and 2 exchanged, so an exact match
  // exists for each index the frame uses.
  std::swap(fileColours[1], fileColours[2]);
  SpriteFrame frame = MakeFrame(3, 1, 8, fileColours);
  // Three pixels and one padding byte, as rows are padded to 4 bytes. Index 1 in the file has the
  // colour the target keeps at 2, and the other way round, so 1, 2, 0 must become 2, 1, 0.
  frame.pixels = {1, 2, 0, 0};
  Save(frame, dir / "f.bmp");
  FrameSequence frames = EightBitFrames({5}, target);
  ASSERT_EQ(LoadBmpFrame(frames, static_cast<std::uint32_t>(-1), dir / "f.bmp", true), 2);
  EXPECT_EQ(frames[1].pixels, (std::vector<std::uint8_t>{2, 1, 0, 0}));
  EXPECT_EQ(frames[0].palette, target);
  EXPECT_EQ(frames[1].palette, target);
}

TEST(LoadBmpFrame, FileWithoutColourTableTakesFrameZerosPalette) {
  test::TempDir dir;
  test::BmpLayout s;
  s.biWidth = 1;
  s.biHeight = 1;
  s.biBitCount = 24;
  // One pixel of three bytes, plus one byte to pad the row to 4.
  s.pixels = {1, 2, 3, 0};
  test::WriteBytes(dir / "plain24.bmp", test::BuildBmp(s));

  FrameSequence empty;
  // With no frame zero to take a palette from, the new frame's palette stays all zero.
  ASSERT_EQ(LoadBmpFrame(empty, 0, dir / "plain24.bmp", true), 1);
  EXPECT_EQ(empty[0].palette, Palette{});

  FrameSequence frames = EightBitFrames({1}, test::DistinctPalette(8));
  // The frame at index 1 must be 24-bit, or the depth check would refuse the insertion.
  frames.push_back(test::PatternFrame(2, 1, 24, 0));
  frames[1].palette = test::DistinctPalette(9);  // frames may differ after approximating
  // The displaced frame and frame zero have different palettes, so the checks below can tell that
  // the new frame copies frame zero and not its neighbour, and that no other frame is repainted.
  ASSERT_EQ(LoadBmpFrame(frames, 1, dir / "plain24.bmp", true), 3);
  EXPECT_EQ(frames[0].palette, test::DistinctPalette(8));
  EXPECT_EQ(frames[1].palette, test::DistinctPalette(8));  // the new frame
  EXPECT_EQ(frames[2].palette, test::DistinctPalette(9));
}

TEST(LoadBmpFrame, RefusedFileChangesNothing) {
  test::TempDir dir;
  const std::vector<std::uint8_t> whole =
      test::ReadBytes(test::DataDir() / "bmp" / "im_rle8_7x4.bmp");
  // Dropping the last 10 bytes leaves the headers in place but cuts the run-length data short, so
  // the load fails at the pixels rather than at the headers.
  test::WriteBytes(dir / "cut.bmp", std::span(whole).first(whole.size() - 10));
  FrameSequence frames = EightBitFrames({1, 2}, test::DistinctPalette(2));
  const FrameSequence before = frames;
  Status why;
  EXPECT_EQ(LoadBmpFrame(frames, 0, dir / "cut.bmp", true, &why), -1);
  EXPECT_EQ(why.error, FormatError::kTruncatedPixels);
  EXPECT_EQ(frames, before);
}

// --- Numbered runs ----------------------------------------------------------------------------

TEST(LoadBmpSequence, ReadsUntilTheFirstGap) {
  test::TempDir dir;
  // File 2 is left out, so file 3 lies beyond the gap and must not be read. Widths are the number
  // plus one, hence 1 and 2 for the files that load.
  for (int k : {0, 1, 3})
    Save(test::PatternFrame(k + 1, 2, 8, k), dir / ("a_00" + std::to_string(k) + ".bmp"));
  // This 9-wide frame must be gone afterwards: a run that loads replaces the sequence instead of
  // adding to it.
  FrameSequence frames = EightBitFrames({9}, Palette{});
  EXPECT_EQ(LoadBmpSequence(frames, dir / "a_000.bmp"), 2);
  EXPECT_EQ(Widths(frames), (std::vector<int>{1, 2}));
  // Always approximated: file 1's colours keep their looks on file 0's palette.
  EXPECT_EQ(frames[1].palette, test::DistinctPalette(0));
}

TEST(LoadBmpSequence, UnreadableFirstFileKeepsTheFrames) {
  test::TempDir dir;
  // Three bytes carry the BMP signature but end inside the 14-byte file header, so this file
  // exists and yet cannot be decoded. The missing file covers the other way to fail.
  test::WriteBytes(dir / "bad_000.bmp", std::vector<std::uint8_t>{'B', 'M', 1});
  for (const char* first : {"missing_000.bmp", "bad_000.bmp"}) {
    FrameSequence frames = EightBitFrames({4, 5}, test::DistinctPalette(1));
    const FrameSequence before = frames;
    Status why;
    // Failure is reported as a count of 0 here, whereas LoadBmpFrame returns -1.
    EXPECT_EQ(LoadBmpSequence(frames, dir / first, &why), 0) << first;
    EXPECT_FALSE(why.ok()) << first;
    EXPECT_EQ(frames, before) << first;
  }
}

TEST(BmpSequence, RunsStopAtOneThousandFiles) {
  test::TempDir dir;
  FrameSequence frames;
  // Three-digit numbers run from 000 to 999, so 1001 frames are one more than a run can hold.
  for (int k = 0; k < 1001; ++k)
    frames.push_back(MakeFrame(1, 1, 8, Palette{}));
  Status why;
  // A sprite that does not fit a run is refused whole: its first 1000 files would pass for it.
  EXPECT_FALSE(SaveBmpSequence(frames, dir / "big_000.bmp", &why));
  EXPECT_EQ(why.error, FormatError::kSequenceTooLong);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // Exactly 1000 frames remain, and the last of them gets number 999.
  frames.pop_back();
  ASSERT_TRUE(SaveBmpSequence(frames, dir / "big_000.bmp"));
  EXPECT_TRUE(fs::exists(dir / "big_999.bmp"));
  // A thousand-and-first file on disk is never read.
  Save(MakeFrame(2, 1, 8, Palette{}), dir / "big_1000.bmp");
  FrameSequence back;
  EXPECT_EQ(LoadBmpSequence(back, dir / "big_000.bmp"), 1000);
}

TEST(SaveBmpSequence, WritesEachFrameUnderItsNumber) {
  test::TempDir dir;
  FrameSequence none;
  // Saving an empty sequence succeeds and creates no file.
  EXPECT_TRUE(SaveBmpSequence(none, dir / "x_000.bmp"));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  const FrameSequence frames = EightBitFrames({3, 4, 5}, test::DistinctPalette(6));
  ASSERT_TRUE(SaveBmpSequence(frames, dir / "Walk_000.BMP"));
  // The first file is the one the user named; the others get a lower-case extension.
  for (const char* name : {"Walk_000.BMP", "Walk_001.bmp", "Walk_002.bmp"}) {
    const auto path = dir / name;
    ASSERT_TRUE(fs::exists(path)) << path;
    // Character 7 of the name is the last digit of the number, so "Walk_002.bmp" is compared with
    // frame 2.
    EXPECT_EQ(test::ReadBytes(path), EncodeFrameBmp(frames[name[7] - '0'])) << path;
  }
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(dir / "Walk_000.bmp"));  // a case-sensitive file system
#endif
}

TEST(LoadBmpSequence, ReadsARunWhoseExtensionIsUpperCase) {
  // Case-sensitive file systems: the chosen first file is read as named, and later files are
  // found with a lower-case extension or, failing that, spelt like the first.
#ifdef _WIN32
  GTEST_SKIP() << "Windows file systems ignore case";
#endif
  struct Case {
    std::vector<std::string> names;
    int count;
  };
  const Case cases[] = {
      {{"A_000.BMP", "A_001.BMP", "A_002.BMP"}, 3},
      {{"A_000.BMP", "A_001.bmp", "A_002.BMP"}, 3},
      {{"A_000.BMP", "A_001.Bmp"}, 1},  // neither spelling: the run ends
  };
  for (const Case& c : cases) {
    // The folder must be new for each case: a leftover A_001.BMP from the first case would let the
    // third run go on past its first file.
    test::TempDir dir;
    for (std::size_t k = 0; k < c.names.size(); ++k)
      Save(test::PatternFrame(static_cast<int>(k) + 1, 2, 8, 0), dir / c.names[k]);
    FrameSequence frames;
    // In the second case file 1 is found in lower case and file 2 in the first file's spelling, so
    // the choice is made anew for each number.
    EXPECT_EQ(LoadBmpSequence(frames, dir / "A_000.BMP"), c.count) << c.names.back();
  }
}

TEST(SaveBmpSequence, AFailedFileLeavesTheFolderAsItWas) {
  test::TempDir dir;
  const FrameSequence frames = EightBitFrames({3, 4, 5}, test::DistinctPalette(6));
  // A file already stands where the second frame would go, so the test can see whether its old
  // contents survive the failure.
  test::WriteBytes(dir / "r_001.bmp", std::vector<std::uint8_t>{'o', 'l', 'd'});
  const auto first = EncodeFrameBmp(frames[0]).size();
  // The budget covers the first file in full and 100 bytes of the second. A 3x2 frame encodes to
  // 1078 + 2 * 4 = 1086 bytes, so writing fails after 1186.
  SetWriteFaultAfterBytesForTesting(static_cast<std::int64_t>(first) + 100);
  Status why;
  const bool ok = SaveBmpSequence(frames, dir / "r_000.bmp", &why);
  // The fault setting outlives the call, so it is cleared before any check; otherwise later saves
  // could fail as well.
  SetWriteFaultAfterBytesForTesting(-1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(why.error, FormatError::kWriteFailed);
  // The item is the zero-based number of the frame that failed, here the second.
  EXPECT_EQ(why.item, 1);
  // The first frame fitted in the budget, yet its file must not remain once a later one fails.
  EXPECT_FALSE(fs::exists(dir / "r_000.bmp"));
  EXPECT_EQ(test::ReadBytes(dir / "r_001.bmp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(dir / "r_002.bmp"));
  // One directory entry is left, the old r_001.bmp.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary may be left";
}

TEST(SaveFrameBmp, IndexPastTheEndTouchesNoFile) {
  test::TempDir dir;
  const FrameSequence frames = EightBitFrames({3}, Palette{});
  // With one frame, index 1 is the first invalid one. The value -1, which appends when loading,
  // has no such meaning when saving.
  for (std::uint32_t index : {1u, static_cast<std::uint32_t>(-1)}) {
    Status why;
    EXPECT_FALSE(SaveFrameBmp(frames, index, dir / "f.bmp", &why));
    EXPECT_EQ(why.error, FormatError::kIndexOutOfRange);
  }
  FrameSequence none;
  // In an empty sequence even index 0 is out of range.
  EXPECT_FALSE(SaveFrameBmp(none, 0, dir / "f.bmp"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace tessel
