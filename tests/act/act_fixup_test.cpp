// Keeping an action file's image references in step after images are inserted or deleted.
#include <gtest/gtest.h>

#include <vector>

#include "formats/act.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// The defaulted comparison lets a whole list of references be checked with a single EXPECT_EQ.
struct Ref {
  std::int32_t type;
  std::int32_t image;
  friend bool operator==(const Ref&, const Ref&) = default;
};

// One action, one frame per reference (a layer each), plus a second layer in the first frame.
ActFile WithLayers(const std::vector<Ref>& refs) {
  ActFile act;
  // Only action 0 receives frames; action 1 stays empty, so the functions under test also meet an
  // action with nothing in it.
  act.actions.resize(2);
  for (const Ref& r : refs) {
    ActFrame frame;
    ActLayer layer;
    layer.imageType = r.type;
    layer.image = r.image;
    frame.layers.push_back(layer);
    act.actions[0].frames.push_back(frame);
  }
  return act;
}

// Reads the first layer of each frame in action 0, in frame order, so the result lines up with the
// list given to WithLayers. Each of those frames must have at least one layer.
std::vector<Ref> RefsOf(const ActFile& act) {
  std::vector<Ref> refs;
  for (const ActFrame& f : act.actions[0].frames)
    refs.push_back({f.layers[0].imageType, f.layers[0].image});
  return refs;
}

// 8-bit images 0, 2, 3 and 32-bit images 0 and 3, empty layers, and an unknown type 7.
const std::vector<Ref> kBefore = {{0, 0}, {0, 2}, {0, 3}, {1, 0}, {1, 3}, {0, -1}, {7, 2}};

// Deleting an image sets references to it to -1 and lowers the higher ones of the same type by
// one; inserting raises those at or above the position. The other type, the empty layers and type
// 7 must come through unchanged.
TEST(ActFixup, ShiftsOnlyTheTypeThatChanged) {
  struct Case {
    const char* name;
    bool insert;
    ActImageRef at;
    std::vector<Ref> after;
    ActFixup counts;
  };
  // The counts are written as shifted, then cleared. Deleting 8-bit image 2 turns {0, 2} into {0,
  // -1} and {0, 3} into {0, 2}, which gives {1, 1}, while {1, 3} stays because it refers to a
  // 32-bit image.
  const Case cases[] = {
      {"delete 8-bit 2: it empties, 3 moves down",
       false,
       {ActImageType::kIndexed, 2},
       {{0, 0}, {0, -1}, {0, 2}, {1, 0}, {1, 3}, {0, -1}, {7, 2}},
       {1, 1}},
      {"delete 8-bit 1, used by none",
       false,
       {ActImageType::kIndexed, 1},
       {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 3}, {0, -1}, {7, 2}},
       {2, 0}},
      {"delete 32-bit 0",
       false,
       {ActImageType::kRgba, 0},
       {{0, 0}, {0, 2}, {0, 3}, {1, -1}, {1, 2}, {0, -1}, {7, 2}},
       {1, 1}},
      {"delete after the last used changes nothing",
       false,
       {ActImageType::kIndexed, 9},
       kBefore,
       {0, 0}},
      {"insert 8-bit at 2: 2 and 3 move up",
       true,
       {ActImageType::kIndexed, 2},
       {{0, 0}, {0, 3}, {0, 4}, {1, 0}, {1, 3}, {0, -1}, {7, 2}},
       {2, 0}},
      {"insert 32-bit at 0",
       true,
       {ActImageType::kRgba, 0},
       {{0, 0}, {0, 2}, {0, 3}, {1, 1}, {1, 4}, {0, -1}, {7, 2}},
       {2, 0}},
      {"append after the last changes nothing", true, {ActImageType::kIndexed, 4}, kBefore, {0, 0}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh file, since the shifts change it in place.
    ActFile act = WithLayers(kBefore);
    const ActFixup fixup = c.insert ? ShiftAfterInsert(act, c.at) : ShiftAfterDelete(act, c.at);
    EXPECT_EQ(RefsOf(act), c.after) << c.name;
    EXPECT_EQ(fixup.shifted, c.counts.shifted) << c.name;
    EXPECT_EQ(fixup.cleared, c.counts.cleared) << c.name;
  }
}

