#include "formats/palette_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessel {
namespace {

// --- OKLab ------------------------------------------------------------------------------------

// sRGB component (0..255) to linear light.
const std::array<float, 256>& LinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

void ToOkLab(std::uint32_t rgb, float lab[3]) {
  const auto& lin = LinearTable();
  const float r = lin[rgb >> 16 & 0xFF];
  const float g = lin[rgb >> 8 & 0xFF];
  const float b = lin[rgb & 0xFF];
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  lab[0] = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
  lab[1] = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
  lab[2] = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
}

float SquaredDistance(const float a[3], const float b[3]) {
  const float d0 = a[0] - b[0];
  const float d1 = a[1] - b[1];
  const float d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The index among 1..255 of `palette` nearest to `lab` (the lowest of equals), with the
// squared distance.
std::uint8_t NearestOf(const float (&palette)[256][3], const float lab[3], float& squared) {
  std::uint8_t best = 1;
  float bestDistance = SquaredDistance(palette[1], lab);
  for (int i = 2; i < 256; ++i) {
    const float d = SquaredDistance(palette[i], lab);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<std::uint8_t>(i);
    }
  }
  squared = bestDistance;
  return best;
}

// --- Pixels -----------------------------------------------------------------------------------

// Width, height and row stride of an 8-bit frame as the matcher reads it: the low 16 bits of the
// header fields, unsigned; each row holds `width` pixel bytes and then fill bytes up to a
// multiple of 4, which are never touched.
struct Rows {
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t stride = 0;
};

// False when the array cannot hold the rows its header announces.
bool RowsOf(const SpriteFrame& frame, Rows& rows) {
  rows.width = static_cast<std::uint16_t>(frame.infoHeader.biWidth);
  rows.height = static_cast<std::uint16_t>(frame.infoHeader.biHeight);
  rows.stride = (rows.width + 3) & ~std::size_t{3};
  const std::uint64_t needed = rows.width == 0 || rows.height == 0
                                   ? 0
                                   : std::uint64_t{rows.stride} * (rows.height - 1) + rows.width;
  return frame.pixels.size() >= needed;
}

// The pixel loops read and write eight pixels as one word: byte stores into a table may alias the
// pixel bytes as far as the compiler knows, which otherwise costs a load per pixel.
std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Marks the indices the pixels use. Only stores: a read-modify-write of a table would chain every
// pixel of a run of one index to the one before it.
void MarkSeen(const SpriteFrame& frame, const Rows& rows, std::array<std::uint8_t, 256>& seen) {
  const std::uint8_t* const pixels = frame.pixels.data();
  for (std::size_t y = 0; y < rows.height; ++y) {
    const std::uint8_t* row = pixels + y * rows.stride;
    std::size_t x = 0;
    std::uint64_t last = 0;  // sprite art repeats words (runs of background): marked once
    for (; x + 8 <= rows.width; x += 8) {
      const std::uint64_t w = LoadWord(row + x);
      if (x > 0 && w == last) continue;
      last = w;
      for (int b = 0; b < 64; b += 8)
        seen[w >> b & 0xFF] = 1;
    }
    for (; x < rows.width; ++x) {
      seen[row[x]] = 1;
    }
  }
}

// Replaces every pixel p by map[p].
void Renumber(SpriteFrame& frame, const Rows& rows, const std::array<std::uint8_t, 256>& map) {
  std::uint8_t* const pixels = frame.pixels.data();
  for (std::size_t y = 0; y < rows.height; ++y) {
    std::uint8_t* row = pixels + y * rows.stride;
    std::size_t x = 0;
    std::uint64_t lastIn = 0;
    std::uint64_t lastOut = 0;
    for (int b = 0; b < 64; b += 8)
      lastOut |= std::uint64_t{map[0]} << b;
    for (; x + 8 <= rows.width; x += 8) {
      const std::uint64_t w = LoadWord(row + x);
      if (w != lastIn) {
        lastIn = w;
        lastOut = 0;
        for (int b = 0; b < 64; b += 8)
          lastOut |= std::uint64_t{map[w >> b & 0xFF]} << b;
      }
      std::memcpy(row + x, &lastOut, sizeof lastOut);
    }
    for (; x < rows.width; ++x) {
      row[x] = map[row[x]];
    }
  }
}

// --- Colour lookup ----------------------------------------------------------------------------

// Colour -> index for at most 256 colours, on the stack: the matcher's exact search.
class ColourIndex {
 public:
  static constexpr std::uint16_t kNone = 0xFFFF;
  static constexpr std::uint16_t kApproximated = 0x100;

  // Keeps the first index given for a colour.
  void Add(std::uint32_t rgb, std::uint16_t value) {
    std::size_t at = Hash(rgb);
    while (keys_[at] != 0) {
      if (keys_[at] == (rgb | kUsed)) return;
      at = (at + 1) & (kSlots - 1);
    }
    keys_[at] = rgb | kUsed;
    values_[at] = value;
  }

