#include "cli/png_run.h"

namespace tessel::cli {

// Waits for the PNG writer of the formats library: each frame is to be encoded from its RGBA
// pixels and written with WriteFileAtomically, names[k] for frame k. Until then the run is
// refused before anything is written.
std::string SavePngRun(const std::vector<RgbaImage>& frames,
                       const std::vector<std::filesystem::path>& names) {
  (void)frames;
  (void)names;
  return "PNG output is not available in this build (write a GIF or a folder instead)";
}

}  // namespace tessel::cli
