// How a frame read from a file joins a sprite: depths, true-colour files, palettes and what the
// other frames see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/frame_join.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// The fourth byte is 0; the tests treat it as separate from the colour, so a change to it alone
// must not count as recolouring.
const PaletteEntry kMagentaEntry{255, 0, 255, 0};

// Distinct colours, magenta at index 0 and 201..255 spare (they repeat 200).
Palette SpritePaletteWithSpares() {
  // Entry 200 stays the first holder of its colour. The copies after it can be given to new
  // colours without losing one, as long as no held frame draws with them.
  Palette palette = test::DistinctPalette();
  palette[0] = kMagentaEntry;
  for (int i = 201; i < 256; ++i)
    palette[i] = palette[200];
  return palette;
}

// An 8-bit frame of one row on `palette`.
SpriteFrame IndexedRow(const Palette& palette, const std::vector<std::uint8_t>& pixels) {
  // A single row starts at offset 0, so the pixels are copied without working out a stride; any
  // fill at the row end stays as MakeFrame left it.
  SpriteFrame frame = MakeFrame(static_cast<std::int32_t>(pixels.size()), 1, 8, palette);
  std::copy(pixels.begin(), pixels.end(), frame.pixels.begin());
  return frame;
}

// A 24-bit frame of one row: magenta background, then the colours of `palette` at `indices`.
SpriteFrame TrueColourRow(const Palette& palette, const std::vector<std::uint8_t>& indices,
                          bool alpha) {
  // The frame carries an empty palette. `palette` only supplies the colours, so a test can tell
  // whether the join put the sprite's palette on the frame.
  SpriteFrame frame = MakeFrame(static_cast<std::int32_t>(indices.size()), 1, 24, Palette{});
  for (std::size_t x = 0; x < indices.size(); ++x) {
    const PaletteEntry e = palette[indices[x]];
    frame.pixels[3 * x] = e.blue;
    frame.pixels[3 * x + 1] = e.green;
    frame.pixels[3 * x + 2] = e.red;
  }
  // Alpha is a separate plane with one byte per pixel. The header still says 24 bits, yet a
  // refusal of such a frame reports a 32-bit file.
  if (alpha) frame.alpha.assign(indices.size(), 255);
  return frame;
}

// Takes biWidth bytes, which drops the fill at the row end. It suits 8-bit frames only, since a
// 24-bit row has three bytes per pixel.
std::vector<std::uint8_t> RowOf(const SpriteFrame& frame) {
  return {frame.pixels.begin(), frame.pixels.begin() + frame.infoHeader.biWidth};
}

