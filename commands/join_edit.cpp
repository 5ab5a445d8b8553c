/*
 * Joins one frame read from a file to the sequence and builds the edit that can take the join back
 * and repeat it. Planning comes first and may refuse; only after that is the old state captured
 * and the sequence changed. The edit and the sequence then pass a single frame between them, so
 * Undo and Redo must alternate, Undo first, each on the sequence as the other left it.
 */
#include "commands/join_edit.h"

#include <new>
#include <optional>
#include <utility>

#include "commands/palette_runs.h"
#include "commands/text.h"

namespace tessel {
namespace {

class JoinEdit final : public Edit {
 public:
  JoinEdit(JoinKind kind, std::uint32_t index) : kind_(kind), index_(index) {}

  std::u16string_view Name() const override {
    switch (kind_) {
      case JoinKind::kReplace:
        return TESSEL_TEXT("commands", "フレームの置換");
      case JoinKind::kInsert:
        return TESSEL_TEXT("commands", "フレームの挿入");
      case JoinKind::kAppend:
        break;
    }
    return TESSEL_TEXT("commands", "フレームの追加");
  }

  void Undo(FrameSequence& frames) override {
    switch (kind_) {
      case JoinKind::kReplace:
        // A swap is its own inverse, so Redo of a replacement is the same step.
        std::swap(frames[index_], held_);
        break;
      case JoinKind::kInsert:
        held_ = std::move(frames[index_]);
        frames.erase(frames.begin() + index_);
        break;
      case JoinKind::kAppend:
        held_ = std::move(frames.back());
        frames.pop_back();
        break;
    }
    // The captured palettes belong to the list as it was before the join, so the frames must be
    // back in that order before they are handed out.
    if (paletteForAll_) RestorePalettes(before_, frames);
  }

  void Redo(FrameSequence& frames) override {
    switch (kind_) {
      case JoinKind::kReplace:
        std::swap(frames[index_], held_);
        break;
      case JoinKind::kInsert:
        frames.insert(frames.begin() + index_, std::move(held_));
        // The moved-from frame is replaced by an empty one, so that HeldBytes measures a known
        // state.
        held_ = {};
        break;
      case JoinKind::kAppend:
        frames.push_back(std::move(held_));
        held_ = {};
        break;
    }
    if (paletteForAll_) {
      for (SpriteFrame& frame : frames)
        frame.palette = *paletteForAll_;
    }
  }

  std::size_t HeldBytes() const override {
    return sizeof(*this) + FrameBytes(held_) + before_.HeldBytes();
  }
  // A negative index names no frame to go to; ShowStep then stays on the current one.
  int FocusIndex() const override { return kind_ == JoinKind::kAppend ? -1 : int(index_); }
  bool ChangesCount() const override { return kind_ != JoinKind::kReplace; }

  // Replace: the frame not in the sequence (the old one while the change stands). Insert and
  // append: the new frame while the change is undone.
  SpriteFrame held_;
  std::optional<Palette> paletteForAll_;
  PaletteRuns before_;  // every frame's palette before the join, when it changed them all

 private:
  JoinKind kind_;
  std::uint32_t index_;
};

}  // namespace

Status JoinFrameEdit(FrameSequence& frames, std::uint32_t index, JoinKind kind,
                     SpriteFrame incoming, bool hasColourTable, const JoinOptions& options,
                     std::unique_ptr<Edit>& edit, JoinReport* report) {
  JoinPlan plan;
  if (Status s = PlanJoin(frames, index, kind, std::move(incoming), hasColourTable, options, plan);
      !s) {
    return s;
  }
  try {
    // An append takes its place from the list, not from index, which OnAppendFrame passes as
    // UINT32_MAX: with 3 frames, 3 is stored.
    const std::uint32_t at =
        kind == JoinKind::kAppend ? static_cast<std::uint32_t>(frames.size()) : index;
    auto join = std::make_unique<JoinEdit>(kind, at);
    if (plan.paletteForAll) {
      join->paletteForAll_ = plan.paletteForAll;
      // This has to run before the replaced frame is moved out below and before ApplyJoin sets the
      // new palettes.
      join->before_ = CapturePalettes(frames);
    }
    // ApplyJoin overwrites the replaced frame; it is kept here first (a move, which cannot fail,
    // and neither can a replacing ApplyJoin).
    if (kind == JoinKind::kReplace) join->held_ = std::move(frames[index]);
    // The plan is given away in the next call, so its report is copied out first.
    const JoinReport joined = plan.report;
    ApplyJoin(frames, index, kind, std::move(plan));
    edit = std::move(join);
    if (report != nullptr) *report = joined;
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
  return Status::Ok();
}

}  // namespace tessel
