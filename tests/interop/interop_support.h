// What the interop tests share: a sprite like the real ones, the other programs (Pillow,
// ImageMagick, gdk-pixbuf, GIMP) run through editors.py or directly, and checks that compare what
// a frame shows rather than how a file stores it.
#pragma once

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "frames/sprite_frame.h"
#include "support/test_support.h"

namespace tessel::test {

// Pure magenta, the community's background colour, at index 0 of the sprite's palette.
inline constexpr std::uint32_t kMagenta = 0xFF00FF;

// A palette as real sprites have them: magenta at index 0 and again at 199 (not used by any
// pixel), fourth bytes that are not zero, a pair of equal entries (119, 120) that frames both
// use and, with `spares`, entries 230-255 repeating entry 229 (spares for new colours). Without
// spares every entry from 1 to 255 but 199 and 120 is a colour of its own: a full palette.
Palette LoopPalette(bool spares);

// Four 8-bit frames on LoopPalette(spares): odd and even widths (every width mod 4), background
// runs of index 0, and every visible index from 1 to 198 but 199's colour, 119 and 120 included.
FrameSequence LoopSprite(bool spares);

// The colour editors.py gives entry i of the palettes it writes (the same formula).
std::uint32_t EditorPaletteColour(int i);

// A file as Pillow reads it (editors.py dump).
std::vector<PillowView> PillowReads(const std::vector<std::filesystem::path>& files);

// A file as gdk-pixbuf reads it (editors.py pixbuf): RGBA, rows top first.
struct PixbufView {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<int> rgba;
  std::array<int, 4> At(int x, int top) const;
};
PixbufView PixbufRead(const std::filesystem::path& file);

// Whether a program is there: Pillow, ImageMagick's convert, gdk-pixbuf with python3-gi, GIMP.
bool HavePillow();
bool HaveImageMagick();
bool HavePixbuf();
bool HaveGimp();
// Whether this tessel-cli writes PNG runs (`convert x.spr x_000.png`).
bool CliWritesPng();

// Runs editors.py with `args`; fails the test (and returns false) when it exits non-zero.
bool Editors(const std::vector<std::string>& args, std::string* out = nullptr);
// Runs Debian's ImageMagick (/usr/bin/convert) with `args`.
bool Magick(const std::vector<std::string>& args);

// What an 8-bit frame shows at (x, top): red, green, blue, alpha (index 0 transparent); a 24-bit
// frame its pixel and alpha plane.

// `back` shows every pixel of `original` in the same colour: index 0 exactly where `original`
// has it, a visible index showing the same red, green and blue elsewhere; with `sameIndices`
// every index equal too. `skip` pixels ((x, top)) are left out.
void ExpectSameColours(const SpriteFrame& original, const SpriteFrame& back,
                       const std::string& what, bool sameIndices,
                       const std::set<std::pair<int, int>>& skip = {});

// A sprite like LoopSprite(spares) written as walk.spr and exported as run/walk_000.SUFFIX, as
// `tessel-cli convert walk.spr run/walk_000.SUFFIX` does.
struct Exported {
  TempDir dir;
  FrameSequence sprite;
  std::filesystem::path first;
};
void Export(Exported& e, bool spares, const std::string& suffix);

// Reads the run back (`tessel-cli convert run/walk_000.SUFFIX back.spr` with `options`) after
// the frames `edited` were re-saved by another program: nothing said on stderr, the palette the
// same (its fourth bytes too, unless file 0 was re-saved), every frame showing its colours and
// its background at index 0, the frames not edited with the very same indices, the edited ones
// too when `sameIndices`.
void ExpectRunComesBack(const Exported& e, const std::vector<int>& edited, bool sameIndices,
                        const std::vector<std::string>& options = {});

// The files of a run named by its first file.
std::vector<std::filesystem::path> RunFiles(const std::filesystem::path& first, int count);

}  // namespace tessel::test
