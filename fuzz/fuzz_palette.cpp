// Feeds arbitrary bytes to the palette reader and, when they decode, remaps a frame built from the
// same bytes onto the result, checking what remapping promises: the background (index 0, or the
// entries of the target's background colour in a file whose index 0 lost it) becomes 0 and
// nothing else does, every pixel keeps its colour unless the report counts it, fill bytes stay as
// they were, and only spare target entries that no held frame uses differ from the target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "fuzz_limits.h"

using tessel::Palette;
using tessel::SpriteFrame;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Palette target{};
  if (!tessel::DecodePalette(bytes, target)) return 0;

  // The frame's palette mixes the target's own colours at other indices (so that searches find
  // them), colours the target may lack, and entries left as they are; the size and the pixels come
  // from the input too.
  Palette framePalette = target;
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t pick = data[(i * 17 + 3) % size];
    if (pick % 3 == 1) framePalette[i] = target[data[(i * 29 + 5) % size]];
    if (pick % 3 == 2) framePalette[i] = {pick, static_cast<std::uint8_t>(i), 0x5A, 0};
  }
  const int width = 1 + data[size - 1] % 9;  // a decoded file holds at least 12 bytes
  const int height = 1 + data[size - 2] % 5;
  SpriteFrame frame = tessel::MakeFrame(width, height, 8, framePalette);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = data[(i * 131 + 7) % size];
  }
  tessel::IndexSet held;
  for (std::size_t i = 0; i < 256; ++i) {
    if (data[(i * 53 + 11) % size] % 4 == 0) held.set(i);
  }
  const auto background = data[size / 2] % 2 == 0 ? tessel::FileBackground::kIndexZero
                                                  : tessel::FileBackground::kFollowsColour;
  const SpriteFrame before = frame;
  tessel::MatchReport report;
  if (!tessel::MatchPalette(target, frame, held, &report, background)) std::abort();

  using tessel::Rgb;
  bool isBackground[256] = {true};
  if (background == tessel::FileBackground::kFollowsColour &&
      Rgb(before.palette[0]) != Rgb(target[0])) {
    for (std::size_t p = 1; p < 256; ++p) {
      if (Rgb(before.palette[p]) != Rgb(target[0])) continue;
      isBackground[p] = true;
      isBackground[0] = false;
    }
  }
  const auto stride = static_cast<std::size_t>(tessel::RowStride(8, width));
  std::uint64_t approximated = 0;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::uint8_t was = before.pixels[i];
    const std::uint8_t now = frame.pixels[i];
    if (i % stride >= static_cast<std::size_t>(width)) {
      if (now != was) std::abort();  // fill byte
    } else if (isBackground[was] != (now == 0)) {
      std::abort();
    } else if (!isBackground[was] && Rgb(frame.palette[now]) != Rgb(before.palette[was])) {
      ++approximated;
    }
  }
  if (approximated != report.pixelsApproximated) std::abort();
  for (std::size_t i = 0; i < 256; ++i) {
    if (frame.palette[i].fourth != target[i].fourth) std::abort();
    if (Rgb(frame.palette[i]) == Rgb(target[i])) continue;
    if (i == 0 || Rgb(target[i]) != Rgb(target[i - 1]) || held.test(i)) std::abort();
  }

  // Whatever decodes must encode, in every layout, to a file that decodes to the same palette
  // (without the fourth bytes where the layout has no room for them) and is recognised as that
  // layout. The raw and Photoshop layouts have no signature: one whose first colours happen to
  // spell another layout's is read as that one, and is left out here.
  Palette noFourth = target;
  for (auto& entry : noFourth)
    entry.fourth = 0;
  for (const tessel::PaletteFormat& f : tessel::PaletteFormats()) {
    const bool keepsFourth =
        f.kind == tessel::PaletteKind::kRaw || f.kind == tessel::PaletteKind::kRiff;
    const bool signed_ = f.kind != tessel::PaletteKind::kRaw && f.kind != tessel::PaletteKind::kAct;
    Palette again{};
    tessel::PaletteKind kind = tessel::PaletteKind::kRaw;
    const bool ok = tessel::DecodePalette(tessel::EncodePalette(target, f.kind), again, &kind).ok();
    if (!signed_ && (!ok || kind != f.kind)) continue;
    if (!ok || kind != f.kind || again != (keepsFourth ? target : noFourth)) std::abort();
  }
  return 0;
}
