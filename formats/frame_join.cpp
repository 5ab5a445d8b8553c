#include "formats/frame_join.h"

#include <cstddef>
#include <limits>
#include <utility>

namespace tessel {
namespace {

constexpr std::size_t kNoFrame = std::numeric_limits<std::size_t>::max();

bool HoldsIndexed(const FrameSequence& frames) {
  for (const SpriteFrame& f : frames) {
    if (f.infoHeader.biBitCount == 8) return true;
  }
  return false;
}

// The depth the file had: a 24-bit frame with alpha came from a 32-bit file.
std::uint16_t FileBits(const SpriteFrame& frame) {
  const std::uint16_t bits = frame.infoHeader.biBitCount;
  return bits == 24 && !frame.alpha.empty() ? 32 : bits;
}

Status DepthMismatch(std::int32_t at, const SpriteFrame& incoming, std::uint16_t frameBits) {
  Status s = Status::Fail(FormatError::kDepthMismatch, at);
  s.fileBits = FileBits(incoming);
  s.frameBits = frameBits;
  return s;
}

// Held 8-bit frames (all but `skip`) whose pixels would show other colours under `palette`.
// A frame whose palette differs only at indices that no held frame uses needs no scan.
std::uint32_t CountRecoloured(const FrameSequence& frames, std::size_t skip, const Palette& palette,
                              const IndexSet* held) {
  std::uint32_t count = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const SpriteFrame& f = frames[k];
    if (k == skip || f.infoHeader.biBitCount != 8) continue;
    IndexSet differ;
    for (std::size_t i = 0; i < 256; ++i) {
      if (Rgb(f.palette[i]) != Rgb(palette[i])) differ.set(i);
    }
    if (differ.none() || (held != nullptr && (differ & *held).none())) continue;
    if ((UsedIndices(f) & differ).any()) ++count;
  }
  return count;
}

}  // namespace

const Palette* SpritePalette(const FrameSequence& frames) {
  for (const SpriteFrame& f : frames) {
    if (f.infoHeader.biBitCount == 8) return &f.palette;
  }
  return frames.empty() ? nullptr : &frames.front().palette;
}

Status PlanJoin(const FrameSequence& frames, std::uint32_t index, JoinKind kind,
                SpriteFrame incoming, bool hasColourTable, const JoinOptions& options,
                JoinPlan& plan) {
  const auto at = static_cast<std::int32_t>(index);
  const bool positional = kind != JoinKind::kAppend;
  if (positional && index >= frames.size()) {
    return Status::Fail(FormatError::kIndexOutOfRange, at);
  }
  const std::size_t skip = kind == JoinKind::kReplace ? index : kNoFrame;
  const Palette* sprite = SpritePalette(frames);
  const bool holdsIndexed = HoldsIndexed(frames);
  const bool trueColour = incoming.infoHeader.biBitCount == 24;
  const bool joinsIndexed = positional ? frames[index].infoHeader.biBitCount == 8 : holdsIndexed;

  JoinPlan result;
  if (trueColour && options.trueColour == TrueColourPolicy::kConvert &&
      (joinsIndexed || (!positional && options.convertOnto != nullptr))) {
    const Palette& onto = options.convertOnto != nullptr ? *options.convertOnto : *sprite;
    SpriteFrame converted;
    if (Status s =
            ConvertToIndexed(incoming, onto, options.background, converted, &result.report.match);
        !s) {
      s.item = at;
      return s;
    }
    result.report.converted = true;
    // On a palette of its own choosing, the frame's palette becomes everyone's, as a file's
    // colour table does when it is imposed.
    if (options.convertOnto != nullptr && !frames.empty()) result.paletteForAll = onto;
    incoming = std::move(converted);
  } else if (trueColour && joinsIndexed &&
             (positional || options.trueColour == TrueColourPolicy::kRefuse)) {
    return DepthMismatch(at, incoming, 8);
  } else if (positional && frames[index].infoHeader.biBitCount != incoming.infoHeader.biBitCount) {
    return DepthMismatch(at, incoming, frames[index].infoHeader.biBitCount);
  } else if (!hasColourTable) {
    incoming.palette = sprite != nullptr ? *sprite : Palette{};
  } else if (!frames.empty()) {
    if (!options.approximate) {
      result.paletteForAll = incoming.palette;
    } else if (!trueColour && holdsIndexed) {
      const IndexSet held =
          options.heldIndices != nullptr ? *options.heldIndices : UsedIndices(frames, skip);
      MatchPalette(*sprite, incoming, held, &result.report.match,
                   options.fileMarksBackground ? FileBackground::kIndexZero
                                               : FileBackground::kFollowsColour);
      result.paletteForAll = incoming.palette;
    } else if (!holdsIndexed) {
      // No 8-bit frame yet: nothing to match onto, and no held pixel uses the palette.
      result.paletteForAll = incoming.palette;
    } else {
      // A true-colour frame's table would recolour the 8-bit frames: it takes the sprite's.
      incoming.palette = *sprite;
    }
  }
  if (result.paletteForAll) {
    result.report.framesRecoloured =
        CountRecoloured(frames, skip, *result.paletteForAll, options.heldIndices);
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
