// Bringing a frame read from an image file into a sprite: the rules of replace, insert and
// append (which depths may join, whose palette the sprite keeps), shared by every image format
// and by both the editor and the converter.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/error.h"
#include "frames/sprite_frame.h"

namespace tessel {

enum class JoinKind {
  kInsert,   // before the frame at the index
  kReplace,  // in place of the frame at the index
  kAppend,   // after the last frame (the index is ignored)
};

struct JoinOptions {
  // Remap the new frame onto the sprite's palette instead of imposing the file's palette on
  // every frame.
  bool approximate = true;
};

// What joining a frame will do, worked out before anything changes.
struct JoinPlan {
  SpriteFrame frame;                     // the frame as it will stand in the sequence
  std::optional<Palette> paletteForAll;  // when set, every frame's palette becomes this
};

// Works out how `incoming` joins `frames`. `hasColourTable` tells whether the file brought a
// palette. Fails (kIndexOutOfRange, kDepthMismatch with the index as item) without changing
// anything; `plan` is only written on success.
Status PlanJoin(const FrameSequence& frames, std::uint32_t index, JoinKind kind,
                SpriteFrame incoming, bool hasColourTable, const JoinOptions& options,
                JoinPlan& plan);

// Carries out a plan made for `frames` as they still stand. Throws std::bad_alloc, with
// `frames` unchanged, when the sequence cannot grow.
void ApplyJoin(FrameSequence& frames, std::uint32_t index, JoinKind kind, JoinPlan plan);

}  // namespace tessel
