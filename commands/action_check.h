// Keeping an action file in step with frame commands: which image positions a delete, insert,
// append or replace moved, whether the action file uses any of them or an image the sprite no
// longer has, and the fix that shifts its image numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "commands/status_text.h"
#include "formats/act.h"
#include "frames/sprite_frame.h"

namespace tessel {

enum class FrameChangeKind { kDelete, kInsert, kAppend, kReplace };

// What a frame command is about to change, taken before it runs.
struct FrameChangeProbe {
  FrameChangeKind kind = FrameChangeKind::kDelete;
  std::uint32_t index = 0;  // the frame the command works on (ignored for an append)
  std::size_t countBefore = 0;
  bool hadImage = false;  // whether `before` is set: the frame at `index` had a place
  ActImageRef before;     // where the frame at `index` stood among the sprite's images
};
FrameChangeProbe ProbeFrameChange(const FrameSequence& frames, FrameChangeKind kind,
                                  std::uint32_t index);

// One image position that came or went.
struct ImageChange {
  bool inserted = false;  // false: deleted
  ActImageRef ref;
};

struct ActionCheck {
  // The changes the command made to the image lists that moved images the action file uses, in
  // the order to apply them. A change at the end of its list (an append) moves nothing.
  std::vector<ImageChange> changes;
  bool moved = false;  // !changes.empty(): a fix would shift image numbers
  // What the status line adds: an image the action file uses that the sprite does not have, or
  // else the first moved image the action file uses. Empty when nothing needs saying.
  StatusPieces warning;
};

// Compares the frames after the command (`after`) with what `probe` saw before it. A command
// that changed nothing (the count is the same after a delete, or less after an insert) finds
// nothing.
ActionCheck CheckAfterFrameChange(const ActFile& act, const FrameSequence& after,
                                  const FrameChangeProbe& probe);

// What the status line says of images the action file uses that `frames` lack (the 8-bit ones
// first); empty when it has them all.
StatusPieces MissingImageWarning(const ActFile& act, const FrameSequence& frames);

// Applies `changes` to the layers' image numbers (ShiftAfterInsert / ShiftAfterDelete in order),
// adding up what moved.
ActFixup ApplyImageChanges(ActFile& act, const std::vector<ImageChange>& changes);

}  // namespace tessel
