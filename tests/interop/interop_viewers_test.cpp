// Our files in other programs' readers: the BMP and PNG runs that tessel-cli writes, 8-bit and
// 32-bit frames, opened by gdk-pixbuf (what GNOME's and GTK's viewers use) and by Pillow, each
// showing what the frame shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "interop_support.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

struct Viewer {
  std::string name;
  bool (*available)();
  // What the viewer shows: size, whether it has alpha, RGBA rows top first.
  PixbufView (*read)(const fs::path&);
};

PixbufView ReadWithPillow(const fs::path& file) {
  const std::vector<PillowView> views = PillowReads({file});
  PixbufView v;
  v.width = views[0].width;
  v.height = views[0].height;
  v.hasAlpha = views[0].mode == "RGBA" || views[0].mode == "P";
  v.rgba = views[0].rgba;
  return v;
}

TEST(InteropViewers, OurRunsOpenInOtherReadersAsTheFramesShow) {
  const std::vector<Viewer> viewers = {
      {"gdk-pixbuf", HavePixbuf, PixbufRead},
      {"Pillow", HavePillow, ReadWithPillow},
  };
  // Two 8-bit frames (fourth palette bytes not zero), a 32-bit one with soft alpha and, seed 2,
  // an opaque 32-bit one; widths of every remainder mod 4.
  const FrameSequence sprite = MakeSprite(2, 2, 2);
  int ran = 0;
  for (const std::string suffix : {".bmp", ".png"}) {
    if (suffix == ".png" && !CliWritesPng()) continue;
    TempDir dir;
    WriteSprite(dir / "walk.spr", sprite);
    const fs::path first = dir / ("walk_000" + suffix);
    const CliResult r = RunCli({"convert", Arg(dir / "walk.spr"), Arg(first)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_THAT(r.err, IsEmpty());
    const std::vector<fs::path> files = RunFiles(first, static_cast<int>(sprite.size()));
    for (const Viewer& viewer : viewers) {
      if (!viewer.available()) continue;
      ++ran;
      for (std::size_t k = 0; k < sprite.size(); ++k) {
        const SpriteFrame& f = sprite[k];
        const std::string what = viewer.name + " reading " + files[k].filename().string() + " (" +
                                 std::to_string(f.infoHeader.biBitCount == 8 ? 8 : 32) + "-bit)";
        SCOPED_TRACE(what);
        const PixbufView v = viewer.read(files[k]);
        ASSERT_EQ(v.width, f.infoHeader.biWidth);
        ASSERT_EQ(v.height, f.infoHeader.biHeight);
        // A BMP has no transparent entry: an 8-bit file shows index 0 in its own colour.
        const bool indexZeroOpaque = suffix == ".bmp" && f.infoHeader.biBitCount == 8;
        int wrong = 0;
        for (int top = 0; top < v.height; ++top) {
          for (int x = 0; x < v.width; ++x) {
            std::array<int, 4> expected = Shown(f, x, top);
            if (indexZeroOpaque) expected[3] = 255;
            if (v.At(x, top) != expected && ++wrong <= 3) {
              const std::array<int, 4> got = v.At(x, top);
              ADD_FAILURE() << "pixel " << x << "," << top << ": " << got[0] << " " << got[1] << " "
                            << got[2] << " " << got[3] << " instead of " << expected[0] << " "
                            << expected[1] << " " << expected[2] << " " << expected[3];
            }
          }
        }
        EXPECT_EQ(wrong, 0) << "pixels shown otherwise";
      }
    }
  }
  if (ran == 0) GTEST_SKIP() << "neither gdk-pixbuf (python3-gi) nor Pillow is installed";
}

}  // namespace
}  // namespace tessel::test
