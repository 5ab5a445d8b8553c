/*
 * Saves the frames as a PNG run and leads a single frame's failure with the name of its file.
 */
#include "cli/png_run.h"

#include "cli/paths.h"
#include "formats/error.h"

namespace tessel::cli {

std::string SavePngRunReporting(const std::vector<RgbaImage>& frames,
                                const std::filesystem::path& first) {
  Status s = SavePngRun(frames, first);
  if (s) return {};
  if (s.item < 0) return Describe(s);
  const auto k = static_cast<std::size_t>(s.item);
  // The file name now tells which frame.
  s.item = -1;
  return Display(PngRunFile(first, k).filename()) + ": " + Describe(s);
}

}  // namespace tessel::cli
