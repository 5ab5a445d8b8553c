// PNG files in every colour type and depth, written by Pillow, ImageMagick and by hand
// (make_png_fixtures.py, run at test time), read as Pillow reads them; and our files as Pillow
// reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/file_io.h"
#include "formats/png/png.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// Commands go through the shell with this path, so the tests need an interpreter exactly here.
constexpr const char* kPython = "/usr/bin/python3";

// A picture as Pillow saw it; see the script for the layout.
struct PillowView {
  bool indexed = false;
  int width = 0;
  int height = 0;
  std::vector<int> palette;  // red, green, blue per entry
  // One index per pixel, row by row from the top; empty unless the picture is indexed.
  std::vector<int> indices;
  // Four values per pixel in the same order, filled for indexed pictures as well.
  std::vector<int> rgba;
};

// Reads the numbers in the order of the dump: kind, width, height, then for kind P the entry
// count, palette and indices, and the RGBA values last. They are held as int because reading into
// a byte type would take single characters instead of numbers.
PillowView ParseView(std::istream& in) {
  PillowView v;
  std::string kind;
  in >> kind >> v.width >> v.height;
  const auto n = static_cast<std::size_t>(v.width) * static_cast<std::size_t>(v.height);
  v.indexed = kind == "P";
  if (v.indexed) {
    int entries = 0;
    in >> entries;
    v.palette.resize(3 * static_cast<std::size_t>(entries));
    for (int& x : v.palette)
      in >> x;
    v.indices.resize(n);
    for (int& x : v.indices)
      in >> x;
  }
  v.rgba.resize(4 * n);
  for (int& x : v.rgba)
    in >> x;
  // Once a read fails, all later ones fail too, so this one check covers the whole dump, including
  // a file that could not be opened.
  EXPECT_TRUE(in) << "dump cut short";
  return v;
}

// Single quotes make the shell take spaces and special characters literally. The path must not
// contain a single quote itself.
std::string Quoted(const std::filesystem::path& p) {
  return "'" + p.string() + "'";
}

// Has the script write its dump to the scratch file, then parses that. A failing command is only
// recorded, and parsing goes on with whatever the file holds.
PillowView PillowReads(const std::filesystem::path& png, const std::filesystem::path& scratch) {
  const std::string command = std::string(kPython) + " " + TESSEL_PNG_FIXTURE_SCRIPT + " dump " +
                              Quoted(png) + " > " + Quoted(scratch);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(scratch);
  return ParseView(in);
}

// The colour a frame shows at (x, top): red, green, blue, alpha, with index 0 of an 8-bit frame
// transparent as the sprite format has it.
std::array<int, 4> Shown(const SpriteFrame& f, int x, int top) {
  // Frames store the bottom row first: in a frame 4 high, top row 0 is stored row 3.
  const auto y = static_cast<std::size_t>(f.infoHeader.biHeight - 1 - top);
  const auto stride =
      static_cast<std::size_t>(RowStride(f.infoHeader.biBitCount, f.infoHeader.biWidth));
  if (f.infoHeader.biBitCount == 8) {
    const std::uint8_t i = f.pixels[y * stride + static_cast<std::size_t>(x)];
    const PaletteEntry& e = f.palette[i];
    return {e.red, e.green, e.blue, i == 0 ? 0 : 255};
  }
  const std::uint8_t* p = &f.pixels[y * stride + 3 * static_cast<std::size_t>(x)];
  const auto w = static_cast<std::size_t>(f.infoHeader.biWidth);
  // The alpha plane has one byte per pixel and no row padding, so it is indexed by width and not
  // by stride. An empty plane means opaque.
  const int a = f.alpha.empty() ? 255 : f.alpha[y * w + static_cast<std::size_t>(x)];
  return {p[2], p[1], p[0], a};
}

// For 8-bit frames only. In a 9 by 4 frame each row takes 12 bytes, so the top row starts at 3 *
// 12 = 36.
int IndexAt(const SpriteFrame& f, int x, int top) {
  const auto y = static_cast<std::size_t>(f.infoHeader.biHeight - 1 - top);
  return f.pixels[y * static_cast<std::size_t>(RowStride(8, f.infoHeader.biWidth)) +
                  static_cast<std::size_t>(x)];
}

