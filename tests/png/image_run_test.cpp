// Runs and frame files in any format of the image table: the run's format comes from its first
// file's name, every file is read by its content, and a run is replaced whole.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/file_io.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

FrameSequence Sprite(int count, int seed) {
  FrameSequence frames;
  for (int k = 0; k < count; ++k) {
    SpriteFrame f = test::PatternFrame(3 + k, 2 + seed, 8, seed * 10 + k);
    f.palette = test::DistinctPalette(seed);
    frames.push_back(std::move(f));
  }
  return frames;
}

// What a frame shows: size, pixels, palette and alpha (headers are the reader's own).
void ExpectSameLook(const SpriteFrame& a, const SpriteFrame& b, const std::string& what) {
  EXPECT_EQ(a.infoHeader.biWidth, b.infoHeader.biWidth) << what;
  EXPECT_EQ(a.infoHeader.biHeight, b.infoHeader.biHeight) << what;
  EXPECT_EQ(a.infoHeader.biBitCount, b.infoHeader.biBitCount) << what;
  EXPECT_TRUE(a.pixels == b.pixels) << what;
  EXPECT_TRUE(a.alpha == b.alpha) << what;
  if (a.infoHeader.biBitCount == 8) {
    EXPECT_TRUE(a.palette == b.palette) << what;
  }
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageRun, EachFormatRoundTripsARunUnderItsOwnSuffix) {
  FrameSequence sprite = Sprite(3, 1);
  sprite.push_back(test::PatternFrame(6, 3, 24, 1, true));
  struct Case {
    const char* first;
    std::vector<std::string> files;
    char signature;  // the second byte of every file: 'M' for BM, 'P' for \x89PNG
  };
  const std::vector<Case> cases = {
      {"walk_000.png", {"walk_000.png", "walk_001.png", "walk_002.png", "walk_003.png"}, 'P'},
      {"walk_000.bmp", {"walk_000.bmp", "walk_001.bmp", "walk_002.bmp", "walk_003.bmp"}, 'M'},
      // The first file keeps the chosen spelling; the others get the format's own suffix.
      {"Walk_000.PNG", {"Walk_000.PNG", "Walk_001.png", "Walk_002.png", "Walk_003.png"}, 'P'},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    Status why;
    ASSERT_TRUE(SaveImageRun(sprite, dir / c.first, &why)) << c.first << ": " << Describe(why);
    ASSERT_EQ(FilesIn(dir.path()), c.files) << c.first;
    for (const std::string& name : c.files)
      EXPECT_EQ(test::ReadBytes(dir / name).at(1), c.signature) << name;

    FrameSequence back;
    RunReport report;
    ASSERT_EQ(LoadImageRun(back, dir / c.first, RunOptions{}, &why, &report), 4) << c.first;
    EXPECT_TRUE(why.ok());
    EXPECT_FALSE(report.match.approximated()) << c.first;
    for (std::size_t k = 0; k < sprite.size(); ++k)
      ExpectSameLook(back[k], sprite[k], std::string(c.first) + " frame " + std::to_string(k));
  }

  // The BMP case writes exactly what the BMP run writer writes.
  test::TempDir a;
  test::TempDir b;
  ASSERT_TRUE(SaveImageRun(sprite, a / "x_000.bmp", nullptr));
  ASSERT_TRUE(SaveBmpSequence(sprite, b / "x_000.bmp"));
  for (int k = 0; k < 4; ++k) {
    const std::string name = "x_00" + std::to_string(k) + ".bmp";
    EXPECT_EQ(test::ReadBytes(a / name), test::ReadBytes(b / name)) << name;
  }
}