TEST(PlanJoin, TrueColourFilesByPolicy) {
  const Palette sprite = SpritePaletteWithSpares();
  const FrameSequence frames = {IndexedRow(sprite, {0, 3, 4}), IndexedRow(sprite, {5, 0})};
  // Index 0 stands at both ends as background, with two ordinary colours between. An exact
  // conversion must give back these same four numbers.
  const std::vector<std::uint8_t> drawn = {0, 7, 9, 0};
  const SpriteFrame rgb = TrueColourRow(sprite, drawn, false);
  const SpriteFrame rgba = TrueColourRow(sprite, drawn, true);
  const SpriteFrame indexed = IndexedRow(sprite, {1, 2});
  using P = TrueColourPolicy;
  struct Case {
    std::string name;
    JoinKind kind;
    P policy;
    const SpriteFrame* incoming;
    FormatError error;
    std::uint16_t fileBits;   // of a refusal
    std::uint16_t bitsAfter;  // of the planned frame
    bool converted;
  };
  const Case cases[] = {
      {"replace keeps: refused", JoinKind::kReplace, P::kKeep, &rgb, FormatError::kDepthMismatch,
       24, 0, false},
      {"insert keeps, 32-bit file: refused", JoinKind::kInsert, P::kKeep, &rgba,
       FormatError::kDepthMismatch, 32, 0, false},
      {"append keeps it true-colour", JoinKind::kAppend, P::kKeep, &rgb, FormatError::kNone, 0, 24,
       false},
      {"append refuses", JoinKind::kAppend, P::kRefuse, &rgba, FormatError::kDepthMismatch, 32, 0,
       false},
      {"replace converts", JoinKind::kReplace, P::kConvert, &rgba, FormatError::kNone, 0, 8, true},
      {"append converts", JoinKind::kAppend, P::kConvert, &rgb, FormatError::kNone, 0, 8, true},
      {"an 8-bit file is never converted", JoinKind::kInsert, P::kConvert, &indexed,
       FormatError::kNone, 0, 8, false},
  };
  for (const Case& c : cases) {
    JoinOptions options;
    options.trueColour = c.policy;
    JoinPlan plan;
    plan.report.framesRecoloured = 99;  // must stay untouched on failure
    // The `false` leaves the sprite's palette in charge, which is why paletteForAll must stay
    // empty below.
    const Status s = PlanJoin(frames, 1, c.kind, *c.incoming, false, options, plan);
    EXPECT_EQ(s.error, c.error) << c.name;
    if (!s) {
      EXPECT_EQ(s.item, 1) << c.name;
      EXPECT_EQ(s.fileBits, c.fileBits) << c.name;
      EXPECT_EQ(s.frameBits, 8) << c.name;
      EXPECT_EQ(TrueColourRefusalDetail(s), "(" + std::to_string(c.fileBits) +
                                                "-bit file; this sprite's frames are 8-bit: "
                                                "convert it or turn approximation on)")
          << c.name;
      EXPECT_EQ(plan.report.framesRecoloured, 99u) << c.name;
      // A refused join leaves the plan unfilled, so the checks on the planned frame do not apply.
      continue;
    }
    EXPECT_EQ(plan.frame.infoHeader.biBitCount, c.bitsAfter) << c.name;
    EXPECT_EQ(plan.report.converted, c.converted) << c.name;
    // This holds for the kept 24-bit frame too: it arrived with an empty palette and takes over
    // the sprite's.
    EXPECT_EQ(plan.frame.palette, sprite) << c.name;
    EXPECT_FALSE(plan.paletteForAll) << c.name;
    if (c.converted) {
      EXPECT_EQ(RowOf(plan.frame), drawn) << c.name << ": the background is index 0, colours exact";
      EXPECT_FALSE(plan.report.match.approximated()) << c.name;
    }
  }

  // Depth refusals that are not about true-colour files carry no such detail.
  const FrameSequence trueColourFrames = {rgb};
  JoinPlan plan;
  // The depths clash the other way round here, an 8-bit file replacing a 24-bit frame. The error
  // code is the same as above, so the detail text has to depend on the two depths.
  const Status s = PlanJoin(trueColourFrames, 0, JoinKind::kReplace, indexed, true, {}, plan);
  EXPECT_EQ(s.error, FormatError::kDepthMismatch);
  EXPECT_EQ(s.fileBits, 8);
  EXPECT_EQ(s.frameBits, 24);
  EXPECT_EQ(TrueColourRefusalDetail(s), "");
}

