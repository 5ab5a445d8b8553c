#pragma once

#include "frames/sprite_frame.h"

namespace tessel {

// Remaps an 8-bit frame onto `target` by exact colour equality: afterwards the frame's palette
// is the target, except for spare (repeated) target entries handed to colours the target lacks,
// and its pixels are renumbered so that they keep their colours wherever possible. False, with
// nothing changed, for a frame that is not 8-bit. Allocates nothing.
bool MatchPalette(const Palette& target, SpriteFrame& frame);

}  // namespace tessel
