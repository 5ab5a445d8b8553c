// `tessel-cli render`: a sprite's actions, drawn from its action file, as animated GIF files (or
// a numbered PNG run of one action's frames). Like a conversion, each call works on its own data,
// so renders can run on many threads at once, and writes nothing when an output exists (without
// --force) or when anything fails: what it had written by then is taken back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "cli/convert_job.h"

namespace tessel::cli {

enum class RenderOutput {
  kGif,     // one action as name.gif
  kPngRun,  // one action's frames as name_000.png, name_001.png, ...
  kFolder,  // name_a00.gif, name_a01.gif, ... in a folder
};

struct RenderSettings {
  // The action file; empty: the one beside each sprite (same name, ".act").
  std::filesystem::path act;
  // The action to draw. Without it a GIF or PNG output draws action 0 and a folder every action
  // that has frames.
  std::optional<std::uint32_t> action;
  int scale = 1;  // every pixel drawn scale x scale times
  bool force = false;
};

// What `out` asks for: a name ending in ".gif" or "_000.png", or a folder (an existing one, or a
// path ending in a separator). Nothing for any other file name.
std::optional<RenderOutput> RenderOutputOf(const std::filesystem::path& out);

// The GIF that action `action` of `sprite` gets in `folder`: "walk.spr" and action 3 give
// folder/walk_a03.gif (at least two digits; action 104 gives walk_a104.gif).
std::filesystem::path ActionGifIn(const std::filesystem::path& folder,
                                  const std::filesystem::path& sprite, std::uint32_t action);

// Renders `sprite` into `out` of the given kind. `frames` in the result counts the frames drawn.
// Never throws.
ConvertResult RenderFile(const std::filesystem::path& sprite, RenderOutput kind,
                         const std::filesystem::path& out, const RenderSettings& settings);

}  // namespace tessel::cli
