/*
 * Moves steps between an undo and a redo stack and defines the edits those steps hold. An edit
 * function changes the frames first and returns an edit, which Push then records; later Undo and
 * Redo run that edit on the same sequence, so the frames must not change in between without a step
 * or a Forget. Each step carries the id of the state it leads to, and the saved state is
 * recognised by comparing ids, not frames. The bytes held by the edits decide when the oldest
 * steps go.
 */
#include "commands/edit_history.h"

#include <utility>

#include "commands/palette_runs.h"
#include "commands/text.h"
#include "formats/palette_match.h"

namespace tessel {
namespace {

// Makes room for one more step before anything changes, so that recording it cannot fail later.
template <typename Steps>
void RoomForOneMore(Steps& steps) {
  // An empty stack gets room for 8 steps, a full one of 8 gets room for 24, so most calls allocate
  // nothing.
  if (steps.size() == steps.capacity()) steps.reserve(steps.size() * 2 + 8);
}

}  // namespace

std::size_t FrameBytes(const SpriteFrame& frame) {
  // Capacity, not size, because the bound is on the memory really taken.
  return sizeof(SpriteFrame) + frame.pixels.capacity() + frame.alpha.capacity();
}

// History.

void EditHistory::Clear() {
  Forget();
  // Forget has just given the present state a new id; adopting it as the saved one makes the
  // document unmodified.
  savedId_ = baseId_;
}

void EditHistory::Forget() {
  undo_.clear();
  redo_.clear();
  // A fresh id matches no savedId_ recorded before, so AtSavedState stays false until MarkSaved or
  // Clear.
  baseId_ = nextId_++;
}

void EditHistory::Push(std::unique_ptr<Edit> edit) {
  if (!edit) return;
  RoomForOneMore(undo_);
  // Dropped only after the room is reserved: had that thrown, the redo steps would still be there.
  redo_.clear();
  undo_.push_back(Step{nextId_++, std::move(edit)});
  while (undo_.size() > 1 && HeldBytes() > limit_)
    DropOldest();
}

const Edit* EditHistory::Undo(FrameSequence& frames) {
  if (undo_.empty()) return nullptr;
  // Reserved before the edit runs, so that a frame change is never left without its step on the
  // other stack.
  RoomForOneMore(redo_);
  undo_.back().edit->Undo(frames);
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  // An undone insert holds its frame again: older steps make room for it.
  while (!undo_.empty() && HeldBytes() > limit_)
    DropOldest();
  // The history still owns the edit; a later Push or Forget destroys it, so callers should not
  // keep the pointer.
  return redo_.back().edit.get();
}

const Edit* EditHistory::Redo(FrameSequence& frames) {
  if (redo_.empty()) return nullptr;
  RoomForOneMore(undo_);
  redo_.back().edit->Redo(frames);
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  // The step just redone is on this stack, so one step must stay; Undo has moved its step away and
  // may empty the stack.
  while (undo_.size() > 1 && HeldBytes() > limit_)
    DropOldest();
  return undo_.back().edit.get();
}

void EditHistory::SetLimit(std::size_t bytes) {
  limit_ = bytes;
  while (undo_.size() > 1 && HeldBytes() > limit_)
    DropOldest();
}

// Redo steps count towards the limit too, although DropOldest takes from the undo steps alone.
std::size_t EditHistory::HeldBytes() const {
  std::size_t total = 0;
  for (const Step& step : undo_)
    total += step.edit->HeldBytes();
  for (const Step& step : redo_)
    total += step.edit->HeldBytes();
  return total;
}

void EditHistory::DropOldest() {
  // The state the dropped step led to becomes the lowest one that can be reached. With steps 5, 6
  // and 7, dropping 5 sets baseId_ to 5, and undoing 7 and 6 still arrives at state 5.
  baseId_ = undo_.front().id;
  undo_.erase(undo_.begin());
}

// Edits.

namespace {

constexpr std::u16string_view kDeleteName = TESSEL_TEXT("commands", "フレームの削除");
constexpr std::u16string_view kImposeName = TESSEL_TEXT("commands", "パレットの読み込み");
constexpr std::u16string_view kApproximateName = TESSEL_TEXT("commands", "パレットへの近似化");

class DeleteEdit final : public Edit {
 public:
  explicit DeleteEdit(std::uint32_t index) : index_(index) {}

  std::u16string_view Name() const override { return kDeleteName; }
  void Undo(FrameSequence& frames) override {
    // After the last frame was deleted index_ equals the size, and the insert appends.
    frames.insert(frames.begin() + index_, std::move(held_));
    held_ = {};
  }
  void Redo(FrameSequence& frames) override {
    // Needs no range check: DeleteFrameEdit tested the index, and a redo finds the sequence as it
    // was then.
    held_ = std::move(frames[index_]);
    frames.erase(frames.begin() + index_);
  }
  std::size_t HeldBytes() const override { return sizeof(*this) + FrameBytes(held_); }
  int FocusIndex() const override { return static_cast<int>(index_); }
  bool ChangesCount() const override { return true; }

 private:
  std::uint32_t index_;
  SpriteFrame held_;  // the deleted frame while the deletion stands
};

// One new palette serves all frames, while the old ones may differ from frame to frame and are
// kept as runs.
class ImposeEdit final : public Edit {
 public:
  ImposeEdit(const Palette& palette, PaletteRuns before)
      : palette_(palette), before_(std::move(before)) {}