// Inserting at 1 moves the 8-bit references 2 and 3 to 3 and 4, and deleting at 1 moves them back.
// No reference points at the new image, so none is cleared; a cleared one could not be restored by
// shifting.
TEST(ActFixup, InsertThenDeleteRestoresTheFile) {
  ActFile act = WithLayers(kBefore);
  const ActFile before = act;
  ShiftAfterInsert(act, {ActImageType::kIndexed, 1});
  ShiftAfterDelete(act, {ActImageType::kIndexed, 1});
  EXPECT_EQ(act, before);
}

TEST(ActFixup, FramePositionsCountEachDepthApart) {
  // The editor's order may mix depths; the file keeps every 8-bit image first.
  FrameSequence frames;
  frames.push_back(test::PatternFrame(2, 2, 8));
  frames.push_back(test::PatternFrame(2, 2, 24));
  frames.push_back(test::PatternFrame(2, 2, 8));
  frames.push_back(test::PatternFrame(2, 2, 24));
  struct Case {
    std::size_t frame;
    ActImageType type;
    std::int32_t index;
  };
  // The index counts the earlier frames of the same kind: frame 2 is the second 8-bit frame and
  // gets index 1, although it stands third in the sequence. The 24-bit frames count as kRgba.
  const Case cases[] = {{0, ActImageType::kIndexed, 0},
                        {1, ActImageType::kRgba, 0},
                        {2, ActImageType::kIndexed, 1},
                        {3, ActImageType::kRgba, 1}};
  for (const Case& c : cases) {
    ActImageRef ref;
    ASSERT_TRUE(ImageRefOfFrame(frames, c.frame, ref)) << c.frame;
    EXPECT_EQ(ref.type, c.type) << c.frame;
    EXPECT_EQ(ref.index, c.index) << c.frame;
  }
  ActImageRef ref;
  // One position past the last frame has no reference, and the call reports that by returning
  // false.
  EXPECT_FALSE(ImageRefOfFrame(frames, 4, ref));
}

TEST(CheckActImages, HighestIndexPerTypeAgainstTheSprite) {
  const ActFile act = WithLayers(kBefore);
  // Highest index 3 needs four images of each type, so 4 and 4 just fit. The layer of type 7 is
  // counted apart and does not make the result fail.
  const ActImageUse fits = CheckActImages(act, 4, 4);
  EXPECT_EQ(fits.highestIndexed, 3);
  EXPECT_EQ(fits.highestRgba, 3);
  EXPECT_EQ(fits.unknownTypeLayers, 1);
  EXPECT_TRUE(fits.ok());

  // One 8-bit image deleted without the fix-up: index 3 no longer exists.
  const ActImageUse shortOne = CheckActImages(act, 3, 4);
  EXPECT_FALSE(shortOne.indexedPresent());
  EXPECT_TRUE(shortOne.rgbaPresent());
  EXPECT_FALSE(shortOne.ok());

  FrameSequence frames;
  for (int i = 0; i < 4; ++i)
    frames.push_back(test::PatternFrame(2, 2, 8));
  // This overload counts the images from the frames themselves. Four 8-bit frames cover the
  // indexed references, but {1, 0} and {1, 3} have no 32-bit image to point at.
  const ActImageUse noRgba = CheckActImages(act, frames);
  EXPECT_EQ(noRgba.indexedImages, 4);
  EXPECT_EQ(noRgba.rgbaImages, 0);
  EXPECT_FALSE(noRgba.rgbaPresent());

  const ActImageUse empty = CheckActImages(ActFile{}, 0, 0);
  // With no references the highest index is -1, so even a sprite without images is enough.
  EXPECT_EQ(empty.highestIndexed, -1);
  EXPECT_TRUE(empty.ok());
}

}  // namespace
}  // namespace tessel