  std::uint16_t Find(std::uint32_t rgb) const {
    std::size_t at = Hash(rgb);
    while (keys_[at] != 0) {
      if (keys_[at] == (rgb | kUsed)) return values_[at];
      at = (at + 1) & (kSlots - 1);
    }
    return kNone;
  }

 private:
  static constexpr std::size_t kSlots = 1024;  // 4 times what it ever holds: short probes
  static constexpr std::uint32_t kUsed = 0x01000000;
  static std::size_t Hash(std::uint32_t rgb) { return (rgb * 0x9E3779B1u) >> 22; }

  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint16_t, kSlots> values_{};
};

}  // namespace

MatchReport& MatchReport::operator+=(const MatchReport& other) {
  coloursApproximated += other.coloursApproximated;
  pixelsApproximated += other.pixelsApproximated;
  largestDifference = std::max(largestDifference, other.largestDifference);
  spareEntriesUsed += other.spareEntriesUsed;
  return *this;
}

float ColourDifference(std::uint32_t rgbA, std::uint32_t rgbB) {
  float a[3];
  float b[3];
  ToOkLab(rgbA, a);
  ToOkLab(rgbB, b);
  return 100.0f * std::sqrt(SquaredDistance(a, b));
}

IndexSet UsedIndices(const SpriteFrame& frame) {
  IndexSet used;
  Rows rows;
  if (frame.infoHeader.biBitCount != 8 || !RowsOf(frame, rows)) return used;
  std::array<std::uint8_t, 256> seen{};
  MarkSeen(frame, rows, seen);
  for (std::size_t p = 0; p < 256; ++p) {
    if (seen[p] != 0) used.set(p);
  }
  return used;
}

IndexSet UsedIndices(const FrameSequence& frames, std::size_t skip) {
  IndexSet used;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (k != skip) used |= UsedIndices(frames[k]);
  }
  return used;
}

bool MatchPalette(const Palette& target, SpriteFrame& frame, const IndexSet& held,
                  MatchReport* report, FileBackground background) {
  Rows rows;
  if (frame.infoHeader.biBitCount != 8 || !RowsOf(frame, rows)) return false;

  std::array<std::uint8_t, 256> seen{};
  MarkSeen(frame, rows, seen);

  // The entries that are the frame's background: index 0, or, where another program moved the
  // background colour away from it, the entries holding the colour of the target's index 0.
  std::array<std::uint8_t, 256> isBackground{};
  isBackground[0] = 1;
  const std::uint32_t backgroundColour = Rgb(target[0]);
  if (background == FileBackground::kFollowsColour && Rgb(frame.palette[0]) != backgroundColour) {
    for (std::size_t p = 1; p < 256; ++p) {
      if (Rgb(frame.palette[p]) != backgroundColour) continue;
      isBackground[p] = 1;
      isBackground[0] = 0;  // index 0 is now a visible colour like any other
    }
  }

  // Frames already on the target (the usual case in a sprite) keep every index: only the
  // fourth bytes may change, to the target's.
  std::array<std::uint8_t, 256> indexMap{};
  std::array<std::uint8_t, 256> pending{};
  bool identity = isBackground[0] != 0;
  for (std::size_t p = 0; p < 256; ++p) {
    if (isBackground[p] != 0) continue;  // indexMap[p] stays 0
    indexMap[p] = static_cast<std::uint8_t>(p);
    if (seen[p] != 0 && (p == 0 || Rgb(target[p]) != Rgb(frame.palette[p]))) {
      pending[p] = 1;
      identity = false;
    }
  }
  if (identity) {
    frame.palette = target;
    return true;
  }

  // Exact colours: the target's lowest index holding the colour, never index 0.
  ColourIndex where;
  for (std::size_t i = 1; i < 256; ++i)
    where.Add(Rgb(target[i]), static_cast<std::uint16_t>(i));
  IndexSet taken;  // target entries this frame's pixels will show
  for (std::size_t p = 0; p < 256; ++p) {
    if (seen[p] != 0 && pending[p] == 0 && isBackground[p] == 0) taken.set(p);
  }
  for (std::size_t p = 0; p < 256; ++p) {
    if (pending[p] == 0) continue;
    if (const std::uint16_t q = where.Find(Rgb(frame.palette[p])); q != ColourIndex::kNone) {
      indexMap[p] = static_cast<std::uint8_t>(q);
      taken.set(q);
      pending[p] = 0;
    }
  }

  // Spare entries, in ascending order, to the colours still without a place, in ascending order
  // of frame index; a colour the frame holds at several indices takes one entry for all.
  Palette result = target;
  MatchReport local;
  std::size_t nextSpare = 1;
  auto takeSpare = [&]() -> std::size_t {
    for (; nextSpare < 256; ++nextSpare) {
      const std::size_t i = nextSpare;
      if (Rgb(target[i]) == Rgb(target[i - 1]) && !held.test(i) && !taken.test(i)) {
        ++nextSpare;
        return i;
      }
    }
    return 0;
  };
  bool approximate = false;
  for (std::size_t p = 0; p < 256; ++p) {
    if (pending[p] == 0) continue;
    const std::uint32_t colour = Rgb(frame.palette[p]);
    if (const std::uint16_t q = where.Find(colour); q != ColourIndex::kNone) {
      indexMap[p] = static_cast<std::uint8_t>(q);  // an entry given to the same colour before
      pending[p] = 0;
    } else if (const std::size_t i = takeSpare(); i != 0) {
      result[i].red = frame.palette[p].red;
      result[i].green = frame.palette[p].green;
      result[i].blue = frame.palette[p].blue;
      where.Add(colour, static_cast<std::uint16_t>(i));
      indexMap[p] = static_cast<std::uint8_t>(i);
      pending[p] = 0;
      ++local.spareEntriesUsed;
    } else {
      approximate = true;
    }
  }

  // The rest take the nearest colour of the palette as it now stands (entries 1 to 255).
  if (approximate) {
    float lab[256][3];
    for (std::size_t i = 1; i < 256; ++i)
      ToOkLab(Rgb(result[i]), lab[i]);
    for (std::size_t p = 0; p < 256; ++p) {
      if (pending[p] == 0) continue;
      const std::uint32_t colour = Rgb(frame.palette[p]);
      if (const std::uint16_t q = where.Find(colour); q != ColourIndex::kNone) {
        indexMap[p] = static_cast<std::uint8_t>(q);  // the same colour at a lower index
        continue;
      }
      float own[3];
      ToOkLab(colour, own);
      float squared = 0;
      const std::uint8_t q = NearestOf(lab, own, squared);
      where.Add(colour, static_cast<std::uint16_t>(q | ColourIndex::kApproximated));
      indexMap[p] = q;
      ++local.coloursApproximated;
      local.largestDifference = std::max(local.largestDifference, 100.0f * std::sqrt(squared));
    }
  }

  frame.palette = result;
  if (approximate) {
    // Rare: counted in a pass of its own, so that the usual renumbering stays lean.
    const std::uint8_t* const pixels = frame.pixels.data();
    std::uint64_t count = 0;
    for (std::size_t y = 0; y < rows.height; ++y) {
      const std::uint8_t* row = pixels + y * rows.stride;
      for (std::size_t x = 0; x < rows.width; ++x) {
        count += pending[row[x]];
      }
    }
    local.pixelsApproximated = count;
  }
  Renumber(frame, rows, indexMap);
  if (report != nullptr) *report += local;
  return true;
}