// The fixture script runs once for all the tests here, and they share its folder. Its result is
// kept in made_ and asserted in SetUp, so after a failed script each test reports that and its
// body does not run.
class PillowFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    const std::string command =
        std::string(kPython) + " " + TESSEL_PNG_FIXTURE_SCRIPT + " make " + Quoted(dir_->path());
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(made_) << "the fixture script failed (Pillow, ImageMagick)"; }

  // Loads a picture twice, as the script's text dump and through our decoder, for the caller to
  // compare. A failure here does not stop the test, so the frame may come back empty; check its
  // size before looking at pixels.
  static SpriteFrame Read(const std::string& name, PillowView& view) {
    std::ifstream in(dir_->path() / (name + ".txt"));
    view = ParseView(in);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(dir_->path() / (name + ".png"), bytes).ok()) << name;
    SpriteFrame frame;
    bool hasTable = false;
    const Status s = DecodePng(bytes, frame, hasTable);
    EXPECT_TRUE(s.ok()) << name << ": " << Describe(s);
    EXPECT_EQ(hasTable, view.indexed) << name;
    return frame;
  }

  static inline test::TempDir* dir_ = nullptr;
  static inline bool made_ = false;
};

TEST_F(PillowFiles, EveryColourTypeAndDepthReadsAsPillowReadsIt) {
  const std::set<std::string> names = {"pil_1bit_grey",
                                       "pil_L",
                                       "pil_L_trns",
                                       "pil_LA",
                                       "pil_RGB",
                                       "pil_RGB_trns",
                                       "pil_RGBA",
                                       "pil_I16",
                                       "pil_P_256",
                                       "pil_P_16_4bit",
                                       "pil_P_4_2bit",
                                       "pil_P_2_1bit",
                                       "pil_P_trns5",
                                       "pil_P_trns0",
                                       "pil_P_trns_several",
                                       "hand_RGB16",
                                       "hand_RGBA16",
                                       "im_RGBA_interlaced",
                                       "im_P_4bit_interlaced"};
  for (const std::string& name : names) {
    PillowView view;
    const SpriteFrame frame = Read(name, view);
    // These have to stop the test, because the pixel helpers index the frame by the dump's size
    // without bounds checks.
    ASSERT_EQ(frame.infoHeader.biWidth, view.width) << name;
    ASSERT_EQ(frame.infoHeader.biHeight, view.height) << name;
    ASSERT_EQ(frame.infoHeader.biBitCount, view.indexed ? 8 : 24) << name;
    bool anyTransparent = false;
    for (int top = 0; top < view.height; ++top) {
      for (int x = 0; x < view.width; ++x) {
        const std::size_t at = 4 * (static_cast<std::size_t>(top) * view.width + x);
        const std::array<int, 4> shown = Shown(frame, x, top);
        const std::string where = name + " at " + std::to_string(x) + "," + std::to_string(top);
        const int alpha = view.rgba[at + 3];
        // Partly transparent pixels count as well, since one alpha value below 255 is enough for a
        // 24-bit frame to need its alpha plane.
        anyTransparent = anyTransparent || alpha < 255;
        if (view.indexed) {
          // An 8-bit frame has only index 0 for transparency: fully transparent pixels become
          // it, the rest keep their colour (a file without transparency may use index 0 for a
          // colour, which the sprite then shows as its background).
          if (alpha == 0) {
            EXPECT_EQ(IndexAt(frame, x, top), 0) << where;
            // The colour is not compared for these pixels: several transparent entries may fall
            // together on index 0, which can show only one colour.
            continue;
          }
        } else {
          EXPECT_EQ(shown[3], alpha) << where;
        }
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(shown[c], view.rgba[at + c]) << where << " channel " << c;
      }
    }
    // The plane exists exactly when a true-colour picture has some transparency; an indexed one
    // has none, whatever its file says.
    EXPECT_EQ(!frame.alpha.empty(), !view.indexed && anyTransparent) << name;
    // With nothing transparent there is no reason to renumber, so the indices must be those of the
    // file.
    if (view.indexed && !anyTransparent) {
      for (int top = 0; top < view.height; ++top) {
        for (int x = 0; x < view.width; ++x) {
          EXPECT_EQ(IndexAt(frame, x, top), view.indices[top * view.width + x])
              << name << " index at " << x << "," << top;
        }
      }
    }
  }
}

