// The PNG side of `tessel-cli render`: an action's composited frames as a numbered PNG run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "render/render.h"

namespace tessel::cli {

// Writes frame k to names[k], each atomically. An empty string on success, else the reason; on
// failure the files written by this call are removed again by the caller.
std::string SavePngRun(const std::vector<RgbaImage>& frames,
                       const std::vector<std::filesystem::path>& names);

}  // namespace tessel::cli
