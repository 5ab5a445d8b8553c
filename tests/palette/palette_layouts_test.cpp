// Palette files of other editors, each built here the way its editor lays it out, read by
// content; every layout written and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/palette_file.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the length from the view, so no terminating zero ends up in the file bytes.
Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Entry i: red i, green 255 - i, blue 3i (mod 256), fourth byte 0.
PaletteEntry Ramp(int i) {
  // Written in the struct's order of blue, green, red, fourth. Entry 100 is red 100, green 155 and
  // blue 44 (300 - 256), so swapped channels show up.
  return {static_cast<std::uint8_t>(3 * i), static_cast<std::uint8_t>(255 - i),
          static_cast<std::uint8_t>(i), 0};
}

// A palette whose first `n` entries are the ramp and the rest black.
Palette RampPalette(int n) {
  Palette p{};
  for (int i = 0; i < n; ++i)
    p[static_cast<std::size_t>(i)] = Ramp(i);
  return p;
}

// Formats one ramp entry. The index is always passed as a fourth value; printf ignores surplus
// arguments, so a format with three conversions simply leaves it out. The format must not ask for
// more than these four integers, and the result is cut at 79 characters.
std::string Line(const char* format, int i) {
  const PaletteEntry e = Ramp(i);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, format, e.red, e.green, e.blue, i);
  return buffer;
}

// Paint Shop Pro: CR LF lines. Aseprite and GraphicsGale write the same layout with LF.
Bytes Jasc(int count, int lines, const char* eol) {
  // The header states count while lines colours follow. Passing different values, such as 4 and 3,
  // builds a file that contradicts its own header.
  std::string s = std::string("JASC-PAL") + eol + "0100" + eol + std::to_string(count) + eol;
  for (int i = 0; i < lines; ++i)
    s += Line("%d %d %d", i) + eol;
  return Text(s);
}

// GIMP: a header, a name, columns, a comment, then right-aligned numbers and a colour name.
Bytes Gimp(int count) {
  std::string s = "GIMP Palette\nName: Sprite\nColumns: 8\n#\n# from a test\n";
  for (int i = 0; i < count; ++i)
    s += Line("%3d %3d %3d\tcolour %d", i) + "\n";
  return Text(s);
}

// Photoshop: 256 RGB triples, then optionally the colours in use and the transparent index, both
// big-endian.
Bytes Act(int entries, int inUse = -1, int transparent = 0xFFFF) {
  // Entries from the given number on are black. With inUse at -1 the result is the plain 768 bytes
  // and transparent is not used; otherwise the four-byte trailer makes it 772. An inUse of 256 is
  // stored as 1, 0, and the default transparent value as 0xFF, 0xFF.
  Bytes b;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = i < entries ? Ramp(i) : PaletteEntry{};
    b.insert(b.end(), {e.red, e.green, e.blue});
  }
  if (inUse >= 0) {
    b.insert(b.end(),
             {static_cast<std::uint8_t>(inUse >> 8), static_cast<std::uint8_t>(inUse),
              static_cast<std::uint8_t>(transparent >> 8), static_cast<std::uint8_t>(transparent)});
  }
  return b;
}

