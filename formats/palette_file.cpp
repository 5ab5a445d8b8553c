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

void ApplyPalette(FrameSequence& frames, const Palette& palette, bool approximate) {
  for (SpriteFrame& frame : frames) {
    if (approximate) {
      MatchPalette(palette, frame);  // frames that are not 8-bit stay as they are
    } else {
      frame.palette = palette;
    }
  }
}

bool LoadPalette(FrameSequence& frames, const std::filesystem::path& path, bool approximate,
                 Status* why) {
  if (frames.empty()) {
    Report(why, Status::Fail(FormatError::kNoFrames));
    return false;
  }
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(path, bytes);
  Palette palette{};
  if (status.ok()) status = DecodePalette(bytes, palette);
  Report(why, status);
  if (!status.ok()) return false;
  ApplyPalette(frames, palette, approximate);
  return true;
}

bool LoadPalette(const std::filesystem::path& path, bool approximate) {
  return LoadPalette(g_frames, path, approximate);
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

bool SavePalette(const std::filesystem::path& path, bool edge) {
  return SavePalette(g_frames, path, edge);
}

}  // namespace tessel
