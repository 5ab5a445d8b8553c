// The PNG side of `tessel-cli render`: an action's composited frames as a numbered PNG run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "render/render.h"

namespace tessel::cli {

// File k of the PNG run whose first file is `first` ("walk_000.png" gives "walk_001.png").
std::filesystem::path PngRunFile(const std::filesystem::path& first, std::size_t k);

// Writes frame k as file k of the run named by its first file, as RGBA PNGs, replacing an
// existing run whole: every file goes to a temporary first and the run is put in place with its
// first file last, the files of a longer old run past the new count removed. An empty string on
// success, else the reason; on failure the old run is as it was or has no first file, and no
// temporary is left.
std::string SavePngRun(const std::vector<RgbaImage>& frames, const std::filesystem::path& first);

}  // namespace tessel::cli