// --- NearestColours ---------------------------------------------------------------------------

namespace {

std::size_t SlotHash(std::uint32_t rgb) {
  const std::uint32_t h = rgb * 0x9E3779B1u;
  return h ^ (h >> 15);
}

}  // namespace

NearestColours::NearestColours(const Palette& palette) : slots_(1024) {
  for (std::size_t i = 1; i < 256; ++i) {
    rgb_[i] = Rgb(palette[i]);
    ToOkLab(rgb_[i], lab_[i]);
  }
}

NearestColours::Found NearestColours::Search(std::uint32_t rgb) const {
  Found found;
  for (std::size_t i = 1; i < 256; ++i) {
    if (rgb_[i] == rgb) {
      found.index = static_cast<std::uint8_t>(i);
      return found;
    }
  }
  float own[3];
  ToOkLab(rgb, own);
  float squared = 0;
  found.index = NearestOf(lab_, own, squared);
  found.difference = 100.0f * std::sqrt(squared);
  return found;
}

void NearestColours::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.key == 0) continue;
    std::size_t at = SlotHash(s.key & 0xFFFFFF) & mask;
    while (slots_[at].key != 0)
      at = (at + 1) & mask;
    slots_[at] = s;
  }
}

NearestColours::Found NearestColours::Find(std::uint32_t rgb) {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotHash(rgb) & mask;
  while (slots_[at].key != 0) {
    Slot& s = slots_[at];
    if (s.key == (rgb | kUsed)) {
      Found found{s.index, s.difference, s.generation != generation_};
      s.generation = generation_;
      return found;
    }
    at = (at + 1) & mask;
  }
  Found found = Search(rgb);
  found.firstInFrame = true;
  if (2 * (count_ + 1) > slots_.size()) {
    Grow();
    mask = slots_.size() - 1;
    at = SlotHash(rgb) & mask;
    while (slots_[at].key != 0)
      at = (at + 1) & mask;
  }
  slots_[at] = {rgb | kUsed, generation_, found.difference, found.index};
  ++count_;
  return found;
}

}  // namespace tessel
