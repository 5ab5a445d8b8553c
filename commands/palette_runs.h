// The palettes of a frame sequence, kept compactly: frames next to each other that share a
// palette (usually all of them) store it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel {

struct PaletteRuns {
  struct Run {
    std::uint32_t count = 0;
    Palette palette{};
  };
  std::vector<Run> runs;

  std::size_t HeldBytes() const { return runs.capacity() * sizeof(Run); }
};

// Throws std::bad_alloc.
PaletteRuns CapturePalettes(const FrameSequence& frames);
// Gives the frames back the palettes captured from a sequence of the same length.
void RestorePalettes(const PaletteRuns& palettes, FrameSequence& frames);

}  // namespace tessel
