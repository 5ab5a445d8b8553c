// True-colour frames onto an 8-bit palette: each pixel takes the nearest colour of the palette
// (see palette_match.h), and the background becomes index 0.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/error.h"
#include "formats/palette_match.h"
#include "frames/sprite_frame.h"

namespace tessel {

// Which pixels of a true-colour frame are background.
struct Background {
  enum class Rule : std::uint8_t {
    // Pixels with alpha below 128 when the frame has any; otherwise pixels of the colour of the
    // palette's index 0 when the frame holds that colour; otherwise pure magenta #FF00FF, the
    // usual background of sprite art.
    kAuto,
    kNone,    // no pixel is background
    kColour,  // pixels of `rgb`
  };
  Rule rule = Rule::kAuto;
  std::uint32_t rgb = 0;  // 0xRRGGBB, for kColour

  friend bool operator==(const Background&, const Background&) = default;
};

inline constexpr std::uint32_t kMagenta = 0xFF00FF;

// "auto", "none" or a colour "#RRGGBB" (hex digits in either case). False for anything else.
bool ParseBackground(std::string_view text, Background& out);

// Makes `out` an 8-bit frame on `palette` from a 24-bit frame (with or without an alpha plane):
// background pixels become index 0 and every other pixel the nearest colour of entries 1 to 255.
// The size and the resolution fields are kept. `nearest` must have been made for `palette`; it
// remembers colours across frames. Fails with kUnsupportedFrame (out unchanged) for a frame that
// is not 24-bit or whose arrays are shorter than its header says. `report`, when given, is
// added to.
Status ConvertToIndexed(const SpriteFrame& frame, const Palette& palette,
                        const Background& background, NearestColours& nearest, SpriteFrame& out,
                        MatchReport* report = nullptr);
Status ConvertToIndexed(const SpriteFrame& frame, const Palette& palette,
                        const Background& background, SpriteFrame& out,
                        MatchReport* report = nullptr);

// Converts every true-colour frame of `frames` onto `palette` (ConvertToIndexed), one colour
// search per colour for the whole sequence. On success the converted frames' numbers are added
// to `converted` and the report to `report`; on failure (the frame's number as item) no frame
// has changed.
Status ConvertTrueColourFrames(FrameSequence& frames, const Palette& palette,
                               const Background& background, MatchReport& report,
                               std::vector<std::int32_t>& converted);

}  // namespace tessel
