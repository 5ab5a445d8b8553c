/*
 * Builds the test sprite, sends it through tessel-cli and other programs, and compares what comes
 * back pixel by pixel. Export writes the sprite and converts it to a run of files, Editors or
 * Magick can then change files, and ExpectRunComesBack converts the run back and compares it with
 * the sprite held in the same Exported. Python and convert are started through Shell; the Have
 * probes call it directly, so a missing program is an answer rather than a test failure.
 */
#include "interop_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "cli_runner.h"
#include "formats/names.h"
#include "formats/palette_match.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Single quotes stop the shell from reading anything inside them except another single quote, so
// each of those closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs a shell command; its standard output goes to `out` when given.
int Shell(const std::string& command, std::string* out) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[65536];
  // Reads to the end even when nobody wants the output, so the command neither blocks on a full
  // pipe nor dies writing to a closed one.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    if (out != nullptr) out->append(buffer, n);
  }
  // This is the wait status, not the exit code: on Linux an exit code of 1 comes back as 256, so
  // callers compare with 0 only.
  return pclose(pipe);
}

std::array<int, 4> RgbaAt(const std::vector<int>& rgba, int width, int x, int top) {
  const std::size_t i = 4 * (static_cast<std::size_t>(top) * width + x);
  // Past the end, as with the empty buffer of a failed read, the answer is four -1s, which equal
  // no real channel value.
  if (i + 3 >= rgba.size()) return {-1, -1, -1, -1};
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace

Palette LoopPalette(bool spares) {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    // Green falls by one per entry, which keeps all 256 colours distinct until the overrides
    // below. Entry 1 is blue 57, green 254, red 1, fourth byte 36.
    p[i] = {static_cast<std::uint8_t>((i * 7 + 50) % 256), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 29 + 7) % 256)};
  }
  p[0] = {0xFF, 0x00, 0xFF, 0x5A};
  p[199] = {0xFF, 0x00, 0xFF, 0x11};
  p[120] = {p[119].blue, p[119].green, p[119].red, 0x33};
  if (spares) {
    for (int i = 230; i < 256; ++i)
      p[i] = p[229];
  }
  return p;
}