// The sprite's background is index 0: a file whose transparent entry is another one has that
// entry and entry 0 trade places, pixels renumbered.
TEST_F(PillowFiles, ATransparentEntryOtherThanZeroBecomesIndexZero) {
  struct Case {
    const char* name;
    std::vector<int> transparent;  // fully transparent entries in the file, lowest first
  };
  for (const Case& c :
       {Case{"pil_P_trns5", {5}}, Case{"pil_P_trns_several", {1, 3}}, Case{"pil_P_trns0", {0}}}) {
    PillowView view;
    const SpriteFrame frame = Read(c.name, view);
    const int first = c.transparent.front();
    for (std::size_t i = 0; i < view.indices.size(); ++i) {
      const int was = view.indices[i];
      const bool clear =
          std::find(c.transparent.begin(), c.transparent.end(), was) != c.transparent.end();
      // With entries 1 and 3 transparent, pixels of 1 and 3 become 0, pixels of 0 become 1, the
      // lowest transparent entry, and 2 stays 2. With entry 0 transparent, nothing moves.
      const int want = clear ? 0 : was == 0 ? first : was;
      const int x = static_cast<int>(i) % view.width;
      const int top = static_cast<int>(i) / view.width;
      EXPECT_EQ(IndexAt(frame, x, top), want) << c.name << " pixel " << i << " was " << was;
    }
    auto entry = [&](int i) {
      return std::array<int, 3>{view.palette[3 * i], view.palette[3 * i + 1],
                                view.palette[3 * i + 2]};
    };
    auto ours = [&](int i) {
      const PaletteEntry& e = frame.palette[static_cast<std::size_t>(i)];
      return std::array<int, 3>{e.red, e.green, e.blue};
    };
    EXPECT_EQ(ours(0), entry(first)) << c.name;
    // Pixels that used 0 now point at the first transparent entry, so the old colour of entry 0
    // has to move there or they would change colour.
    EXPECT_EQ(ours(first), entry(0)) << c.name;
    // Entry 7 takes no part in any of the swaps and must stay as it was; entry 8 is already past
    // the file's own palette.
    EXPECT_EQ(ours(7), entry(7)) << c.name;
    EXPECT_EQ(ours(8), (std::array<int, 3>{0, 0, 0})) << c.name << ": missing entries are black";
  }
}

TEST_F(PillowFiles, OurFilesOpenInPillowWithIndexZeroTransparent) {
  SpriteFrame indexed = test::PatternFrame(9, 4, 8, 2);
  SpriteFrame rgba = test::PatternFrame(6, 3, 24, 1, true);
  for (const SpriteFrame* frame : {&indexed, &rgba}) {
    // Both frames use the same two file names, so each has to be dumped before the next one
    // overwrites it.
    const std::filesystem::path png = dir_->path() / "ours.png";
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodeFramePng(*frame, bytes).ok());
    test::WriteBytes(png, bytes);
    const PillowView view = PillowReads(png, dir_->path() / "ours.txt");
    const bool eight = frame->infoHeader.biBitCount == 8;
    ASSERT_EQ(view.indexed, eight);
    if (eight) {
      ASSERT_EQ(view.palette.size(), 256u * 3);
    }
    for (int top = 0; top < view.height; ++top) {
      for (int x = 0; x < view.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(top) * view.width + x;
        // The expected values come from our own frame, with index 0 given alpha 0. Pillow can only
        // agree if the file marks that entry as transparent.
        const std::array<int, 4> shown = Shown(*frame, x, top);
        if (eight) {
          // Index 0 is already the transparent entry, so the numbers in the file are the frame's
          // own, without any swap.
          EXPECT_EQ(view.indices[i], IndexAt(*frame, x, top)) << "pixel " << i;
        }
        for (int c = 0; c < 4; ++c) {
          EXPECT_EQ(view.rgba[4 * i + c], shown[c]) << "pixel " << i << " channel " << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessel
