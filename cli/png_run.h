// The PNG side of `tessel-cli render`: an action's composited frames as a numbered PNG run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "render/png_run.h"
#include "render/render.h"

namespace tessel::cli {

// tessel::SavePngRun with its failure in words: an empty string on success, else the reason
// ("walk_003.png: out of memory").
std::string SavePngRunReporting(const std::vector<RgbaImage>& frames,
                                const std::filesystem::path& first);

}  // namespace tessel::cli