// Files are read by their content, the run ends at the first gap, and a shorter run replacing a
// longer one removes the old tail of its own format only.
TEST(ImageRun, ReadsByContentStopsAtAGapAndReplacesOnlyItsOwnFormat) {
  test::TempDir dir;
  const fs::path first = dir / "walk_000.PNG";
  ASSERT_TRUE(SaveImageRun(Sprite(4, 1), first, nullptr));
  ASSERT_TRUE(SaveImageRun(Sprite(4, 2), dir / "walk_000.bmp", nullptr));
  // A program that kept the first file's spelling wrote file 4; file 6 comes after a gap.
  ASSERT_TRUE(SaveFrameFile(Sprite(1, 3), 0, dir / "walk_004.PNG", nullptr));
  ASSERT_TRUE(SaveFrameFile(Sprite(1, 3), 0, dir / "walk_006.png", nullptr));
  // File 1 is really a BMP under a .png name: still read, as what it is.
  ASSERT_TRUE(SaveFrameFile(Sprite(2, 1), 1, dir / "walk_001.png.bmp", nullptr));
  fs::rename(dir / "walk_001.png.bmp", dir / "walk_001.png");

  FrameSequence back;
  EXPECT_EQ(LoadImageRun(back, first, RunOptions{}, nullptr, nullptr), 5);
  ExpectSameLook(back[1], Sprite(2, 1)[1], "file 1");

  ASSERT_TRUE(SaveImageRun(Sprite(2, 4), first, nullptr));
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{
                                     "walk_000.PNG", "walk_000.bmp", "walk_001.bmp", "walk_001.png",
                                     "walk_002.bmp", "walk_003.bmp", "walk_006.png"}));
  EXPECT_EQ(LoadImageRun(back, first, RunOptions{}, nullptr, nullptr), 2);
  EXPECT_EQ(LoadImageRun(back, dir / "walk_000.bmp", RunOptions{}, nullptr, nullptr), 4);
}

TEST(ImageRun, RefusalsWriteNothingAndKeepTheFrames) {
  test::TempDir dir;
  const FrameSequence held = Sprite(2, 5);
  struct Case {
    const char* first;
    FormatError save;  // kNone: the save succeeds
    FormatError load;
  };
  const std::vector<Case> cases = {
      {"walk.png", FormatError::kUnknownImageSuffix, FormatError::kUnknownImageSuffix},
      {"walk_001.png", FormatError::kUnknownImageSuffix, FormatError::kUnknownImageSuffix},
      {"walk_000.gif", FormatError::kUnknownImageSuffix, FormatError::kUnknownImageSuffix},
      {"missing_000.png", FormatError::kNone, FormatError::kOpenFailed},
  };
  for (const Case& c : cases) {
    FrameSequence frames = held;
    Status why;
    EXPECT_EQ(LoadImageRun(frames, dir / c.first, RunOptions{}, &why, nullptr), 0) << c.first;
    EXPECT_EQ(why.error, c.load) << c.first;
    EXPECT_TRUE(frames == held) << c.first;
    if (c.save != FormatError::kNone) {
      EXPECT_FALSE(SaveImageRun(held, dir / c.first, &why)) << c.first;
      EXPECT_EQ(why.error, c.save) << c.first;
    }
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty());

  // Too long for a run: refused before any file is written.
  FrameSequence many(kMaxSequenceFiles + 1, Sprite(1, 1)[0]);
  Status why;
  EXPECT_FALSE(SaveImageRun(many, dir / "many_000.png", &why));
  EXPECT_EQ(why.error, FormatError::kSequenceTooLong);
  EXPECT_TRUE(FilesIn(dir.path()).empty());

  // A full disk while the new files are written: the old PNG run is left whole.
  const fs::path first = dir / "r_000.png";
  ASSERT_TRUE(SaveImageRun(Sprite(3, 1), first, nullptr));
  const std::vector<std::string> before = FilesIn(dir.path());
  const Bytes oldFirst = test::ReadBytes(first);
  SetWriteFaultAfterBytesForTesting(static_cast<std::int64_t>(oldFirst.size()) + 10);
  EXPECT_FALSE(SaveImageRun(Sprite(3, 2), first, &why));
  SetWriteFaultAfterBytesForTesting(-1);
  EXPECT_EQ(why.error, FormatError::kWriteFailed);
  EXPECT_EQ(why.item, 1);
  EXPECT_EQ(FilesIn(dir.path()), before) << "no temporaries left";
  EXPECT_EQ(test::ReadBytes(first), oldFirst);
}

