// The document the main window edits: its frames (the editor's g_frames), its name, the frame on
// show, the action file that goes with the frames, and its history, which also tells whether
// there are unsaved changes.
#pragma once

#include <string>

#include "commands/action_file.h"
#include "commands/edit_history.h"
#include "frames/sprite_frame.h"

namespace tessel {

struct Document {
  FrameSequence frames;
  // Source of suggested file names (see BaseName).
  std::u16string baseName;
  // Full path of the SPR file or the first file of the run last loaded or saved; empty while
  // the frames have never been on disk.
  std::u16string location;
  int current = 0;
  // Declared before the history: edits of the action file point into it.
  ActionFileSlot actions;
  EditHistory history;

  // The action file counts too: a fix of its image numbers that a save of the frames alone (a
  // BMP run) did not write is still unsaved.
  bool Modified() const { return !history.AtSavedState() || actions.Unsaved(); }
  // Takes the frames of a sprite just read: a new history that starts unmodified, and no action
  // file until one is read for them.
  void TakeFrames(FrameSequence loaded) {
    frames.swap(loaded);
    history.Clear();
    actions.Clear();
  }
  // Frees every frame, the action file and the history.
  void Clear() {
    ClearFrames(frames);
    history.Clear();
    actions.Clear();
  }
};

}  // namespace tessel
