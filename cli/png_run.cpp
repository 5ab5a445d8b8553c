#include "cli/png_run.h"

#include <system_error>

#include "cli/paths.h"
#include "formats/bmp.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/image_formats.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "formats/png/png.h"

namespace tessel::cli {

namespace fs = std::filesystem;

fs::path PngRunFile(const fs::path& first, std::size_t k) {
  return SequenceFileName(first, static_cast<int>(k), GetImageFormat(ImageFormatId::kPng).suffix());
}

std::string SavePngRun(const std::vector<RgbaImage>& frames, const fs::path& first) {
  if (frames.size() > static_cast<std::size_t>(kMaxSequenceFiles)) {
    return Describe(Status::Fail(FormatError::kSequenceTooLong));
  }
  PendingOutputs pending;
  std::vector<std::uint8_t> bytes;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const RgbaImage& frame = frames[k];
    const fs::path target = PngRunFile(first, k);
    Status s = EncodeRgbaPng(static_cast<std::uint32_t>(frame.width),
                             static_cast<std::uint32_t>(frame.height), frame.pixels, bytes);
    if (s) s = pending.Add(target, bytes);
    if (!s) return Display(target.filename()) + ": " + Describe(s);
  }
  const std::vector<fs::path> tail = StaleRunTail(first, frames.size(), nullptr);
  if (const Status s = pending.CommitRun(tail); !s) return Describe(s);
  return {};
}

}  // namespace tessel::cli
