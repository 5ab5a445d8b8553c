// Palette files: the raw layout (256 × red, green, blue, fourth byte; 1024 bytes, the same as an
// SPR file's palette block) and the EDGE layout ("EDGE PAL\0", one byte, 256 × red, green, blue;
// 778 bytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "formats/error.h"
#include "frames/sprite_frame.h"

namespace tessel {

inline constexpr std::size_t kRawPaletteFileSize = 1024;
inline constexpr std::size_t kEdgePaletteFileSize = 778;
// Palette files are read whole; nothing larger is one (the game's own are 1028 bytes).
inline constexpr std::size_t kMaxPaletteFileSize = 64 * 1024;

// Recognises the layout by its first nine bytes and decodes it. Files shorter than their layout
// fail with kPaletteTooShort; raw files longer than 1024 bytes use their first 1024.
Status DecodePalette(std::span<const std::uint8_t> bytes, Palette& out);
std::vector<std::uint8_t> EncodePalette(const Palette& palette, bool edge);

// Imposes the palette on every frame, or with `approximate` remaps every 8-bit frame onto it.
void ApplyPalette(FrameSequence& frames, const Palette& palette, bool approximate);

// Reads a palette file and applies it to every frame. False, with no frame changed, for an empty
// sequence, a file that cannot be read, a file larger than kMaxPaletteFileSize (kFileTooLarge,
// refused before reading) or too short for its layout.
bool LoadPalette(FrameSequence& frames, const std::filesystem::path& path, bool approximate,
                 Status* why = nullptr);
bool LoadPalette(const std::filesystem::path& path, bool approximate);

// Writes frame 0's palette in the raw or the EDGE layout, atomically. False for an empty sequence
// (no file created) or a failed write.
bool SavePalette(const FrameSequence& frames, const std::filesystem::path& path, bool edge,
                 Status* why = nullptr);
bool SavePalette(const std::filesystem::path& path, bool edge);

}  // namespace tessel
