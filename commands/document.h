// The document the main window edits: its frames (the editor's g_frames), its name, the frame on
// show, and its history, which also tells whether there are unsaved changes.
#pragma once

#include <string>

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
  EditHistory history;

  bool Modified() const { return !history.AtSavedState(); }
  // Takes the frames of a sprite just read: a new history that starts unmodified.
  void TakeFrames(FrameSequence loaded) {
    frames.swap(loaded);
    history.Clear();
  }
  // Frees every frame and the history.
  void Clear() {
    ClearFrames(frames);
    history.Clear();
  }
};

}  // namespace tessel