  std::u16string_view Name() const override { return kImposeName; }
  void Undo(FrameSequence& frames) override { RestorePalettes(before_, frames); }
  void Redo(FrameSequence& frames) override {
    for (SpriteFrame& frame : frames)
      frame.palette = palette_;
  }
  std::size_t HeldBytes() const override { return sizeof(*this) + before_.HeldBytes(); }
  int FocusIndex() const override { return -1; }
  bool ChangesCount() const override { return false; }

 private:
  Palette palette_;
  PaletteRuns before_;
};

// Undoing and redoing are the same exchange: the frames kept here trade places with the ones in
// the sequence.
class ApproximateEdit final : public Edit {
 public:
  std::u16string_view Name() const override { return kApproximateName; }
  void Undo(FrameSequence& frames) override { Exchange(frames); }
  void Redo(FrameSequence& frames) override { Exchange(frames); }
  std::size_t HeldBytes() const override {
    std::size_t total = sizeof(*this) + changed_.capacity() * sizeof(Changed);
    // The capacity above already covers each SpriteFrame itself, so only the pixel and alpha bytes
    // are added here.
    for (const Changed& c : changed_)
      total += FrameBytes(c.frame) - sizeof(SpriteFrame);
    return total;
  }
  int FocusIndex() const override { return -1; }
  bool ChangesCount() const override { return false; }

  struct Changed {
    std::uint32_t index;
    SpriteFrame frame;
  };
  // Public so that ApproximatePaletteEdit can fill it and trim it.
  std::vector<Changed> changed_;

 private:
  void Exchange(FrameSequence& frames) {
    for (Changed& c : changed_)
      std::swap(frames[c.index], c.frame);
  }
};

}  // namespace

std::unique_ptr<Edit> DeleteFrameEdit(FrameSequence& frames, std::uint32_t index) {
  if (index >= frames.size()) return nullptr;
  auto edit = std::make_unique<DeleteEdit>(index);
  // The first deletion runs the same code as a redo, so both leave the same sequence.
  edit->Redo(frames);
  return edit;
}

std::unique_ptr<Edit> ImposePaletteEdit(FrameSequence& frames, const Palette& palette,
                                        std::uint32_t* recoloured) {
  bool changes = false;
  std::uint32_t count = 0;
  for (const SpriteFrame& frame : frames) {
    if (frame.palette == palette) continue;
    changes = true;
    // Frames of other depths receive the palette too but are not counted as recoloured.
    if (frame.infoHeader.biBitCount != 8) continue;
    IndexSet differ;
    for (std::size_t i = 0; i < frame.palette.size(); ++i) {
      if (Rgb(frame.palette[i]) != Rgb(palette[i])) differ.set(i);
    }
    // A differing entry matters only if a pixel uses it: with pixels on entries 0 to 5, a change
    // of entry 3 counts the frame, a change of entry 9 alone does not.
    if (differ.any() && (UsedIndices(frame) & differ).any()) ++count;
  }
  if (recoloured != nullptr) *recoloured = count;
  if (!changes) return nullptr;
  // The old palettes must be captured before Redo overwrites them.
  auto edit = std::make_unique<ImposeEdit>(palette, CapturePalettes(frames));
  edit->Redo(frames);
  return edit;
}

std::unique_ptr<Edit> ApproximatePaletteEdit(FrameSequence& frames, const Palette& palette,
                                             MatchReport* report) {
  auto edit = std::make_unique<ApproximateEdit>();
  auto& changed = edit->changed_;
  changed.reserve(frames.size());  // so that keeping a frame never fails half way
  // The frames are matched one after the other onto the palette as the frames before them left
  // it, so that a spare entry one frame's colour takes is never given to another frame's: every
  // 8-bit frame ends on the one palette that an SPR file stores for all of them.
  Palette shared = palette;
  // The entries used by the frames matched so far, handed to each later match.
  IndexSet held;
  MatchReport found;
  try {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SpriteFrame& frame = frames[i];
      if (frame.infoHeader.biBitCount != 8) continue;  // MatchPalette leaves these alone
      // Copied beforehand, because MatchPalette works on the frame in place.
      SpriteFrame before = frame;
      if (!MatchPalette(shared, frame, held, &found)) continue;
      shared = frame.palette;
      held |= UsedIndices(frame);
      changed.push_back({static_cast<std::uint32_t>(i), std::move(before)});
    }
  } catch (...) {
    // Puts back the frames already matched before passing the exception on.
    for (auto& c : changed)
      frames[c.index] = std::move(c.frame);
    throw;
  }
  // An early frame still has the palette from before later frames claimed spare entries; if frames
  // 0 and 2 changed, frame 0 receives here what frame 2 added.
  for (const auto& c : changed)
    frames[c.index].palette = shared;
  // A frame that ends up equal to its old copy needs no undoing.
  std::erase_if(changed, [&frames](const auto& c) { return frames[c.index] == c.frame; });
  if (report != nullptr) *report = found;
  if (changed.empty()) return nullptr;
  // Room was reserved for every frame, and HeldBytes counts capacity, so the unused part would
  // weigh on the history's limit.
  changed.shrink_to_fit();
  return edit;
}

}  // namespace tessel
