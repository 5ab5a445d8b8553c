// Undo and redo for the editor's document. Every change to the frames is an Edit that keeps just
// what it needs to go back and forth (a deleted frame, a replaced frame, the old palettes), and
// the history keeps the edits in order, bounded by the memory they hold rather than by a count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "formats/palette_match.h"
#include "frames/sprite_frame.h"

namespace tessel {

class Edit {
 public:
  virtual ~Edit() = default;

  // What the status line calls the change after an undo or a redo: "フレームの削除".
  virtual std::u16string_view Name() const = 0;
  // Takes the change back, or carries it out again. Each runs only on the sequence exactly as
  // the other (or the change itself) left it, and restores it byte for byte. Throws
  // std::bad_alloc, with `frames` and the edit unchanged, when the sequence cannot grow.
  virtual void Undo(FrameSequence& frames) = 0;
  virtual void Redo(FrameSequence& frames) = 0;
  // The bytes the edit holds now: frames kept for undoing or redoing, saved palettes.
  virtual std::size_t HeldBytes() const = 0;
  // The frame to show after an undo or a redo, or -1 to stay on the current one.
  virtual int FocusIndex() const = 0;
  // Whether undoing or redoing changes the number of frames.
  virtual bool ChangesCount() const = 0;
};

// What the history may hold by default.
inline constexpr std::size_t kDefaultHistoryBytes = std::size_t{256} << 20;

class EditHistory {
 public:
  explicit EditHistory(std::size_t limit = kDefaultHistoryBytes) : limit_(limit) {}

  // Forgets every step; the document as it stands now counts as saved (a load starts here).
  void Clear();
  // Forgets every step after a change that could not be recorded: the document counts as
  // modified until it is saved. Never throws.
  void Forget();
  // Records an edit already carried out. Steps that could have been redone are dropped, then
  // the oldest steps while the history holds more than its limit; the newest step always stays.
  // Throws std::bad_alloc, with the history unchanged, when it cannot grow.
  void Push(std::unique_ptr<Edit> edit);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // Undoes the newest step (redoes the last one undone) and returns it; null when there is none.
  // Throws std::bad_alloc, with `frames` and the history unchanged, when memory runs out.
  const Edit* Undo(FrameSequence& frames);
  const Edit* Redo(FrameSequence& frames);

  // Whether the document is in the state last marked saved (or the state it was loaded in).
  bool AtSavedState() const { return StateId() == savedId_; }
  void MarkSaved() { savedId_ = StateId(); }
  // Names the state the document is in: it changes with every step done, undone, redone or
  // forgotten, and comes back when a step is undone to a state seen before.
  std::uint64_t StateId() const { return undo_.empty() ? baseId_ : undo_.back().id; }

  void SetLimit(std::size_t bytes);
  std::size_t Limit() const { return limit_; }
  std::size_t HeldBytes() const;
  std::size_t UndoCount() const { return undo_.size(); }
  std::size_t RedoCount() const { return redo_.size(); }

 private:
  struct Step {
    std::uint64_t id = 0;  // names the state the document is in once this step is done
    std::unique_ptr<Edit> edit;
  };

  void DropOldest();

  std::size_t limit_;
  std::vector<Step> undo_;  // oldest first
  std::vector<Step> redo_;  // the next to redo last
  std::uint64_t nextId_ = 1;
  std::uint64_t baseId_ = 0;   // the state below the oldest step kept
  std::uint64_t savedId_ = 0;  // the state last saved; may be one no step leads back to
};

// The edits. Each function carries its change out on `frames` and returns the edit that undoes
// it; nothing (with `frames` unchanged) when the change cannot be made or would change nothing.
// They throw std::bad_alloc with `frames` unchanged.

// Removes frame `index`; nothing when there is no such frame.
std::unique_ptr<Edit> DeleteFrameEdit(FrameSequence& frames, std::uint32_t index);

// Gives every frame `palette`; nothing for an empty sequence or when every frame has it already.
// `recoloured`, when given, receives the number of 8-bit frames whose pixels now show other
// colours.
std::unique_ptr<Edit> ImposePaletteEdit(FrameSequence& frames, const Palette& palette,
                                        std::uint32_t* recoloured = nullptr);

// Remaps every 8-bit frame onto `palette` (MatchPalette), one after the other so that a spare
// entry goes to at most one frame's colour and every 8-bit frame ends on the same palette; only
// the frames it changed are kept. Nothing when no frame changes. `report`, when given, receives
// what the remapping approximated over all frames.
std::unique_ptr<Edit> ApproximatePaletteEdit(FrameSequence& frames, const Palette& palette,
                                             MatchReport* report = nullptr);

// Bytes a frame holds, for the history's bound.
std::size_t FrameBytes(const SpriteFrame& frame);

}  // namespace tessel
