// Display images built from frame records for the preview window.
#pragma once

#include <QImage>

#include "frames/sprite_frame.h"

namespace tessel {

// A new image holding a copy of frame `index` of `frames`: 8-bit frames become Indexed8 images with
// the frame's palette, 24-bit frames RGB images. A null image when there is no frame at `index`
// (negative included), the frame's header describes no picture the preview can show, or memory
// runs out. The copy never reads past the frame's pixel array nor writes past the image; bytes
// the frame does not supply stay zero.
QImage CreateFrameBitmap(const FrameSequence& frames, int index);

}  // namespace tessel
