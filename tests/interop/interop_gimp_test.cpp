// The sprite maker's loop through GIMP in batch mode: frames of exported runs loaded and saved
// again as BMP or PNG, after rearranging or re-quantising the colour map, and palettes made in
// GIMP loaded with --palette. GIMP is slow to start, so the suite starts it once for every case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "cli_runner.h"
#include "formats/palette_match.h"
#include "interop_support.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

struct GimpCase {
  std::string name;
  std::string suffix;
  std::string job;  // editors.py's GIMP job
  std::vector<int> edited;
  bool sameIndices;
};

const std::vector<GimpCase>& Cases() {
  static const std::vector<GimpCase> cases = {
      {"BMP re-saved", ".bmp", "resave", {1}, true},
      {"BMP re-saved, the run's first file too", ".bmp", "resave", {0, 2}, true},
      {"BMP, colour map rearranged after the background", ".bmp", "reorder", {3}, false},
      {"PNG re-saved", ".png", "resave", {2}, true},
      {"PNG, colour map rearranged", ".png", "reorder", {1}, false},
      {"PNG re-quantised", ".png", "requantise", {3}, false},
      // GIMP numbers the colours as it meets them, so the background (top left here) stays 0.
      {"BMP re-quantised", ".bmp", "requantise", {2}, false},
      // Only the colours in use are left: the run's palette is the one the other files share.
      {"BMP re-quantised, the run's first file", ".bmp", "requantise", {0}, false},
  };
  return cases;
}

// Palettes made in GIMP's palette editor: all 256 colours, and a short one.
constexpr int kPaletteCounts[] = {256, 20};

class GimpLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveGimp() || !HavePillow()) return;
    std::vector<std::string> args = {"gimp"};
    for (const GimpCase& c : Cases()) {
      auto e = std::make_unique<Exported>();
      if (c.suffix == ".png" && !CliWritesPng()) {
        exported_.push_back(nullptr);
        continue;
      }
      Export(*e, true, c.suffix);
      const std::vector<fs::path> files = RunFiles(e->first, 4);
      for (const int k : c.edited) {
        const std::string f = files[static_cast<std::size_t>(k)].string();
        args.push_back(c.job + ":" + f + ":" + f);
      }
      exported_.push_back(std::move(e));
    }
    palettes_ = std::make_unique<TempDir>();
    for (const int count : kPaletteCounts)
      args.push_back("palette:" + std::to_string(count) + ":" + PaletteFile(count).string());
    ran_ = Editors(args);
  }

  static void TearDownTestSuite() {
    exported_.clear();
    palettes_.reset();
  }

  void SetUp() override {
    if (!HaveGimp() || !HavePillow()) GTEST_SKIP() << "GIMP or Pillow is not installed";
    ASSERT_TRUE(ran_) << "GIMP's batch run failed";
  }

  static fs::path PaletteFile(int count) {
    return *palettes_ / ("gimp" + std::to_string(count) + ".gpl");
  }

  static std::vector<std::unique_ptr<Exported>> exported_;
  static std::unique_ptr<TempDir> palettes_;
  static bool ran_;
};

std::vector<std::unique_ptr<Exported>> GimpLoop::exported_;
std::unique_ptr<TempDir> GimpLoop::palettes_;
bool GimpLoop::ran_ = false;

TEST_F(GimpLoop, FramesResavedByGimpComeBackExactly) {
  for (std::size_t i = 0; i < Cases().size(); ++i) {
    const GimpCase& c = Cases()[i];
    if (exported_[i] == nullptr) continue;
    SCOPED_TRACE(c.name);
    ExpectRunComesBack(*exported_[i], c.edited, c.sameIndices);
  }
}

TEST_F(GimpLoop, PalettesMadeInGimpLoad) {
  for (const int count : kPaletteCounts) {
    SCOPED_TRACE(std::to_string(count) + " colours");
    TempDir dir;
    WriteSprite(dir / "walk.spr", LoopSprite(true));
    const fs::path first = dir / "run" / "walk_000.bmp";
    CliResult r = RunCli(
        {"convert", Arg(dir / "walk.spr"), Arg(first), "--palette", Arg(PaletteFile(count))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, IsEmpty());
    r = RunCli({"convert", Arg(first), Arg(dir / "back.spr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Palette p = ReadSprite(dir / "back.spr")[0].palette;
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(Rgb(p[static_cast<std::size_t>(i)]), i < count ? EditorPaletteColour(i) : 0u)
          << "entry " << i;
    }
  }
}

}  // namespace
}  // namespace tessel::test
