#include "commands/action_check.h"

#include "commands/action_messages.h"

namespace tessel {
namespace {

// Whether a layer of `ref`'s type shows an image from `ref` up to `end` (exclusive): the images
// that moved when one came or went at `ref`, of those the sprite had before. Numbers past them
// named images that were missing already and do not count as moved.
bool UsesBetween(const ActFile& act, ActImageRef ref, std::int32_t end) {
  const auto type = static_cast<std::int32_t>(ref.type);
  for (const ActAction& action : act.actions) {
    for (const ActFrame& frame : action.frames) {
      for (const ActLayer& layer : frame.layers) {
        if (layer.imageType == type && layer.image >= ref.index && layer.image < end) return true;
      }
    }
  }
  return false;
}

}  // namespace

FrameChangeProbe ProbeFrameChange(const FrameSequence& frames, FrameChangeKind kind,
                                  std::uint32_t index) {
  FrameChangeProbe probe;
  probe.kind = kind;
  probe.index = index;
  probe.countBefore = frames.size();
  probe.hadImage = ImageRefOfFrame(frames, index, probe.before);
  return probe;
}

StatusPieces MissingImageWarning(const ActFile& act, const FrameSequence& frames) {
  const ActImageUse use = CheckActImages(act, frames);
  if (!use.indexedPresent()) {
    return {{messages::kActionImageMissing,
             {NumberText(use.highestIndexed), NumberText(use.indexedImages)}}};
  }
  if (!use.rgbaPresent()) {
    return {{messages::kActionRgbaImageMissing,
             {NumberText(use.highestRgba), NumberText(use.rgbaImages)}}};
  }
  return {};
}

ActionCheck CheckAfterFrameChange(const ActFile& act, const FrameSequence& after,
                                  const FrameChangeProbe& probe) {
  ActionCheck check;
  std::vector<ImageChange> changes;
  ActImageRef ref;
  switch (probe.kind) {
    case FrameChangeKind::kDelete:
      if (after.size() < probe.countBefore && probe.hadImage) {
        changes.push_back({false, probe.before});
      }
      break;
    case FrameChangeKind::kInsert:
      if (after.size() > probe.countBefore && ImageRefOfFrame(after, probe.index, ref)) {
        changes.push_back({true, ref});
      }
      break;
    case FrameChangeKind::kAppend:
      if (after.size() > probe.countBefore &&
          ImageRefOfFrame(after, static_cast<std::uint32_t>(after.size() - 1), ref)) {
        changes.push_back({true, ref});
      }
      break;
    case FrameChangeKind::kReplace:
      // In place: only a frame of the other depth leaves one image list for the other.
      if (probe.hadImage && ImageRefOfFrame(after, probe.index, ref) &&
          ref.type != probe.before.type) {
        changes.push_back({false, probe.before});
        changes.push_back({true, ref});
      }
      break;
  }
  // How many images of each type the sprite had before the command: one less where one came,
  // one more where one went.
  const ActImageUse now = CheckActImages(act, after);
  for (const ImageChange& change : changes) {
    const std::int32_t count =
        change.ref.type == ActImageType::kRgba ? now.rgbaImages : now.indexedImages;
    const std::int32_t before = change.inserted ? count - 1 : count + 1;
    if (UsesBetween(act, change.ref, before)) check.changes.push_back(change);
  }
  check.moved = !check.changes.empty();
  check.warning = MissingImageWarning(act, after);
  if (check.warning.empty() && check.moved) {
    const ImageChange& first = check.changes.front();
    const bool rgba = first.ref.type == ActImageType::kRgba;
    check.warning = {{rgba ? messages::kActionRgbaImagesMoved : messages::kActionImagesMoved,
                      {NumberText(first.ref.index)}}};
  }
  return check;
}

ActFixup ApplyImageChanges(ActFile& act, const std::vector<ImageChange>& changes) {
  ActFixup total;
  for (const ImageChange& change : changes) {
    const ActFixup one =
        change.inserted ? ShiftAfterInsert(act, change.ref) : ShiftAfterDelete(act, change.ref);
    total.shifted += one.shifted;
    total.cleared += one.cleared;
  }
  return total;
}

}  // namespace tessel
