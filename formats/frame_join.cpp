#include "formats/frame_join.h"

#include <utility>

#include "formats/palette_match.h"

namespace tessel {

Status PlanJoin(const FrameSequence& frames, std::uint32_t index, JoinKind kind,
                SpriteFrame incoming, bool hasColourTable, const JoinOptions& options,
                JoinPlan& plan) {
  const auto at = static_cast<std::int32_t>(index);
  if (kind != JoinKind::kAppend) {
    if (index >= frames.size()) return Status::Fail(FormatError::kIndexOutOfRange, at);
    if (frames[index].infoHeader.biBitCount != incoming.infoHeader.biBitCount) {
      return Status::Fail(FormatError::kDepthMismatch, at);
    }
  }
  JoinPlan result;
  if (!hasColourTable) {
    incoming.palette = frames.empty() ? Palette{} : frames.front().palette;
  } else if (!frames.empty()) {
    if (options.approximate) MatchPalette(frames.front().palette, incoming);
    result.paletteForAll = incoming.palette;
  }
  result.frame = std::move(incoming);
  plan = std::move(result);
  return Status::Ok();
}

void ApplyJoin(FrameSequence& frames, std::uint32_t index, JoinKind kind, JoinPlan plan) {
  switch (kind) {
    case JoinKind::kInsert:
      frames.insert(frames.begin() + index, std::move(plan.frame));
      break;
    case JoinKind::kReplace:
      frames[index] = std::move(plan.frame);
      break;
    case JoinKind::kAppend:
      frames.push_back(std::move(plan.frame));
      break;
  }
  if (plan.paletteForAll) {
    for (SpriteFrame& f : frames)
      f.palette = *plan.paletteForAll;
  }
}

}  // namespace tessel
