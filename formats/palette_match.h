// Palette matching: bringing an 8-bit frame onto another palette so that its pixels keep their
// colours, and finding the nearest colour of a palette where a colour has no exact place.
//
// The rules every caller relies on:
// - Only red, green and blue are colour. The fourth byte of an entry is not compared, and the
//   target's fourth bytes are kept as they are stored.
// - Index 0 is the background: a frame's index 0 becomes index 0, and no visible colour is ever
//   given index 0. A file that says nothing of its transparency is the exception: when its index
//   0 lacks the colour of the target's index 0 but other entries hold that colour exactly, those
//   entries are its background (another program moved it) and its index 0 is a visible colour
//   (FileBackground::kFollowsColour).
// - A spare target entry (one that repeats the entry before it) may take a colour the target
//   lacks only when none of the frames already held uses that index, so matching a new frame
//   never changes how a held frame looks.
// - A colour that finds neither its own colour nor a spare entry is shown with the perceptually
//   nearest colour of the target (OKLab distance), and that is reported.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel {

// A set of palette indices, e.g. those that the pixels of the held frames use.
using IndexSet = std::bitset<256>;

// What matching or converting did beyond finding colours exactly.
struct MatchReport {
  // Distinct colours shown with the nearest colour of the target instead of their own, and the
  // pixels that hold them.
  std::uint32_t coloursApproximated = 0;
  std::uint64_t pixelsApproximated = 0;
  // The largest of those differences: OKLab distance × 100, so that black to white is 100 and
  // differences below about 2 are hard to see.
  float largestDifference = 0;
  // Spare target entries given to colours the target lacked.
  std::uint32_t spareEntriesUsed = 0;

  bool approximated() const { return coloursApproximated != 0; }
  MatchReport& operator+=(const MatchReport& other);
};

// Red, green and blue of an entry as one number (0xRRGGBB); the fourth byte is left out.
constexpr std::uint32_t Rgb(const PaletteEntry& e) {
  return std::uint32_t{e.red} << 16 | std::uint32_t{e.green} << 8 | e.blue;
}

// The perceptual difference of two colours: OKLab distance × 100.
float ColourDifference(std::uint32_t rgbA, std::uint32_t rgbB);

// The indices the pixels of an 8-bit frame use (fill bytes at the row ends excluded). Empty for
// other depths and for a pixel array too short for its header.
IndexSet UsedIndices(const SpriteFrame& frame);
// The union over the 8-bit frames of `frames`, leaving out the frame at `skip`.
IndexSet UsedIndices(const FrameSequence& frames,
                     std::size_t skip = std::numeric_limits<std::size_t>::max());

// Where the background of a frame being matched is.
enum class FileBackground : std::uint8_t {
  // At index 0: frames of the sprite, and files that mark their transparent entry (a PNG's tRNS,
  // which its reader moves to index 0).
  kIndexZero,
  // Wherever the colour of the target's index 0 is, when index 0 does not hold it: a BMP, or a PNG
  // without tRNS, whose colour map another program reordered or re-quantised.
  kFollowsColour,
};

// Remaps an 8-bit frame onto `target` by the rules above: afterwards the frame's palette is the
// target except at spare entries given to the frame's own colours, and every pixel shows its
// colour wherever the target or a spare entry holds it. `held` are the indices that frames already
// in the sprite use. False, with nothing changed, for a frame that is not 8-bit or whose pixel
// array is shorter than its header says. Allocates nothing. `report`, when given, is added to.
bool MatchPalette(const Palette& target, SpriteFrame& frame, const IndexSet& held = {},
                  MatchReport* report = nullptr,
                  FileBackground background = FileBackground::kIndexZero);

// The nearest colours of one palette (entries 1 to 255: index 0 is the background), each colour
// searched once and then remembered. For converting true-colour pixels, where a frame holds
// thousands of colours but repeats them.
class NearestColours {
 public:
  explicit NearestColours(const Palette& palette);

  struct Found {
    std::uint8_t index = 1;
    float difference = 0;       // 0 when the palette holds the colour exactly
    bool firstInFrame = false;  // not asked for since the last BeginFrame()
  };
  Found Find(std::uint32_t rgb);

  // Starts counting colours afresh (Found::firstInFrame).
  void BeginFrame() { ++generation_; }

 private:
  struct Slot {
    std::uint32_t key = 0;  // rgb | kUsed, 0 for an empty slot
    std::uint32_t generation = 0;
    float difference = 0;
    std::uint8_t index = 0;
  };
  static constexpr std::uint32_t kUsed = 0x01000000;

  Found Search(std::uint32_t rgb) const;
  void Grow();

  std::uint32_t rgb_[256] = {};
  float lab_[256][3] = {};
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::uint32_t generation_ = 1;
};

}  // namespace tessel
