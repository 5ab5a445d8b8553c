/*
 * Turns 24-bit frames into 8-bit ones. The header and arrays are checked first, then the
 * background rule is reduced to one test per pixel, and a single pass over the rows writes index 0
 * for background and the nearest palette index for the rest. One search object can serve many
 * frames, with BeginFrame called ahead of each frame's lookups. Results and counts are gathered in
 * locals and handed over only at the end, so a failed conversion leaves the caller's frames and
 * report untouched.
 */
#include "formats/true_colour.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tessel {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Width and height of a 24-bit frame as the SPR and BMP code stores them: non-negative header
// fields, rows bottom-up, each padded to a multiple of 4 bytes; the alpha plane, when there is
// one, has no padding.
struct Layout {
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t stride = 0;
};

// Limits both sides to 16 bits before multiplying them, then requires the arrays to cover what the
// pixel loops read. The code after it indexes without further checks, so it must not run on a
// frame refused here.
bool LayoutOf(const SpriteFrame& frame, Layout& layout) {
  const BitmapInfoHeader& info = frame.infoHeader;
  if (info.biBitCount != 24 || info.biWidth < 0 || info.biHeight < 0 || info.biWidth > 0xFFFF ||
      info.biHeight > 0xFFFF) {
    return false;
  }
  layout.width = static_cast<std::size_t>(info.biWidth);
  layout.height = static_cast<std::size_t>(info.biHeight);
  layout.stride = static_cast<std::size_t>(RowStride(24, info.biWidth));
  const std::size_t pixels = layout.width * layout.height;
  if (pixels == 0) return true;
  // The last row may lack its padding: a 3 by 2 frame has a stride of 12 and needs 12 * 1 + 9 = 21
  // bytes, not 24. The return above keeps height - 1 from wrapping at height zero.
  if (frame.pixels.size() < layout.stride * (layout.height - 1) + 3 * layout.width) return false;
  return frame.alpha.empty() || frame.alpha.size() >= pixels;
}

// Pixels are stored blue first, so the bytes 0x10, 0x20, 0x30 give 0x302010.
std::uint32_t PixelRgb(const std::uint8_t* p) {
  return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// The background rule `auto` settled for one frame: by alpha, or by one key colour.
struct Keying {
  bool byAlpha = false;
  bool byColour = false;
  std::uint32_t key = 0;
};

// Under kAuto a single alpha value below 128 puts the whole frame on alpha keying, and its colours
// are then not looked at. An alpha plane without such a value falls through to the colour search.
Keying Settle(const SpriteFrame& frame, const Layout& layout, const Palette& palette,
              const Background& background) {
  Keying k;
  switch (background.rule) {
    case Background::Rule::kNone:
      return k;
    case Background::Rule::kColour:
      k.byColour = true;
      k.key = background.rgb;
      return k;
    case Background::Rule::kAuto:
      break;
  }
  const std::size_t count = layout.width * layout.height;
  if (!frame.alpha.empty() &&
      std::any_of(frame.alpha.begin(), frame.alpha.begin() + static_cast<std::ptrdiff_t>(count),
                  [](std::uint8_t a) { return a < 128; })) {
    k.byAlpha = true;
    return k;
  }
  k.byColour = true;
  k.key = kMagenta;
  const std::uint32_t zero = Rgb(palette[0]);
  for (std::size_t y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = frame.pixels.data() + y * layout.stride;
    for (std::size_t x = 0; x < layout.width; ++x) {
      // One pixel in the colour of entry 0 settles the key; magenta pixels in that frame are then
      // matched like other colours.
      if (PixelRgb(row + 3 * x) == zero) {
        k.key = zero;
        return k;
      }
    }
  }
  return k;
}

}  // namespace

bool ParseBackground(std::string_view text, Background& out) {
  if (text == "auto") {
    out = {Background::Rule::kAuto, 0};
    return true;
  }
  if (text == "none") {
    out = {Background::Rule::kNone, 0};
    return true;
  }
  if (text.size() != 7 || text[0] != '#') return false;
  std::uint32_t rgb = 0;
  for (char c : text.substr(1)) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    // Each digit moves the earlier ones up four bits: #1A2B3C passes through 0x1, 0x1A and 0x1A2
    // and ends as 0x1A2B3C.
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  out = {Background::Rule::kColour, rgb};
  return true;
}

