/*
 * Run-length encodes the frames' palettes in order and writes them back by position: palettes A,
 * A, B become runs of 2 and 1.
 */
#include "commands/palette_runs.h"

namespace tessel {

PaletteRuns CapturePalettes(const FrameSequence& frames) {
  PaletteRuns out;
  for (const SpriteFrame& frame : frames) {
    if (out.runs.empty() || out.runs.back().palette != frame.palette) {
      out.runs.push_back({0, frame.palette});
    }
    ++out.runs.back().count;
  }
  // HeldBytes counts capacity, so spare room would inflate it.
  out.runs.shrink_to_fit();
  return out;
}

void RestorePalettes(const PaletteRuns& palettes, FrameSequence& frames) {
  std::size_t i = 0;
  for (const PaletteRuns::Run& run : palettes.runs) {
    // The bound on i keeps surplus runs from writing past the last frame.
    for (std::uint32_t k = 0; k < run.count && i < frames.size(); ++k, ++i)
      frames[i].palette = run.palette;
  }
}

}  // namespace tessel
