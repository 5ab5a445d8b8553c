// Bringing a frame read from an image file into a sprite: the rules of replace, insert and
// append (which depths may join, whose palette the sprite keeps), shared by every image format
// and by both the editor and the converter.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/error.h"
#include "formats/palette_match.h"
#include "formats/true_colour.h"
#include "frames/sprite_frame.h"

namespace tessel {

enum class JoinKind {
  kInsert,   // before the frame at the index
  kReplace,  // in place of the frame at the index
  kAppend,   // after the last frame (the index is ignored)
};

// What becomes of a true-colour (24- or 32-bit) file joining 8-bit frames: replacing or inserting
// at an 8-bit frame, or appending to a sprite that holds 8-bit frames.
enum class TrueColourPolicy : std::uint8_t {
  // Appended, it stays a true-colour frame (the SPR file keeps it in its 32-bit group); at an
  // 8-bit frame it is refused.
  kKeep,
  // Converted onto the sprite's palette (nearest colours; the background as `background` says).
  kConvert,
  // Refused, append included.
  kRefuse,
};

struct JoinOptions {
  // Remap the new frame onto the sprite's palette instead of imposing the file's palette on
  // every frame.
  bool approximate = true;
  TrueColourPolicy trueColour = TrueColourPolicy::kKeep;
  Background background;  // kConvert: which pixels become index 0
  // kConvert: the palette to convert onto instead of the sprite's; with it, a true-colour frame
  // is converted even where no 8-bit frame is held.
  const Palette* convertOnto = nullptr;
  // The indices the held frames' pixels use (leaving out a frame being replaced), when the caller
  // keeps them; otherwise PlanJoin scans the frames.
  const IndexSet* heldIndices = nullptr;
  // The file said which entry is transparent (a PNG's tRNS; its reader moved that entry to index
  // 0). Otherwise an 8-bit file whose index 0 lacks the colour of the sprite's index 0 has its
  // background wherever that colour is (FileBackground::kFollowsColour). LoadFrameFile and the
  // run readers set it from the file.
  bool fileMarksBackground = false;
};

// What joining did that the user should hear about.
struct JoinReport {
  MatchReport match;       // colours of the new frame that were approximated, spare entries used
  bool converted = false;  // a true-colour file became an 8-bit frame
  // Frames already held (not counting one being replaced) whose colours change because the
  // palette for all differs from theirs at an index their pixels use: what imposing a file's
  // palette costs the other frames.
  std::uint32_t framesRecoloured = 0;
};

// What joining a frame will do, worked out before anything changes.
struct JoinPlan {
  SpriteFrame frame;                     // the frame as it will stand in the sequence
  std::optional<Palette> paletteForAll;  // when set, every frame's palette becomes this
  JoinReport report;
};

// The sprite's palette: that of its first 8-bit frame, else of its first frame; none for an
// empty sequence.
const Palette* SpritePalette(const FrameSequence& frames);

// Works out how `incoming` joins `frames`. `hasColourTable` tells whether the file brought a
// palette. Fails without changing anything: kIndexOutOfRange; kDepthMismatch with the index as
// item and `fileBits`/`frameBits` set (TrueColourRefusalDetail gives the editor's detail);
// kUnsupportedFrame for a true-colour frame that cannot be converted. `plan` is only written on
// success.
Status PlanJoin(const FrameSequence& frames, std::uint32_t index, JoinKind kind,
                SpriteFrame incoming, bool hasColourTable, const JoinOptions& options,
                JoinPlan& plan);

// Carries out a plan made for `frames` as they still stand. Throws std::bad_alloc, with
// `frames` unchanged, when the sequence cannot grow.
void ApplyJoin(FrameSequence& frames, std::uint32_t index, JoinKind kind, JoinPlan plan);

}  // namespace tessel
