// Display images built from frame records for the preview window.
#pragma once

#include <QImage>

#include "frames/sprite_frame.h"

namespace tessel {

// Frame `index` of `frames` as a straight-alpha RGBA image (QImage::Format_RGBA8888), drawn by
// RenderFrame: with `transparency` index 0 of 8-bit frames and the alpha of 32-bit frames are
// transparent; without it the raw picture, every pixel opaque and index 0 in its palette colour.
// A null image when there is no frame at `index` (negative included) or its header describes no
// picture that can be drawn.
QImage CreateFrameBitmap(const FrameSequence& frames, int index, bool transparency = true);

}  // namespace tessel
