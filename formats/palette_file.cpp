#include "formats/palette_file.h"

#include <algorithm>
#include <array>

#include "formats/file_io.h"
#include "formats/palette_match.h"

namespace tessel {
namespace {

void Report(Status* why, const Status& status) {
  if (why != nullptr) *why = status;
}

}  // namespace

MatchReport ApplyPalette(FrameSequence& frames, const Palette& palette, bool approximate) {
  MatchReport report;
  if (!approximate) {
    for (SpriteFrame& frame : frames)
      frame.palette = palette;
    return report;
  }
  // The frames are matched one after the other onto the palette as the frames before them left
  // it, so that a spare entry one frame takes is not given to another: all 8-bit frames end on
  // one palette, the one an SPR file stores for all of them.
  Palette shared = palette;
  IndexSet held;
  for (SpriteFrame& frame : frames) {
    if (!MatchPalette(shared, frame, held, &report)) continue;  // not 8-bit: stays as it is
    shared = frame.palette;
    held |= UsedIndices(frame);
  }
  for (SpriteFrame& frame : frames) {
    if (frame.infoHeader.biBitCount == 8) frame.palette = shared;
  }
  return report;
}

bool LoadPalette(FrameSequence& frames, const std::filesystem::path& path, bool approximate,
                 Status* why, MatchReport* report) {
  if (frames.empty()) {
    Report(why, Status::Fail(FormatError::kNoFrames));
    return false;
  }
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(path, bytes, kMaxPaletteFileSize);
  Palette palette{};
  if (status.ok()) status = DecodePalette(bytes, palette);
  Report(why, status);
  if (!status.ok()) return false;
  const MatchReport matched = ApplyPalette(frames, palette, approximate);
  if (report != nullptr) *report = matched;
  return true;
}

bool SavePalette(const FrameSequence& frames, const std::filesystem::path& path, bool edge,
                 Status* why) {
  if (frames.empty()) {
    Report(why, Status::Fail(FormatError::kNoFrames));
    return false;
  }
  const std::vector<std::uint8_t> bytes = EncodePalette(frames.front().palette, edge);
  const Status status = WriteFileAtomically(path, bytes);
  Report(why, status);
  return status.ok();
}

}  // namespace tessel