TEST(PlanJoin, ImposingCountsTheHeldFramesWhoseColoursChange) {
  const Palette sprite = SpritePaletteWithSpares();
  const FrameSequence frames = {IndexedRow(sprite, {0, 5}), IndexedRow(sprite, {6, 6}),
                                IndexedRow(sprite, {7}), TrueColourRow(sprite, {1}, false)};
  Palette file = sprite;
  file[6] = {1, 2, 3, 0};    // used by frame 1 only
  file[150] = {4, 5, 6, 0};  // used by no frame
  file[7].fourth = 9;        // not a colour change
  // The incoming row draws with both changed entries, so the file really needs the new colours at
  // 6 and 150.
  const SpriteFrame incoming = IndexedRow(file, {6, 150});
  struct Case {
    JoinKind kind;
    bool approximate;
    std::uint32_t recoloured;
  };
  // Only entry 6 can recolour a held frame. Inserting or appending keeps frame 1, which draws with
  // 6, so the count is 1; replacing takes frame 1 out, so it is 0. With approximation on, the held
  // frames keep their colours and the count is 0 again.
  const Case cases[] = {
      {JoinKind::kInsert, false, 1},
      {JoinKind::kReplace, false, 0},  // frame 1 is the one replaced
      {JoinKind::kAppend, false, 1},
      {JoinKind::kInsert, true, 0},
  };
  for (const Case& c : cases) {
    JoinOptions options;
    options.approximate = c.approximate;
    JoinPlan plan;
    ASSERT_TRUE(PlanJoin(frames, 1, c.kind, incoming, true, options, plan));
    // The plan carries a palette for the whole sprite in every case, even when no held frame
    // changes colour.
    ASSERT_TRUE(plan.paletteForAll);
    EXPECT_EQ(plan.report.framesRecoloured, c.recoloured)
        << "kind " << static_cast<int>(c.kind) << " approximate " << c.approximate;
  }
}

TEST(PlanJoin, ASpareEntryAHeldFrameUsesIsNotGiven) {
  // Frame 0 uses 202, which repeats 201: a legitimate use of a repeated entry.
  const Palette sprite = SpritePaletteWithSpares();
  FrameSequence frames = {IndexedRow(sprite, {0, 202, 3})};
  Palette file = sprite;
  file[20] = {1, 1, 1, 0};
  file[21] = {2, 2, 2, 0};
  // Both passes must agree: the result may not depend on whether the caller hands in the used
  // indices or leaves heldIndices unset.
  for (const bool keptByCaller : {false, true}) {
    // The options keep a pointer to this set, so it has to outlive the PlanJoin call.
    const IndexSet held = UsedIndices(frames);
    JoinOptions options;
    if (keptByCaller) options.heldIndices = &held;
    JoinPlan plan;
    ASSERT_TRUE(
        PlanJoin(frames, 0, JoinKind::kAppend, IndexedRow(file, {20, 21, 0}), true, options, plan));
    // Spares are given from the low end: the colour of file entry 20 gets 201, 202 is passed over
    // because frame 0 draws with it, and the colour of entry 21 gets 203. Background stays 0.
    EXPECT_EQ(RowOf(plan.frame), (std::vector<std::uint8_t>{201, 203, 0})) << keptByCaller;
    EXPECT_EQ(plan.report.match.spareEntriesUsed, 2u);
    EXPECT_EQ(plan.report.framesRecoloured, 0u);
    // Applying to a copy leaves `frames` unchanged for the second pass.
    FrameSequence after = frames;
    ApplyJoin(after, 0, JoinKind::kAppend, plan);
    // Appending leaves the held frame at position 0, so after[0] is still the one that draws with
    // 202.
    EXPECT_EQ(Rgb(after[0].palette[202]), Rgb(sprite[202])) << "frame 0 keeps its colour";
  }
}

TEST(PlanJoin, AnIndexedFileAfterTrueColourFramesKeepsItsPalette) {
  // Nothing to match onto yet: matching onto a true-colour frame's unused palette would turn
  // every colour into its nearest on that palette.
  const FrameSequence frames = {TrueColourRow(SpritePaletteWithSpares(), {3}, false)};
  const Palette own = test::DistinctPalette(9);
  const SpriteFrame incoming = IndexedRow(own, {4, 5});
  JoinPlan plan;
  // Appending an 8-bit file to a sprite of 24-bit frames is accepted, whereas replacing such a
  // frame with one is refused in the first test.
  ASSERT_TRUE(PlanJoin(frames, 0, JoinKind::kAppend, incoming, true, {}, plan));
  // Compares the whole frame, so neither the indices 4 and 5 nor the palette may have been
  // altered.
  EXPECT_EQ(plan.frame, incoming);
  // Must be an ASSERT, because the next line dereferences the optional value.
  ASSERT_TRUE(plan.paletteForAll);
  EXPECT_EQ(*plan.paletteForAll, own);
}

}  // namespace
}  // namespace tessel
