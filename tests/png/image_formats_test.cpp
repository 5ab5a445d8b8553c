// The table of image formats: lookups by suffix, name and content, and every entry keeping what
// it claims to hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/frame_join.h"
#include "formats/image_formats.h"
#include "formats/names.h"
#include "formats/spr.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// Turns a missing format into the text "none", so lookups that find nothing compare like any
// other. The result is read as a C string, so each name in the table has to be followed by a null
// character, as a string literal is.
const char* NameOf(const ImageFormat* f) {
  return f == nullptr ? "none" : f->name.data();
}

TEST(ImageFormats, LookupsBySuffixAndRunName) {
  struct Case {
    const char* path;
    const char* bySuffix;
    const char* asRun;
  };
  // The suffix lookup ignores letter case and looks only at the last suffix of the file name
  // itself, so a .txt after .png, or a .png in the folder part, finds nothing. A run needs a known
  // suffix and the number 000 as well: walk_001.png is a PNG but does not start a run.
  const std::vector<Case> cases = {
      {"walk.png", "PNG", "none"},
      {"out/Walk_000.PNG", "PNG", "PNG"},
      {"walk_000.bmp", "BMP", "BMP"},
      {"walk_001.png", "PNG", "none"},
      {"_000.png", "PNG", "PNG"},
      {"walk_000.png.txt", "none", "none"},
      {"walk_000.gif", "none", "none"},
      {"png", "none", "none"},
      {"dir_000.png/walk", "none", "none"},
      {"walk_000.ｐｎｇ", "none", "none"},  // full-width letters are not ASCII
  };
  for (const Case& c : cases) {
    // u8path takes the bytes as UTF-8 on every platform, which the row with full-width letters
    // depends on.
    const std::filesystem::path p = std::filesystem::u8path(c.path);
    EXPECT_STREQ(NameOf(ImageFormatForSuffix(p)), c.bySuffix) << c.path;
    EXPECT_STREQ(NameOf(RunFormat(p)), c.asRun) << c.path;
  }
  // File 12 keeps the folder and stem, has 000 replaced by 012, and takes the format's own suffix,
  // so .PNG turns into .png.
  EXPECT_EQ(SequenceFileName("a/walk_000.PNG", 12, RunFormat("a/walk_000.PNG")->suffix()),
            std::filesystem::path("a/walk_012.png"));
  EXPECT_STREQ(NameOf(ImageFormatForName("png")), "PNG");
  EXPECT_STREQ(NameOf(ImageFormatForName("BMP")), "BMP");
  // Names match whole: the start of a name finds nothing, although letter case is ignored.
  EXPECT_STREQ(NameOf(ImageFormatForName("pn")), "none");
  EXPECT_EQ(ImageFormats().front().id, ImageFormatId::kBmp) << "BMP stays the default";
  EXPECT_EQ(GetImageFormat(ImageFormatId::kPng).suffix(), u".png");
}

// Each entry writes files its own signature recognises, and gives back what it claims to hold.
TEST(ImageFormats, EveryEntryKeepsWhatItClaims) {
  const SpriteFrame indexed = test::PatternFrame(5, 3, 8, 4);
  const SpriteFrame soft = test::PatternFrame(6, 2, 24, 2, true);
  for (const ImageFormat& f : ImageFormats()) {
    // Both frames go through every format, even one that cannot hold them in full. The f.indexed
    // and f.alpha flags then choose what is compared, so losing alpha is a failure only for an
    // entry that claims to keep it.
    for (const SpriteFrame* frame : {&indexed, &soft}) {
      const bool eight = frame == &indexed;
      std::vector<std::uint8_t> bytes;
      ASSERT_TRUE(f.encode(*frame, bytes).ok()) << f.name;
      // Addresses are compared, so the lookup has to return the table's own entry and not a copy
      // of it.
      EXPECT_EQ(ImageFormatForContent(bytes), &f) << f.name;
      SpriteFrame back;
      bool hasTable = false;
      const ImageFormat* which = nullptr;
      ASSERT_TRUE(DecodeImage(bytes, back, hasTable, &which).ok()) << f.name;
      EXPECT_EQ(which, &f);
      if (eight && f.indexed) {
        EXPECT_TRUE(hasTable) << f.name;
        EXPECT_TRUE(back.pixels == frame->pixels) << f.name;
        EXPECT_TRUE(back.palette == frame->palette) << f.name;
      }
      if (!eight && f.alpha) {
        EXPECT_TRUE(back.alpha == frame->alpha) << f.name;
      }
    }
  }
}

