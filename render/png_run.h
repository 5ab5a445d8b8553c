// Pictures as a numbered run of RGBA PNG files (an action's composited frames), written whole or
// not at all like every other run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "formats/error.h"
#include "render/render.h"

namespace tessel {

// File k of the PNG run whose first file is `first` ("walk_000.png" gives "walk_001.png").
std::filesystem::path PngRunFile(const std::filesystem::path& first, std::size_t k);

// Writes picture k as file k of the run named by its first file, replacing an existing run
// whole: every file goes to a temporary first and the run is put in place with its first file
// last, the files of a longer old run past the new count removed. On failure (`item` names the
// picture when one of them failed) the old run is as it was or has no first file, and no
// temporary is left.
Status SavePngRun(const std::vector<RgbaImage>& frames, const std::filesystem::path& first);

}  // namespace tessel
