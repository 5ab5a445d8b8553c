// Palette files in the layouts other editors use:
//   raw        256 x red, green, blue, fourth byte; 1024 bytes, the same as an SPR file's palette
//   EDGE       "EDGE PAL\0", one byte, 256 x red, green, blue; 778 bytes
//   JASC-PAL   text: "JASC-PAL", "0100", the count, then one "red green blue" line per colour
//   GIMP       text: "GIMP Palette", optional "Name:" and "Columns:" lines and # comments, then
//              "red green blue" and an optional colour name per line (.gpl)
//   Photoshop  256 x red, green, blue (768 bytes), optionally followed by a big-endian count of the
//              colours in use and the transparent index (772 bytes) (.act)
//   RIFF       "RIFF", size, "PAL ", then a "data" chunk: version, count, count x red, green,
//              blue, flags (Windows palettes)
// Files are recognised by content: a signature, or else the exact size of a Photoshop file, or
// else a raw palette. A file with fewer than 256 colours leaves the rest black; one with more is
// refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/error.h"
#include "formats/palette_match.h"
#include "frames/sprite_frame.h"

namespace tessel {

inline constexpr std::size_t kRawPaletteFileSize = 1024;
inline constexpr std::size_t kEdgePaletteFileSize = 778;
// Palette files are read whole; nothing larger is one (the game's own are 1028 bytes).
inline constexpr std::size_t kMaxPaletteFileSize = 64 * 1024;

enum class PaletteKind : std::uint8_t { kRaw, kEdge, kJasc, kGimp, kAct, kRiff };

struct PaletteFormat {
  PaletteKind kind;
  std::string_view name;       // for dialog filters and messages: "JASC-PAL"
  std::u16string_view suffix;  // lower case, with its dot
};

// Every layout, raw first (the default).
std::span<const PaletteFormat> PaletteFormats();

// The layout to write for a file name: .gpl GIMP, .act Photoshop, .pal raw (EDGE, JASC-PAL and
// RIFF share that suffix and are chosen by kind); nothing for other names. ASCII case ignored.
std::optional<PaletteKind> PaletteKindForSuffix(const std::filesystem::path& path);

// Recognises the layout by content and decodes it; `kind`, when given, receives the layout on
// success. Raw files longer than 1024 bytes use their first 1024; a Photoshop file's transparent
// index is ignored (the background is index 0 whatever it says). Fails with kPaletteTooShort for
// a file shorter than its layout, kBadPalette for text or chunks that break theirs,
// kTooManyColours for more than 256 colours; `out` is only written on success.
Status DecodePalette(std::span<const std::uint8_t> bytes, Palette& out,
                     PaletteKind* kind = nullptr);

// The palette as a file of that layout. The fourth bytes survive the raw layout and RIFF's flags
// only. `name` is the palette's name where the layout has one (GIMP); control characters in it
// are dropped.
std::vector<std::uint8_t> EncodePalette(const Palette& palette, PaletteKind kind,
                                        std::string_view name = "Tessel");
// The raw or the EDGE layout.
std::vector<std::uint8_t> EncodePalette(const Palette& palette, bool edge);

// Imposes the palette on every frame, or with `approximate` remaps every 8-bit frame onto it
// (palette_match.h), one after the other, so that a spare entry goes to at most one frame's
// colour and every 8-bit frame ends on the same palette; 24-bit frames keep theirs. Returns what
// the remapping approximated, over all frames (nothing when imposing).
MatchReport ApplyPalette(FrameSequence& frames, const Palette& palette, bool approximate);

// Reads a palette file and applies it to every frame. False, with no frame changed, for an empty
// sequence, a file that cannot be read, a file larger than kMaxPaletteFileSize (kFileTooLarge,
// refused before reading) or too short for its layout. `report`, when given, receives
// ApplyPalette's report.
bool LoadPalette(FrameSequence& frames, const std::filesystem::path& path, bool approximate,
                 Status* why = nullptr, MatchReport* report = nullptr);

// Writes frame 0's palette in the raw or the EDGE layout, atomically. False for an empty sequence
// (no file created) or a failed write.
bool SavePalette(const FrameSequence& frames, const std::filesystem::path& path, bool edge,
                 Status* why = nullptr);

}  // namespace tessel
