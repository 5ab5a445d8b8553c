/*
 * Encodes pictures one by one and gathers them in a PendingOutputs, which is committed as a run
 * once all of them have been added.
 */
#include "render/png_run.h"

#include <cstdint>

#include "formats/file_io.h"
#include "formats/image_formats.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "formats/png/png.h"
#include "formats/run_io.h"

namespace tessel {

namespace fs = std::filesystem;

fs::path PngRunFile(const fs::path& first, std::size_t k) {
  return SequenceFileName(first, static_cast<int>(k), GetImageFormat(ImageFormatId::kPng).suffix());
}

// The length limit is checked before any encoding, so a run that is too long costs no work.
Status SavePngRun(const std::vector<RgbaImage>& frames, const fs::path& first) {
  if (frames.size() > static_cast<std::size_t>(kMaxSequenceFiles)) {
    return Status::Fail(FormatError::kSequenceTooLong);
  }
  PendingOutputs pending;
  std::vector<std::uint8_t> bytes;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const RgbaImage& frame = frames[k];
    Status s = EncodeRgbaPng(static_cast<std::uint32_t>(frame.width),
                             static_cast<std::uint32_t>(frame.height), frame.pixels, bytes);
    if (s) s = pending.Add(PngRunFile(first, k), bytes);
    if (!s) {
      // If picture 3 can't be encoded or added, `item` is 3, and returning here skips CommitRun.
      s.item = static_cast<std::int32_t>(k);
      return s;
    }
  }
  return pending.CommitRun(StaleRunTail(first, frames.size(), nullptr));
}

}  // namespace tessel