TEST(ImageFormats, FilesAreReadByContentAndWrittenBySuffix) {
  test::TempDir dir;
  const SpriteFrame frame = test::PatternFrame(4, 4, 8, 1);
  // A PNG with a .bmp name is still read, as PNG.
  std::vector<std::uint8_t> png;
  // The name only picks the encoder here; the bytes land in png and are then stored under the
  // other format's suffix.
  ASSERT_TRUE(EncodeFrameForSuffix(frame, "x.PNG", png).ok());
  test::WriteBytes(dir / "misnamed.bmp", png);
  SpriteFrame back;
  bool hasTable = false;
  const ImageFormat* which = nullptr;
  ASSERT_TRUE(ReadImageFile(dir / "misnamed.bmp", back, hasTable, &which).ok());
  EXPECT_STREQ(NameOf(which), "PNG");
  EXPECT_TRUE(back.pixels == frame.pixels);

  ASSERT_TRUE(WriteFrameFile(frame, dir / "f.bmp").ok());
  EXPECT_EQ(test::ReadBytes(dir / "f.bmp")[0], 'B');
  ASSERT_TRUE(WriteFrameFile(frame, dir / "f.png").ok());
  // The first byte of a PNG is 0x89, so the letter to look for is the second one.
  EXPECT_EQ(test::ReadBytes(dir / "f.png")[1], 'P');

  struct Refusal {
    const char* name;
    std::vector<std::uint8_t> bytes;
    FormatError error;
  };
  // When the content matches no format, the suffix decides the error: the same four bytes are "not
  // a BMP" under .bmp and "not a PNG" under .png. With a suffix outside the table too, the general
  // error is left.
  const std::vector<Refusal> refusals = {
      {"junk.bmp", {'X', 'Y', 'Z', 0}, FormatError::kNotBmp},
      {"junk.png", {'X', 'Y', 'Z', 0}, FormatError::kNotPng},
      {"junk.gif", {'G', 'I', 'F', '8'}, FormatError::kUnknownImageFormat},
  };
  for (const Refusal& r : refusals) {
    test::WriteBytes(dir / r.name, r.bytes);
    // Starting from a real frame makes a partial write by the failing read visible.
    SpriteFrame out = frame;
    EXPECT_EQ(ReadImageFile(dir / r.name, out, hasTable).error, r.error) << r.name;
    EXPECT_TRUE(out == frame) << r.name << ": output untouched";
  }
  std::vector<std::uint8_t> out = {7};
  EXPECT_EQ(EncodeFrameForSuffix(frame, "f.gif", out).error, FormatError::kUnknownImageSuffix);
  EXPECT_EQ(out, std::vector<std::uint8_t>{7});
  EXPECT_EQ(WriteFrameFile(frame, dir / "f.gif").error, FormatError::kUnknownImageSuffix);
  EXPECT_FALSE(std::filesystem::exists(dir / "f.gif"));
}

// A sprite written as a numbered PNG run and read back the way runs are read (every file joined
// by the frame-join rules, approximating) gives the same SPR file, byte for byte.
TEST(ImageFormats, ASpriteSurvivesAPngRun) {
  Palette palette = test::DistinctPalette(7);
  palette[9] = palette[4];    // real palettes repeat entries,
  palette[12] = palette[0];   // index 0's colour among them,
  palette[30].fourth = 0x11;  // and some have fourth bytes
  FrameSequence sprite;
  for (int k = 0; k < 3; ++k) {
    sprite.push_back(test::PatternFrame(5 + k, 4, 8, k));
    sprite.back().palette = palette;
  }
  sprite.push_back(test::PatternFrame(6, 3, 24, 1, true));
  sprite.push_back(test::PatternFrame(3, 5, 24, 2, true));
  std::vector<std::uint8_t> spr;
  ASSERT_TRUE(EncodeSpr(sprite, spr).ok());
  FrameSequence frames;
  // The files are written from the decoded sprite, so the run starts from what a reader of the SPR
  // file holds; spr itself is kept for the comparison at the end.
  ASSERT_TRUE(DecodeSpr(spr, frames).ok());

  test::TempDir dir;
  const std::filesystem::path first = dir / "walk_000.png";
  const ImageFormat* format = RunFormat(first);
  ASSERT_NE(format, nullptr);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const auto name = SequenceFileName(first, static_cast<int>(k), format->suffix());
    ASSERT_TRUE(WriteFrameFile(frames[k], name).ok()) << name;
  }
  FrameSequence run;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    SpriteFrame frame;
    bool hasTable = false;
    const auto name = SequenceFileName(first, static_cast<int>(k), format->suffix());
    ASSERT_TRUE(ReadImageFile(name, frame, hasTable).ok()) << name;
    JoinPlan plan;
    JoinOptions options;
    // Joining may approximate, so a colour that does not fit would not stop the test here. The
    // byte comparison at the end is what shows that nothing changed.
    options.approximate = true;
    // Each file is planned against the run as the earlier files left it, so a plan has to be
    // applied before the next one is made. The index is the largest 32-bit value, the one used
    // when appending.
    ASSERT_TRUE(PlanJoin(run, static_cast<std::uint32_t>(-1), JoinKind::kAppend, std::move(frame),
                         hasTable, options, plan)
                    .ok());
    ApplyJoin(run, static_cast<std::uint32_t>(-1), JoinKind::kAppend, std::move(plan));
  }
  std::vector<std::uint8_t> again;
  ASSERT_TRUE(EncodeSpr(run, again).ok());
  EXPECT_TRUE(again == spr);
}

}  // namespace
}  // namespace tessel
