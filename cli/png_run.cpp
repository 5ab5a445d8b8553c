#include "cli/png_run.h"

#include <system_error>

#include "cli/paths.h"
#include "formats/bmp.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/image_formats.h"
#include "formats/names.h"
#include "formats/png/png.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

bool Exists(const fs::path& path) {
  std::error_code ec;
  const auto type = fs::symlink_status(path, ec).type();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

// The files of an old run past the new one's last file, under either spelling a reader accepts
// ("walk_012.png", and "Walk_012.PNG" for a run named Walk_000.PNG), up to the first number that
// has neither: readers stop there too.
std::vector<fs::path> StaleTail(const fs::path& first, std::size_t count) {
  std::vector<fs::path> tail;
  for (std::size_t k = count; k > 0 && k < static_cast<std::size_t>(kMaxSequenceFiles); ++k) {
    const fs::path names[] = {PngRunFile(first, k),
                              SequenceFileNameKeepingCase(first, static_cast<int>(k))};
    bool found = false;
    for (const fs::path& name : names) {
      if (!Exists(name)) continue;
      found = true;
      if (tail.empty() || tail.back() != name) tail.push_back(name);
    }
    if (!found) break;
  }
  return tail;
}

}  // namespace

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
  const std::vector<fs::path> tail = StaleTail(first, frames.size());
  if (const Status s = pending.CommitRun(tail); !s) return Describe(s);
  return {};
}

}  // namespace tessel::cli
