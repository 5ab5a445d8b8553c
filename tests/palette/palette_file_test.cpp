/*
 * Checks saving and loading of palette files through whole frame sequences. Varied() supplies a
 * palette whose entries all differ, WithoutFourth() gives what is left of it after an EDGE file,
 * and Sprite() supplies frames with palettes of their own, so a frame that was skipped on loading
 * shows up. Cases are written into a temporary folder, loaded or saved there, and compared as
 * bytes, palettes, pixels and folder contents. The refusal cases also check that frames and
 * existing files stay as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_io.h"
#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every byte of every entry different from its neighbours, the fourth byte included.
Palette Varied() {
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    // The initialiser order is blue, green, red, fourth. Entry 1 is blue 1, green 4, red 7, fourth
    // 254; entry 100 wraps to green 45 (301 - 256) and red 246 (502 - 256).
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3 + 1),
                  static_cast<std::uint8_t>(i * 5 + 2), static_cast<std::uint8_t>(255 - i)};
  }
  return palette;
}

// What a palette looks like after a trip through an EDGE file, which stores three bytes per entry:
// the fourth comes back as 0. The parameter is a copy, so the caller's palette keeps its own.
Palette WithoutFourth(Palette palette) {
  for (auto& entry : palette)
    entry.fourth = 0;
  return palette;
}

// Two 8-bit frames and a 24-bit one, each with its own palette.
FrameSequence Sprite() {
  return {test::PatternFrame(6, 4, 8, 1), test::PatternFrame(5, 3, 8, 2),
          test::PatternFrame(3, 2, 24, 3)};
}

// Pads text up to total bytes, each fill byte being its own offset plus fillFrom, modulo 256. With
// nine bytes of text and fillFrom 0 the first fill byte is 9. Text already as long as total is
// returned unpadded.
Bytes Concat(std::string_view text, std::size_t total, std::uint8_t fillFrom = 0) {
  Bytes bytes(text.begin(), text.end());
  while (bytes.size() < total)
    bytes.push_back(static_cast<std::uint8_t>(fillFrom + bytes.size()));
  return bytes;
}

// Bare names, in whatever order the directory iterator gives. That order is unspecified, so
// comparing with a fixed list works only for folders expected to hold a single file.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back(entry.path().filename());
  return files;
}

// Makes writes fail once the given number of bytes has been written, for as long as the object
// lives. The setting outlasts the call that makes it, so the destructor resets it to -1 even when
// a fatal assertion leaves the test early.
class WriteFault {
 public:
  explicit WriteFault(std::int64_t bytes) { SetWriteFaultAfterBytesForTesting(bytes); }
  ~WriteFault() { SetWriteFaultAfterBytesForTesting(-1); }
};

TEST(PaletteFile, BothLayoutsRoundTrip) {
  struct Case {
    bool edge;
    std::size_t size;
    std::size_t firstEntry;  // offset of entry 0
    std::size_t entrySize;
    Palette readBack;
  };
  // The sizes follow from the layouts: raw is 256 * 4 = 1024 bytes from offset 0, EDGE is a
  // 10-byte header plus 256 * 3 = 778.
  const Case cases[] = {{false, 1024, 0, 4, Varied()}, {true, 778, 10, 3, WithoutFourth(Varied())}};
  for (const Case& c : cases) {
    test::TempDir dir;
    FrameSequence frames = Sprite();
    // Only the first frame gets this palette. Finding it in the file shows that saving takes frame
    // 0's palette and not one of the others.
    frames[0].palette = Varied();
    Status why;
    ASSERT_TRUE(SavePalette(frames, dir / "out.pal", c.edge, &why)) << Describe(why);

    const Bytes bytes = test::ReadBytes(dir / "out.pal");
    ASSERT_EQ(bytes.size(), c.size) << "edge " << c.edge;
    if (c.edge) {
      EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
                (Bytes{'E', 'D', 'G', 'E', ' ', 'P', 'A', 'L', 0, 0}));
    }
    // Both layouts store red first, unlike the blue-first struct, so the bytes are compared field
    // by field. Entry 2 starts at byte 8 in a raw file and at byte 16 (10 + 2 * 3) in an EDGE
    // file.
    for (std::size_t i = 0; i < 256; ++i) {
      const std::size_t at = c.firstEntry + i * c.entrySize;
      const PaletteEntry e = Varied()[i];
      EXPECT_EQ(bytes[at], e.red) << "edge " << c.edge << " entry " << i;
      EXPECT_EQ(bytes[at + 1], e.green) << "edge " << c.edge << " entry " << i;
      EXPECT_EQ(bytes[at + 2], e.blue) << "edge " << c.edge << " entry " << i;
      if (!c.edge) {
        EXPECT_EQ(bytes[at + 3], e.fourth) << "entry " << i;
      }
    }

    // A fresh sprite, so none of its frames holds the saved palette yet. The 24-bit frame must
    // receive it too.
    FrameSequence other = Sprite();
    ASSERT_TRUE(LoadPalette(other, dir / "out.pal", false, &why)) << Describe(why);
    for (const SpriteFrame& frame : other)
      EXPECT_EQ(frame.palette, c.readBack) << "edge " << c.edge;
  }
}

TEST(PaletteFile, LayoutIsDecidedByTheFirstNineBytes) {
  Bytes edgeOddTenth = EncodePalette(Varied(), true);
  // Index 9 is the tenth byte. Saving writes it as 0, but it is not part of the signature, so
  // another value must not turn the file into a raw one.
  edgeOddTenth[9] = 0x7F;
  Bytes edgeLong = EncodePalette(Varied(), true);
  // 122 bytes beyond the 778 that the layout needs; they must be ignored.
  edgeLong.resize(900, 0xAB);
  Bytes raw1028 = EncodePalette(Varied(), false);
  raw1028.insert(raw1028.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  // "EDGE PAL" then a byte other than zero: raw from byte 0, so entry 0 is 'E', 'D', 'G', 'E'
  // as red, green, blue, fourth byte.
  const Bytes notEdge = Concat(std::string_view("EDGE PALX", 9), 1024);
  Palette notEdgePalette;
  ASSERT_TRUE(DecodePalette(notEdge, notEdgePalette));
  // File bytes 'E', 'D', 'G', 'E' are red, green, blue, fourth, which the blue-first initialiser
  // spells G, D, E, E. Entry 1 comes from the next four bytes, ' ', 'P', 'A', 'L', in the same
  // way.
  EXPECT_EQ(notEdgePalette[0], (PaletteEntry{'G', 'D', 'E', 'E'}));
  EXPECT_EQ(notEdgePalette[1], (PaletteEntry{'A', 'P', ' ', 'L'}));

  struct Case {
    std::string name;
    Bytes bytes;
    Palette expected;
  };
  const Case cases[] = {
      {"EDGE with a non-zero tenth byte", edgeOddTenth, WithoutFourth(Varied())},
      {"EDGE with trailing bytes", edgeLong, WithoutFourth(Varied())},
      {"raw of 1028 bytes", raw1028, Varied()},
      {"EDGE PAL without its zero byte", notEdge, notEdgePalette},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteBytes(dir / "in.pal", c.bytes);
    FrameSequence frames = Sprite();
    Status why;
    ASSERT_TRUE(LoadPalette(frames, dir / "in.pal", false, &why))
        << c.name << ": " << Describe(why);
    for (const SpriteFrame& frame : frames)
      EXPECT_EQ(frame.palette, c.expected) << c.name;
  }
}

TEST(PaletteFile, FilesShorterThanTheirLayoutAreRefused) {
  test::TempDir dir;
  const fs::path path = dir / "short.pal";
  const Bytes raw = EncodePalette(Varied(), false);
  const Bytes edge = EncodePalette(Varied(), true);
  const FrameSequence before = Sprite();
  // Tries every possible truncation. An EDGE file cut below nine bytes has lost its signature and
  // counts as raw, yet is still too short. Cut to 768 or 772 bytes it keeps the signature, so only
  // the raw data skips those lengths.
  for (const Bytes* whole : {&raw, &edge}) {
    for (std::size_t length = 0; length < whole->size(); ++length) {
      // 768 and 772 bytes without a signature are Photoshop palettes (palette_layouts_test).
      if (whole == &raw && (length == 768 || length == 772)) continue;
      test::WriteBytes(path, std::span(whole->data(), length));
      // A new copy for each length, so a change made by one failed load cannot hide in the next.
      // Both the approximating and the replacing mode must leave it alone.
      FrameSequence frames = before;
      Status why;
      ASSERT_FALSE(LoadPalette(frames, path, true, &why)) << "length " << length;
      ASSERT_EQ(why.error, FormatError::kPaletteTooShort) << "length " << length;
      ASSERT_EQ(frames, before) << "length " << length;
      ASSERT_FALSE(LoadPalette(frames, path, false)) << "length " << length;
      ASSERT_EQ(frames, before) << "length " << length;
    }
  }
  // A file that is only the EDGE signature padded to raw size is an EDGE file (and long enough).
  Palette palette;
  // The explicit length 9 keeps the zero byte in the view; built from the literal alone, it would
  // stop before it. 778 bytes is the exact minimum and 777 is one short.
  EXPECT_TRUE(DecodePalette(Concat(std::string_view("EDGE PAL\0", 9), 778), palette));
  EXPECT_FALSE(DecodePalette(Concat(std::string_view("EDGE PAL\0", 9), 777), palette));
}

TEST(PaletteFile, EmptySequenceTouchesNoFile) {
  test::TempDir dir;
  const Bytes existing = EncodePalette(Varied(), false);
  test::WriteBytes(dir / "there.pal", existing);
  FrameSequence empty;
  Status why;
  EXPECT_FALSE(LoadPalette(empty, dir / "there.pal", false, &why));
  EXPECT_EQ(why.error, FormatError::kNoFrames);
  for (bool edge : {false, true}) {
    // Cleared because the load above already left kNoFrames here; otherwise a save that reported
    // nothing would still pass.
    why = {};
    EXPECT_FALSE(SavePalette(empty, dir / "new.pal", edge, &why));
    EXPECT_EQ(why.error, FormatError::kNoFrames);
    EXPECT_FALSE(fs::exists(dir / "new.pal"));
  }
  EXPECT_EQ(FilesIn(dir.path()), std::vector<fs::path>{"there.pal"});
}

TEST(PaletteFile, UnreadableOrUncreatableFilesChangeNothing) {
  test::TempDir dir;
  const FrameSequence before = Sprite();
  FrameSequence frames = before;
  Status why;
  EXPECT_FALSE(LoadPalette(frames, dir / "missing.pal", false, &why));
  EXPECT_EQ(why.error, FormatError::kOpenFailed);
  EXPECT_FALSE(LoadPalette(frames, dir.path(), false, &why));  // a folder
  EXPECT_EQ(why.error, FormatError::kNotRegularFile);
  EXPECT_EQ(frames, before);
  // Saving does not create missing parent folders.
  EXPECT_FALSE(SavePalette(frames, dir / "no-such-folder" / "out.pal", false, &why));
  EXPECT_EQ(why.error, FormatError::kCreateFailed);
}

TEST(PaletteFile, ApproximateMatchesEvery8BitFrameOntoOnePaletteAndImposeReplacesAll) {
  // A target whose entries 201..255 are spare, and two frames that hold different colours the
  // target lacks at the same index 5: each must get a spare entry of its own, or saving the
  // sprite with one palette would show one frame in the other's colour. Once 201 holds frame 0's
  // colour, 202 no longer repeats the entry before it: frame 1 gets 203.
  Palette target = test::DistinctPalette();
  // The colours from 200 on are equal and only the fourth byte varies, so 201 to 255 count as
  // repeats although their entries are not identical. The fourth byte plays no part in deciding
  // what is spare.
  for (int i = 200; i < 256; ++i)
    target[i] = {200, 200, 200, static_cast<std::uint8_t>(i % 5)};
  FrameSequence before = Sprite();
  for (int k = 0; k < 2; ++k) {
    before[k].palette = test::DistinctPalette();
    before[k].palette[5] = {static_cast<std::uint8_t>(k + 1), 1, 1, 0};
    std::fill(before[k].pixels.begin(), before[k].pixels.end(), std::uint8_t{5});
    // Indices 0 and 9 have the same colours in the frame and in the target, so these two pixels
    // must keep their values while the 5s move.
    before[k].pixels[0] = 0;
    before[k].pixels[1] = 9;
  }
  test::TempDir dir;
  test::WriteBytes(dir / "target.pal", EncodePalette(target, false));

  FrameSequence approximated = before;
  MatchReport report;
  ASSERT_TRUE(LoadPalette(approximated, dir / "target.pal", true, nullptr, &report));
  Palette shared = target;
  // A spare entry takes over the new colour but keeps the target's fourth byte: 1 for entry 201
  // and 3 for entry 203.
  shared[201] = {1, 1, 1, target[201].fourth};
  shared[203] = {2, 1, 1, target[203].fourth};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(approximated[k].palette, shared) << "frame " << k;
    std::vector<std::uint8_t> expected = before[k].pixels;
    std::replace(expected.begin(), expected.end(), std::uint8_t{5},
                 static_cast<std::uint8_t>(201 + 2 * k));
    // The pattern frames' rows end in fill bytes, which stay as they were.
    const auto stride = static_cast<std::size_t>(RowStride(8, before[k].infoHeader.biWidth));
    // The replacement above also changed the 5s in the fill bytes. i % stride is the column within
    // a row, and columns from biWidth on are put back.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i % stride >= static_cast<std::size_t>(before[k].infoHeader.biWidth)) {
        expected[i] = before[k].pixels[i];
      }
    }
    EXPECT_EQ(approximated[k].pixels, expected) << "frame " << k;
  }
  EXPECT_EQ(approximated[2], before[2]);  // 24-bit: untouched
  EXPECT_EQ(report.spareEntriesUsed, 2u);
  // Every missing colour got an entry of its own, so no pixel had to settle for a merely similar
  // colour.
  EXPECT_FALSE(report.approximated());

  FrameSequence imposed = before;
  ASSERT_TRUE(LoadPalette(imposed, dir / "target.pal", false, nullptr, &report));
  // The same report object still held 2 from the approximating load, so this also shows that a
  // load resets it.
  EXPECT_EQ(report.spareEntriesUsed, 0u);
  for (std::size_t i = 0; i < imposed.size(); ++i) {
    EXPECT_EQ(imposed[i].palette, target) << "frame " << i;
    EXPECT_EQ(imposed[i].pixels, before[i].pixels) << "frame " << i;
  }
}

TEST(PaletteFile, FailedSaveKeepsTheExistingFile) {
  const Bytes old = Concat("an older palette", 1024, 7);
  for (bool edge : {false, true}) {
    // The budgets stop the write before the first byte, just after it, early on, and at 777, which
    // is the last byte of an EDGE file but well inside a raw one.
    for (std::int64_t budget : {0, 1, 100, 777}) {
      test::TempDir dir;
      test::WriteBytes(dir / "keep.pal", old);
      FrameSequence frames = Sprite();
      Status why;
      {
        // The inner block ends the fault before the results are checked and before the next round
        // writes its starting file.
        WriteFault fault(budget);
        EXPECT_FALSE(SavePalette(frames, dir / "keep.pal", edge, &why))
            << "edge " << edge << " budget " << budget;
      }
      EXPECT_EQ(why.error, FormatError::kWriteFailed) << "edge " << edge << " budget " << budget;
      EXPECT_EQ(test::ReadBytes(dir / "keep.pal"), old) << "edge " << edge << " budget " << budget;
      // The listing also shows that the failed save left no partial file under another name.
      EXPECT_EQ(FilesIn(dir.path()), std::vector<fs::path>{"keep.pal"});
    }
  }
}

TEST(PaletteFile, JapaneseFileNames) {
  test::TempDir dir;
  const fs::path raw = dir.path() / fs::path(u8"パレット_通常.pal");
  const fs::path edge = dir.path() / fs::path(u8"パレット_EDGE.pal");
  FrameSequence frames = Sprite();
  frames[0].palette = Varied();
  ASSERT_TRUE(SavePalette(frames, raw, false));
  ASSERT_TRUE(SavePalette(frames, edge, true));
  EXPECT_EQ(fs::file_size(raw), kRawPaletteFileSize);
  EXPECT_EQ(fs::file_size(edge), kEdgePaletteFileSize);

  // EDGE is loaded first, which zeroes the fourth bytes; the raw file must then bring them back.
  // Frame 2 is the one checked because the test never assigned it this palette itself.
  ASSERT_TRUE(LoadPalette(frames, edge, false));
  EXPECT_EQ(frames[2].palette, WithoutFourth(Varied()));
  ASSERT_TRUE(LoadPalette(frames, raw, false));
  EXPECT_EQ(frames[2].palette, Varied());
  FrameSequence none;
  EXPECT_FALSE(LoadPalette(none, raw, false));
}

}  // namespace
}  // namespace tessel
