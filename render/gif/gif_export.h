// Actions as looping animated GIF files. A sprite whose images are all 8-bit keeps its own
// palette, entry for entry, with index 0 transparent; a sprite with 32-bit images gets a palette
// chosen for the action (its exact colours when there are at most 255, otherwise a median cut),
// index 0 again transparent. Pixels below half opacity are transparent. Every frame covers the
// whole canvas and clears it when it is done, so transparent parts never show the frame before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "formats/act.h"
#include "formats/error.h"
#include "frames/sprite_frame.h"
#include "render/compose.h"
#include "render/render.h"

namespace tessel {

// Pixels with less alpha than this are written transparent.
inline constexpr std::uint8_t kGifOpaqueFrom = 128;
// Browsers show frames of 0 or 1 centiseconds for 100 ms, so no frame is shorter than this.
inline constexpr int kGifShortestDelay = 2;

// A frame time in GIF centiseconds: rounded to the nearest, between kGifShortestDelay and 65535.
int GifDelay(double milliseconds);

// The frames (all of one size) as a GIF file held in memory. With `palette` the pixels are
// mapped onto it (exact colours where they are in it, the nearest entry other than 0 where a
// tint or a blend made new ones) and it is the file's colour table; without it one is chosen.
// Fails with kNoFrames for no frames and kWriteFailed when giflib refuses.
Status EncodeGif(const std::vector<RgbaImage>& frames, const std::vector<double>& milliseconds,
                 const Palette* palette, std::vector<std::uint8_t>& out);

// The sprite's palette when every image is 8-bit (the last 8-bit frame's, as the SPR writer
// saves it); false for a sprite with 24-bit frames.
bool IndexedOnlyPalette(const FrameSequence& frames, Palette& palette);

// Composes action `action` of `act` with the sprite's images, enlarged `scale` times, and writes
// it to `path` atomically, on `palette` when given (see EncodeGif). The failures of
// ComposeAction, EncodeGif and WriteFileAtomically.
Status SaveActionGif(const ActFile& act, std::size_t action, const ActionImages& images,
                     const Palette* palette, int scale, const std::filesystem::path& path);

}  // namespace tessel