Status ConvertToIndexed(const SpriteFrame& frame, const Palette& palette,
                        const Background& background, NearestColours& nearest, SpriteFrame& out,
                        MatchReport* report) {
  Layout layout;
  if (!LayoutOf(frame, layout)) return Status::Fail(FormatError::kUnsupportedFrame);
  const Keying keying = Settle(frame, layout, palette, background);

  SpriteFrame result = MakeFrame(static_cast<std::int32_t>(layout.width),
                                 static_cast<std::int32_t>(layout.height), 8, palette);
  result.infoHeader.biXPelsPerMeter = frame.infoHeader.biXPelsPerMeter;
  result.infoHeader.biYPelsPerMeter = frame.infoHeader.biYPelsPerMeter;
  // The two row lengths differ: at width 5 a 24-bit row takes 16 bytes and an 8-bit row 8.
  const auto outStride = static_cast<std::size_t>(RowStride(8, result.infoHeader.biWidth));

  MatchReport local;
  nearest.BeginFrame();
  // Runs of one colour are common in sprite art: the last lookup is kept at hand.
  std::uint32_t lastRgb = 0xFFFFFFFF;
  // The start value above is larger than PixelRgb can return, so the first pixel that is not
  // background forces a lookup and `last` is filled before it is read.
  NearestColours::Found last;
  for (std::size_t y = 0; y < layout.height; ++y) {
    const std::uint8_t* in = frame.pixels.data() + y * layout.stride;
    std::uint8_t* to = result.pixels.data() + y * outStride;
    for (std::size_t x = 0; x < layout.width; ++x) {
      const std::uint32_t rgb = PixelRgb(in + 3 * x);
      const bool background = keying.byAlpha ? frame.alpha[y * layout.width + x] < 128
                                             : keying.byColour && rgb == keying.key;
      if (background) {
        // `lastRgb` stays as it is, so a run of one colour broken by background goes on without a
        // new lookup.
        to[x] = 0;
        continue;
      }
      if (rgb != lastRgb) {
        last = nearest.Find(rgb);
        lastRgb = rgb;
        // Colours are counted once per frame but pixels each time: ten pixels of one inexact
        // colour add 1 to coloursApproximated and 10 to pixelsApproximated.
        if (last.firstInFrame && last.difference > 0) {
          ++local.coloursApproximated;
          local.largestDifference = std::max(local.largestDifference, last.difference);
        }
      }
      to[x] = last.index;
      if (last.difference > 0) ++local.pixelsApproximated;
    }
  }
  out = std::move(result);
  if (report != nullptr) *report += local;
  return Status::Ok();
}

Status ConvertToIndexed(const SpriteFrame& frame, const Palette& palette,
                        const Background& background, SpriteFrame& out, MatchReport* report) {
  NearestColours nearest(palette);
  return ConvertToIndexed(frame, palette, background, nearest, out, report);
}

Status ConvertTrueColourFrames(FrameSequence& frames, const Palette& palette,
                               const Background& background, MatchReport& report,
                               std::vector<std::int32_t>& converted) {
  // Converted into a side list first, so that a frame that cannot be converted leaves all as
  // they were.
  std::vector<std::pair<std::size_t, SpriteFrame>> done;
  MatchReport local;
  NearestColours nearest(palette);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Frames of other depths are skipped and not listed in `converted`.
    if (frames[k].infoHeader.biBitCount != 24) continue;
    SpriteFrame indexed;
    // Counts go to `local`, since earlier frames may have succeeded before a later one fails.
    if (Status s = ConvertToIndexed(frames[k], palette, background, nearest, indexed, &local); !s) {
      s.item = static_cast<std::int32_t>(k);
      return s;
    }
    done.emplace_back(k, std::move(indexed));
  }
  for (auto& [k, frame] : done) {
    frames[k] = std::move(frame);
    converted.push_back(static_cast<std::int32_t>(k));
  }
  report += local;
  return Status::Ok();
}

}  // namespace tessel
