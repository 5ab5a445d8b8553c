// Replace, insert and append as undoable edits. This is the one place where the editor joins a
// frame read from a file to its sprite (PlanJoin, then ApplyJoin).
#pragma once

#include <cstdint>
#include <memory>

#include "commands/edit_history.h"
#include "formats/error.h"
#include "formats/frame_join.h"

namespace tessel {

// Joins `incoming` to `frames` at `index` as `kind` says. On success `frames` holds the result
// and `edit` undoes it (a conversion and a palette imposed on every frame included); `report`,
// when given, receives what joining did. On failure (the reasons of PlanJoin, or kOutOfMemory)
// nothing changed and `edit` and `report` are untouched.
Status JoinFrameEdit(FrameSequence& frames, std::uint32_t index, JoinKind kind,
                     SpriteFrame incoming, bool hasColourTable, const JoinOptions& options,
                     std::unique_ptr<Edit>& edit, JoinReport* report = nullptr);

}  // namespace tessel