FrameSequence LoopSprite(bool spares) {
  const Palette palette = LoopPalette(spares);
  constexpr int kSizes[4][2] = {{7, 5}, {12, 9}, {30, 4}, {33, 11}};
  FrameSequence frames;
  for (int k = 0; k < 4; ++k) {
    SpriteFrame f = MakeFrame(kSizes[k][0], kSizes[k][1], 8, palette);
    for (int top = 0; top < kSizes[k][1]; ++top) {
      for (int x = 0; x < kSizes[k][0]; ++x) {
        const int v = (x * 31 + top * 17 + k * 13) % 97;
        // 35 of the 97 remainders become background; the rest land on 1 to 198, so 199 is never
        // used. In frame 0's top row, x = 1 gives v = 31 and index 0, while x = 2 gives v = 62 and
        // index 1 + 76 % 198 = 77.
        const int index = v < 35 ? 0 : 1 + (x * 7 + top * 13 + k * 29 + v) % 198;
        f.pixels[RowOf(f, top) + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
      }
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

std::uint32_t EditorPaletteColour(int i) {
  if (i == 0) return kMagenta;
  return static_cast<std::uint32_t>((i * 5 + 3) % 256) << 16 |
         static_cast<std::uint32_t>(255 - i) << 8 | static_cast<std::uint32_t>((i * 11) % 256);
}

std::array<int, 4> PixbufView::At(int x, int top) const {
  return RgbaAt(rgba, width, x, top);
}

bool Editors(const std::vector<std::string>& args, std::string* out) {
  std::string command = "/usr/bin/python3 " + Quoted(TESSEL_EDITORS_SCRIPT);
  for (const std::string& a : args)
    command += " " + Quoted(a);
  const int status = Shell(command, out);
  // Records a failure but lets the function go on, so the caller still gets false and can give up
  // on the output.
  EXPECT_EQ(status, 0) << command;
  return status == 0;
}

bool Magick(const std::vector<std::string>& args) {
  std::string command = "/usr/bin/convert";
  for (const std::string& a : args)
    command += " " + Quoted(a);
  const int status = Shell(command, nullptr);
  EXPECT_EQ(status, 0) << command;
  return status == 0;
}

std::vector<PillowView> PillowReads(const std::vector<fs::path>& files) {
  std::vector<std::string> args = {"dump"};
  for (const fs::path& f : files)
    args.push_back(f.string());
  std::string out;
  // One process handles all the files. The result can be dropped because Editors has already
  // recorded a failure.
  Editors(args, &out);
  const std::vector<std::string> lines = Lines(out);
  return ParsePillowDump(lines, files.size());
}

PixbufView PixbufRead(const fs::path& file) {
  std::string out;
  PixbufView v;
  if (!Editors({"pixbuf", file.string()}, &out)) return v;
  const std::vector<std::string> lines = Lines(out);
  // The answer has to be two lines: width, height and an alpha flag, then the channel values.
  // Anything else returns the view still empty, with width 0 and -1s from At.
  if (lines.size() != 2) return v;
  const std::vector<int> head = Numbers(lines[0]);
  if (head.size() != 3) return v;
  v.width = head[0];
  v.height = head[1];
  v.hasAlpha = head[2] != 0;
  v.rgba = Numbers(lines[1]);
  return v;
}

bool HavePillow() {
  return Shell("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1", nullptr) == 0;
}

bool HaveImageMagick() {
  // The pipeline's status is grep's, so a convert that does not name itself ImageMagick counts as
  // absent.
  return Shell("/usr/bin/convert -version 2>/dev/null | grep -q ImageMagick", nullptr) == 0;
}

bool HavePixbuf() {
  return Shell(
             "/usr/bin/python3 -c \"import gi; gi.require_version('GdkPixbuf', '2.0'); "
             "from gi.repository import GdkPixbuf\" >/dev/null 2>&1",
             nullptr) == 0;
}

bool HaveGimp() {
  return Shell("command -v gimp >/dev/null 2>&1", nullptr) == 0;
}

bool CliWritesPng() {
  static const bool writes = [] {
    TempDir dir;
    SpriteFrame f = MakeFrame(1, 1, 8, LoopPalette(true));
    WriteSprite(dir / "probe.spr", {f});
    const CliResult r = RunCli({"convert", Arg(dir / "probe.spr"), Arg(dir / "probe_000.png")});
    if (r.exitCode != 0 || !fs::exists(dir / "probe_000.png")) return false;
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / "probe_000.png");
    // A PNG file has the letters PNG in its second to fourth bytes, so the contents are checked
    // and not just the file's name.
    return bytes.size() > 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
  }();
  return writes;
}

void ExpectSameColours(const SpriteFrame& original, const SpriteFrame& back,
                       const std::string& what, bool sameIndices,
                       const std::set<std::pair<int, int>>& skip) {
  // These assertions end only this function, not the calling test. They come first because the
  // loops use the original's size to read both frames.
  ASSERT_EQ(back.infoHeader.biBitCount, 8) << what;
  ASSERT_EQ(back.infoHeader.biWidth, original.infoHeader.biWidth) << what;
  ASSERT_EQ(back.infoHeader.biHeight, original.infoHeader.biHeight) << what;
  int wrong = 0;
  int backgroundLost = 0;  // background pixels no longer index 0: an opaque box in the game
  int holes = 0;           // visible pixels that became index 0
  for (int top = 0; top < original.infoHeader.biHeight; ++top) {
    for (int x = 0; x < original.infoHeader.biWidth; ++x) {
      if (skip.contains({x, top})) continue;
      const int o = IndexAt(original, x, top);
      const int b = IndexAt(back, x, top);
      // Without sameIndices a visible pixel may move to another entry of the same colour: 120
      // coming back as 119 passes, but 120 coming back as 0 fails whatever colour entry 0 has.
      const bool ok = sameIndices ? o == b
                      : o == 0    ? b == 0
                                  : b != 0 && Rgb(original.palette[static_cast<std::size_t>(o)]) ==
                                               Rgb(back.palette[static_cast<std::size_t>(b)]);
      if (ok) continue;
      backgroundLost += o == 0 ? 1 : 0;
      holes += o != 0 && b == 0 ? 1 : 0;
      if (++wrong <= 3) {
        ADD_FAILURE() << what << ": pixel " << x << "," << top << " was index " << o
                      << ", is index " << b;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what << ": pixels that changed, " << backgroundLost
                      << " of them background no longer at index 0, " << holes
                      << " visible ones now index 0";
}

void Export(Exported& e, bool spares, const std::string& suffix) {
  e.sprite = LoopSprite(spares);
  WriteSprite(e.dir / "walk.spr", e.sprite);
  e.first = e.dir / "run" / ("walk_000" + suffix);
  fs::create_directories(e.first.parent_path());
  const CliResult r = RunCli({"convert", Arg(e.dir / "walk.spr"), Arg(e.first)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(r.err.empty()) << r.err;
}

void ExpectRunComesBack(const Exported& e, const std::vector<int>& edited, bool sameIndices,
                        const std::vector<std::string>& options) {
  const auto isEdited = [&](std::size_t k) {
    return std::find(edited.begin(), edited.end(), static_cast<int>(k)) != edited.end();
  };
  std::vector<std::string> args = {"convert", Arg(e.first), Arg(e.dir / "back.spr")};
  args.insert(args.end(), options.begin(), options.end());
  const CliResult r = RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << "nothing approximated, nothing moved: " << r.err;
  const FrameSequence back = ReadSprite(e.dir / "back.spr");
  // Has to stop here on a mismatch: the palette check reads back[0], and the last loop uses one k
  // for both sequences.
  ASSERT_EQ(back.size(), e.sprite.size()) << "frames in their order";
  // The fourth bytes are not colour: a program that writes them as 0 into the run's first file
  // (whose colour map becomes the sprite's) leaves nothing that holds them.
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(Rgb(back[0].palette[i]), Rgb(e.sprite[0].palette[i])) << "palette entry " << i;
    if (!isEdited(0)) {
      EXPECT_EQ(back[0].palette[i].fourth, e.sprite[0].palette[i].fourth) << "entry " << i;
    }
  }
  for (std::size_t k = 0; k < back.size(); ++k) {
    // With edited = {1} and sameIndices false, frame 1 is held to its colours while frames 0, 2
    // and 3 must keep their exact indices.
    ExpectSameColours(e.sprite[k], back[k], "frame " + std::to_string(k),
                      !isEdited(k) || sameIndices);
  }
}

std::vector<fs::path> RunFiles(const fs::path& first, int count) {
  std::vector<fs::path> names;
  const std::u16string suffix = first.extension().u16string();
  for (int k = 0; k < count; ++k)
    names.push_back(SequenceFileName(first, k, suffix));
  return names;
}

}  // namespace tessel::test