// Appends the n lowest bytes of v, least significant first: 0x0300 with n = 2 gives 0x00, 0x03. n
// may be at most 4, since a 32-bit value cannot be shifted by 32.
void PutLe(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i)
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Windows: a RIFF form "PAL " holding a "data" chunk (a LOGPALETTE: version 0x300, count, then
// red, green, blue, flags per entry). `before` adds an unrelated chunk of odd size first.
Bytes Riff(int count, bool before = false, int declared = -1) {
  // The chunks are collected first because the RIFF header in front of them needs their total
  // size.
  Bytes chunks;
  if (before) {
    chunks.insert(chunks.end(), {'o', 'f', 'f', 'l'});
    // The size field says 3 although four bytes follow: RIFF pads odd chunks to an even length
    // without counting the pad. A reader that skips only three bytes misses the data chunk.
    PutLe(chunks, 3, 4);
    chunks.insert(chunks.end(), {1, 2, 3, 0});  // three bytes and the pad byte
  }
  chunks.insert(chunks.end(), {'d', 'a', 't', 'a'});
  // The chunk size always follows the real count, while declared changes only the count stored
  // inside, so the two can be made to disagree.
  PutLe(chunks, static_cast<std::uint32_t>(4 + 4 * count), 4);
  PutLe(chunks, 0x0300, 2);
  PutLe(chunks, static_cast<std::uint32_t>(declared >= 0 ? declared : count), 2);
  for (int i = 0; i < count; ++i) {
    const PaletteEntry e = Ramp(i);
    chunks.insert(chunks.end(), {e.red, e.green, e.blue, 0});
  }
  Bytes b = {'R', 'I', 'F', 'F'};
  // The size covers the form type and the chunks but not the first eight bytes. For 256 colours
  // the chunks take 8 + 4 + 1024 = 1036 bytes, the field says 1040 and the file has 1048.
  PutLe(b, static_cast<std::uint32_t>(4 + chunks.size()), 4);
  b.insert(b.end(), {'P', 'A', 'L', ' '});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

TEST(PaletteLayouts, FilesAsTheirEditorsWriteThem) {
  Bytes bom = Gimp(3);
  bom.insert(bom.begin(), {0xEF, 0xBB, 0xBF});
  struct Case {
    const char* name;
    Bytes bytes;
    PaletteKind kind;
    int colours;
  };
  // Zero means different things here: a JASC-PAL count of 0 gives an all-black palette, while 0
  // colours in use in a Photoshop trailer means all 256. With 5 in use, the triples from entry 5
  // on are present but read as black. The transparent index changes no colour.
  const std::vector<Case> cases = {
      {"JASC-PAL, 256 colours, CR LF", Jasc(256, 256, "\r\n"), PaletteKind::kJasc, 256},
      {"JASC-PAL, 16 colours, LF", Jasc(16, 16, "\n"), PaletteKind::kJasc, 16},
      {"JASC-PAL, no colours", Jasc(0, 0, "\n"), PaletteKind::kJasc, 0},
      {"GIMP, 256 colours", Gimp(256), PaletteKind::kGimp, 256},
      {"GIMP, 3 colours", Gimp(3), PaletteKind::kGimp, 3},
      {"GIMP with a byte order mark", bom, PaletteKind::kGimp, 3},
      {"Photoshop, 768 bytes", Act(256), PaletteKind::kAct, 256},
      {"Photoshop, 772 bytes, 5 in use", Act(256, 5), PaletteKind::kAct, 5},
      {"Photoshop, 772 bytes, 0 in use", Act(256, 0, 0), PaletteKind::kAct, 256},
      {"Photoshop, 772 bytes, transparent index 7", Act(256, 256, 7), PaletteKind::kAct, 256},
      {"RIFF, 256 colours", Riff(256), PaletteKind::kRiff, 256},
      {"RIFF, 16 colours after another chunk", Riff(16, true), PaletteKind::kRiff, 16},
  };
  for (const Case& c : cases) {
    // Starts out filled with other colours, so black entries at the end must come from the
    // decoder. The kind starts as kRaw, which no case expects.
    Palette palette = test::DistinctPalette(1);
    PaletteKind kind = PaletteKind::kRaw;
    const Status s = DecodePalette(c.bytes, palette, &kind);
    ASSERT_TRUE(s.ok()) << c.name << ": " << Describe(s);
    EXPECT_EQ(kind, c.kind) << c.name;
    // Fewer than 256 colours: the rest black.
    EXPECT_EQ(palette, RampPalette(c.colours)) << c.name;
  }
}

TEST(PaletteLayouts, EveryLayoutRoundTrips) {
  Palette palette = test::DistinctPalette(5);
  // One non-zero fourth byte is enough to tell the layouts that keep it from those that drop it.
  palette[3].fourth = 0x44;
  Palette noFourth = palette;
  noFourth[3].fourth = 0;
  // Runs over the program's own list of formats, so a layout added there is tested here as well;
  // if it keeps the fourth byte, keepsFourth below has to name it.
  for (const PaletteFormat& f : PaletteFormats()) {
    const Bytes bytes = EncodePalette(palette, f.kind);
    Palette back{};
    PaletteKind kind = PaletteKind::kRaw;
    ASSERT_TRUE(DecodePalette(bytes, back, &kind).ok()) << f.name;
    EXPECT_EQ(kind, f.kind) << f.name;
    const bool keepsFourth = f.kind == PaletteKind::kRaw || f.kind == PaletteKind::kRiff;
    EXPECT_EQ(back, keepsFourth ? palette : noFourth) << f.name;
    EXPECT_EQ(EncodePalette(back, f.kind), bytes) << f.name << ": written again, the same bytes";
  }
  // The Photoshop layout is written with its four-byte trailer, 768 + 4. RIFF is 12 bytes of
  // header, 8 of chunk header, 4 of version and count, and 1024 of colours.
  EXPECT_EQ(EncodePalette(palette, PaletteKind::kAct).size(), 772u);
  EXPECT_EQ(EncodePalette(palette, PaletteKind::kRiff).size(), 1048u);
  // The newline and the tabs are dropped from the name. If the newline stayed, the rest of the
  // name would become a line of its own that looks like a colour.
  const Bytes gimp = EncodePalette(palette, PaletteKind::kGimp, "walk\n255 0 0\tred");
  EXPECT_TRUE(
      std::string(gimp.begin(), gimp.end()).starts_with("GIMP Palette\nName: walk255 0 0red\n"))
      << "a name stays on its line";
}

TEST(PaletteLayouts, MoreThan256ColoursAreRefused) {
  Bytes jasc = Jasc(257, 257, "\n");
  // Each is one colour over the limit. A Photoshop file has room for only 256 triples, so there
  // the excess exists only in the trailer's count.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"JASC-PAL", jasc},
      {"GIMP", Gimp(257)},
      {"Photoshop", Act(256, 257)},
      {"RIFF", Riff(257)},
  };
  for (const auto& [name, bytes] : cases) {
    Palette palette = test::DistinctPalette(2);
    EXPECT_EQ(DecodePalette(bytes, palette).error, FormatError::kTooManyColours) << name;
    EXPECT_EQ(palette, test::DistinctPalette(2)) << name << ": output untouched";
  }
}

TEST(PaletteLayouts, DamagedFilesAreRefused) {
  Bytes riffCut = Riff(16);
  // Cuts into the last entry, 88 bytes down to 85, while the sizes in the headers still describe
  // the whole file.
  riffCut.resize(riffCut.size() - 3);
  Bytes gimpJunk = Gimp(2);
  const Bytes junk = Text("not a colour\n");
  gimpJunk.insert(gimpJunk.end(), junk.begin(), junk.end());
  struct Case {
    const char* name;
    Bytes bytes;
    FormatError error;
  };
  // Data that ends too early gives kPaletteTooShort; data that is present but contradicts itself
  // gives kBadPalette. The RIFF count of 9 needs 4 + 36 = 40 bytes, but its complete chunk has 20,
  // so that is bad and not short. 767 and 1023 bytes are one less than a plain Photoshop and a raw
  // file.
  const std::vector<Case> cases = {
      {"JASC-PAL with fewer lines than its count", Jasc(4, 3, "\n"), FormatError::kPaletteTooShort},
      {"JASC-PAL with more lines than its count", Jasc(3, 4, "\n"), FormatError::kBadPalette},
      {"JASC-PAL signature only", Text("JASC-PAL\n"), FormatError::kPaletteTooShort},
      {"JASC-PAL count not a number", Text("JASC-PAL\n0100\nmany\n"), FormatError::kBadPalette},
      {"JASC-PAL value above 255", Text("JASC-PAL\n0100\n1\n1 256 3\n"), FormatError::kBadPalette},
      {"JASC-PAL negative value", Text("JASC-PAL\n0100\n1\n1 -2 3\n"), FormatError::kBadPalette},
      {"JASC-PAL two values", Text("JASC-PAL\n0100\n1\n1 2\n"), FormatError::kBadPalette},
      {"GIMP with a line that is no colour", gimpJunk, FormatError::kBadPalette},
      {"RIFF cut inside its colours", riffCut, FormatError::kPaletteTooShort},
      {"RIFF count beyond its chunk", Riff(4, false, 9), FormatError::kBadPalette},
      {"RIFF without a data chunk", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'P', 'A', 'L', ' '},
       FormatError::kPaletteTooShort},
      {"767 bytes", Bytes(767, 1), FormatError::kPaletteTooShort},
      {"1023 bytes", Bytes(1023, 1), FormatError::kPaletteTooShort},
  };
  for (const Case& c : cases) {
    Palette palette = test::DistinctPalette(3);
    EXPECT_EQ(DecodePalette(c.bytes, palette).error, c.error) << c.name;
    EXPECT_EQ(palette, test::DistinctPalette(3)) << c.name << ": output untouched";
  }
}

