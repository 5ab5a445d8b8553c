#include "formats/palette_match.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tessel {
namespace {

// Two independent flags share one byte per index.
constexpr std::uint8_t kPending = 0x0F;  // pixels use this frame index; its colour has no place yet
constexpr std::uint8_t kFree = 0xF0;     // this target entry may be given to a frame colour

// An entry as one number, so that "same colour" (all four bytes, the fourth included) is a single
// comparison in the 256 × 256 search.
using Packed = std::array<std::uint32_t, 256>;

Packed Pack(const Palette& palette) {
  Packed packed;
  for (std::size_t i = 0; i < 256; ++i)
    packed[i] = std::bit_cast<std::uint32_t>(palette[i]);
  return packed;
}

// Lowest index holding `colour` in `palette`, or -1.
int FindLowest(const Packed& palette, std::uint32_t colour) {
  for (int j = 0; j < 256; ++j) {
    if (palette[static_cast<std::size_t>(j)] == colour) return j;
  }
  return -1;
}

}  // namespace

bool MatchPalette(const Palette& target, SpriteFrame& frame) {
  if (frame.infoHeader.biBitCount != 8) return false;

  // Width and height are the low 16 bits of the header fields, read unsigned; each row holds
  // `width` pixel bytes followed by fill bytes up to a multiple of 4, which are never touched.
  const std::size_t width = static_cast<std::uint16_t>(frame.infoHeader.biWidth);
  const std::size_t height = static_cast<std::uint16_t>(frame.infoHeader.biHeight);
  const std::size_t stride = (width + 3) & ~std::size_t{3};
  const std::uint64_t needed =
      width == 0 || height == 0 ? 0 : std::uint64_t{stride} * (height - 1) + width;
  if (frame.pixels.size() < needed) {
    return false;  // the array cannot hold the rows its header announces: leave it alone
  }

  std::array<std::uint8_t, 256> flags{};
  std::array<std::uint8_t, 256> indexMap{};

  // Mark the indices the pixels use. The pixel loop only stores (a read-modify-write of the flag
  // table would chain every pixel of a run of one index to the one before it); the flags and the
  // index map are set from what it saw.
  std::array<std::uint8_t, 256> seen{};
  std::uint8_t* const pixels = frame.pixels.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + y * stride;
    for (std::size_t x = 0; x < width; ++x) {
      seen[row[x]] = 1;
    }
  }
  for (std::size_t p = 0; p < 256; ++p) {
    if (seen[p] != 0) {
      flags[p] |= kPending;
      indexMap[p] = static_cast<std::uint8_t>(p);
    }
  }

  // Find the frame's colours in the target; a target entry that the frame lacks and that repeats
  // the entry before it is spare.
  const Packed want = Pack(target);
  const Packed have = Pack(frame.palette);
  for (std::size_t i = 0; i < 256; ++i) {
    if (want[i] == have[i]) {
      indexMap[i] = static_cast<std::uint8_t>(i);
      flags[i] = 0;
    } else if (const int j = FindLowest(have, want[i]); j >= 0) {
      const auto at = static_cast<std::size_t>(j);
      indexMap[at] = static_cast<std::uint8_t>(i);
      flags[i] &= static_cast<std::uint8_t>(~kFree);
      flags[at] &= static_cast<std::uint8_t>(~kPending);
    } else if (i > 0 && want[i] == want[i - 1]) {
      flags[i] |= kFree;
    }
  }

  // Hand the spare entries, in ascending order, to the still-pending colours in ascending order.
  // Pending flags are only cleared from here on, so the lowest pending index only moves up and
  // one forward scan finds each in turn.
  Palette result = target;
  std::size_t next = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    if ((flags[i] & kFree) == 0) continue;
    flags[i] &= static_cast<std::uint8_t>(~kFree);
    while (next < 256 && (flags[next] & kPending) == 0) {
      ++next;
    }
    if (next == 256) continue;  // nothing left to place: the entry keeps the target's colour
    result[i] = frame.palette[next];
    flags[next] &= static_cast<std::uint8_t>(~kPending);
    indexMap[next] = static_cast<std::uint8_t>(i);
  }

  frame.palette = result;
  // Frames that already share the target's layout (the usual case in a sprite) keep every index.
  bool identity = true;
  for (std::size_t p = 0; p < 256; ++p) {
    if (seen[p] != 0 && indexMap[p] != p) identity = false;
  }
  if (identity) return true;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + y * stride;
    for (std::size_t x = 0; x < width; ++x) {
      row[x] = indexMap[row[x]];
    }
  }
  return true;
}

}  // namespace tessel