// One frame file of any format joins the sprite as replace, insert or append say; a frame is
// saved in the format its name's suffix names.
TEST(ImageRun, FrameFilesOfEitherFormatJoinAndSaveBySuffix) {
  test::TempDir dir;
  const FrameSequence sprite = Sprite(3, 1);
  SpriteFrame incoming = test::PatternFrame(7, 2, 8, 9);
  incoming.palette = sprite[0].palette;
  for (const char* name : {"in.png", "in.bmp"}) {
    FrameSequence one{incoming};
    ASSERT_TRUE(SaveFrameFile(one, 0, dir / name, nullptr)) << name;
    struct Case {
      JoinKind kind;
      std::uint32_t index;
      std::int32_t count;
      std::size_t at;
    };
    for (const Case& c : {Case{JoinKind::kReplace, 1, 3, 1}, Case{JoinKind::kInsert, 0, 4, 0},
                          Case{JoinKind::kAppend, UINT32_MAX, 4, 3}}) {
      FrameSequence frames = sprite;
      Status why;
      JoinReport report;
      JoinOptions options;
      ASSERT_EQ(LoadFrameFile(frames, c.index, c.kind, dir / name, options, &why, &report), c.count)
          << name << Describe(why);
      ExpectSameLook(frames[c.at], incoming, name);
      EXPECT_FALSE(report.match.approximated()) << name;
    }
  }
  // A file that is no image, and an index past the end: nothing changes.
  test::WriteBytes(dir / "junk.png", Bytes{1, 2, 3});
  FrameSequence frames = sprite;
  Status why;
  EXPECT_EQ(LoadFrameFile(frames, 0, JoinKind::kReplace, dir / "junk.png", {}, &why, nullptr), -1);
  EXPECT_EQ(why.error, FormatError::kNotPng);
  EXPECT_EQ(LoadFrameFile(frames, 9, JoinKind::kReplace, dir / "in.png", {}, &why, nullptr), -1);
  EXPECT_EQ(why.error, FormatError::kIndexOutOfRange);
  EXPECT_TRUE(frames == sprite);

  EXPECT_FALSE(SaveFrameFile(sprite, 0, dir / "out.gif", &why));
  EXPECT_EQ(why.error, FormatError::kUnknownImageSuffix);
  EXPECT_FALSE(SaveFrameFile(sprite, 3, dir / "out.png", &why));
  EXPECT_EQ(why.error, FormatError::kIndexOutOfRange);
  EXPECT_FALSE(fs::exists(dir / "out.gif"));
  EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// Index 0 of a file joining a sprite holds black, entry 3 the colour of the sprite's background.
// A BMP cannot mark a transparent entry, so its background follows that colour; a PNG's tRNS
// says index 0 is transparent, and entry 3 stays a visible colour.
TEST(ImageRun, ThePngTransparencyMarkDecidesWhereTheBackgroundIs) {
  test::TempDir dir;
  Palette palette = test::DistinctPalette(1);
  palette[0] = {255, 0, 255, 0};
  for (int i = 201; i < 256; ++i)
    palette[i] = palette[200];
  const FrameSequence sprite = {MakeFrame(4, 1, 8, palette)};
  SpriteFrame incoming = MakeFrame(4, 1, 8, palette);
  incoming.palette[0] = {0, 0, 0, 0};
  incoming.palette[3] = palette[0];
  incoming.pixels = {0, 3, 5, 0};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> row;
    PaletteEntry spare;  // the colour entry 201 takes
  };
  for (const Case& c : {Case{"in.png", {0, 201, 5, 0}, palette[0]},
                        Case{"in.bmp", {201, 0, 5, 201}, {0, 0, 0, 0}}}) {
    FrameSequence one{incoming};
    ASSERT_TRUE(SaveFrameFile(one, 0, dir / c.name, nullptr)) << c.name;
    FrameSequence frames = sprite;
    Status why;
    JoinReport report;
    ASSERT_EQ(LoadFrameFile(frames, 0, JoinKind::kAppend, dir / c.name, {}, &why, &report), 2)
        << c.name << Describe(why);
    EXPECT_EQ(Bytes(frames[1].pixels.begin(), frames[1].pixels.begin() + 4), c.row) << c.name;
    EXPECT_EQ(Rgb(frames[1].palette[201]), Rgb(c.spare)) << c.name;
    EXPECT_EQ(report.match.spareEntriesUsed, 1u) << c.name;
    EXPECT_EQ(frames[0].pixels, sprite[0].pixels) << c.name;
  }
}

}  // namespace
}  // namespace tessel