TEST(PaletteLayouts, TheSuffixChoosesTheLayoutToWrite) {
  struct Case {
    const char* path;
    std::optional<PaletteKind> kind;
  };
  // Case does not matter, only the last extension counts, and a bare "gpl" without a dot is no
  // suffix. An unknown suffix gives no layout instead of a default.
  const Case cases[] = {
      {"walk.gpl", PaletteKind::kGimp}, {"WALK.GPL", PaletteKind::kGimp},
      {"walk.act", PaletteKind::kAct},  {"walk.pal", PaletteKind::kRaw},
      {"walk.PAL", PaletteKind::kRaw},  {"walk.txt", std::nullopt},
      {"walk.gpl.bak", std::nullopt},   {"gpl", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaletteKindForSuffix(c.path), c.kind) << c.path;
}

// Reading goes by content: a GIMP palette named .act loads as GIMP, not as a Photoshop file.
TEST(PaletteLayouts, LoadingIgnoresTheSuffix) {
  test::TempDir dir;
  test::WriteBytes(dir / "named.act", Gimp(4));
  FrameSequence frames = {test::PatternFrame(3, 2, 8, 1)};
  Status why;
  ASSERT_TRUE(LoadPalette(frames, dir / "named.act", false, &why)) << Describe(why);
  // The four colours are followed by black, so nothing of the frame's earlier palette remains.
  EXPECT_EQ(frames[0].palette, RampPalette(4));
}

}  // namespace
}  // namespace tessel
