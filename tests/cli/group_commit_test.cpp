// Batches that commit their outputs in groups, with a flush that fails or a commit that stops
// part-way through a group: nothing is reported converted that is not complete on disk, every
// run is the new one, the old one or has no first file, no temporary stays, and a rerun gives
// exactly what one uninterrupted batch gives. Runs of every format in the image table, each
// written as a single save writes it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "formats/file_io.h"
#include "formats/image_formats.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "formats/spr.h"
#include "support/test_support.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Tree = std::map<std::string, Bytes>;

struct Seams {
  ~Seams() {
    SetFlushFaultAfterForTesting(-1);
    SetCommitStepsForTesting(-1);
    SetGroupFlushEachFileForTesting(false);
  }
};

Tree TreeUnder(const fs::path& root) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      tree[fs::relative(entry.path(), root).string()] = test::ReadBytes(entry);
  }
  return tree;
}

std::size_t Temporaries(const Tree& tree) {
  std::size_t n = 0;
  for (const auto& [name, bytes] : tree) {
    std::uint64_t pid = 0;
    if (ParseTemporaryName(fs::path(name).filename(), pid)) ++n;
  }
  return n;
}

// The run of `stem` ("sub/s3") with files ending in `suffix` (".bmp") as a reader finds it:
// nothing without its first file, else the files up to the first gap.
std::vector<Bytes> RunOf(const Tree& tree, const std::string& stem, const std::string& suffix) {
  std::vector<Bytes> files;
  for (int k = 0;; ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", k);
    const auto found = tree.find(stem + number + suffix);
    if (found == tree.end()) break;
    files.push_back(found->second);
  }
  return files;
}

std::set<std::string> Stems(const Tree& tree, const std::string& suffix) {
  const std::string end = "_000" + suffix;
  std::set<std::string> stems;
  for (const auto& [name, bytes] : tree) {
    if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
      stems.insert(name.substr(0, name.size() - end.size()));
    }
  }
  return stems;
}

FrameSequence Sprite(int seed, int count) {
  FrameSequence frames;
  for (int k = 0; k < count; ++k) {
    SpriteFrame f = test::PatternFrame(2 + (seed + k) % 7, 1 + k % 5, 8, seed * 100 + k);
    f.palette = test::DistinctPalette(seed);
    frames.push_back(std::move(f));
  }
  return frames;
}

// Sprite i of the tree, and the folder (under the tree's root) it is in.
FrameSequence TreeSprite(int i) {
  return Sprite(i, i == 13 ? 70 : 1 + i % 12);
}
fs::path TreeFolder(int i) {
  return i % 3 == 0 ? "sub" : "";
}

// The run format of the outputs (`--to bmp`, `--to png`).
class GroupCommit : public ::testing::TestWithParam<ImageFormatId> {
 protected:
  void SetUp() override {
    // Runs of 1 to 12 files in two folders, and one longer than the handles a run keeps open.
    for (int i = 0; i < 14; ++i) {
      WriteSprite(src() / TreeFolder(i) / ("s" + std::to_string(i) + ".spr"), TreeSprite(i));
    }
    Convert(dir_ / "reference", false);
    reference_ = TreeUnder(dir_ / "reference");
    ASSERT_EQ(Stems(reference_).size(), 14u);
  }

  fs::path src() const { return dir_ / "src"; }
  const ImageFormat& format() const { return GetImageFormat(GetParam()); }
  std::string suffix() const {
    const std::u16string_view wide = format().suffix();  // ASCII
    return std::string(wide.begin(), wide.end());
  }
  std::vector<Bytes> RunOf(const Tree& tree, const std::string& stem) const {
    return cli::RunOf(tree, stem, suffix());
  }
  std::set<std::string> Stems(const Tree& tree) const { return cli::Stems(tree, suffix()); }

  static void WriteSprite(const fs::path& path, const FrameSequence& frames) {
    Bytes bytes;
    ASSERT_TRUE(EncodeSpr(frames, bytes).ok());
    fs::create_directories(path.parent_path());
    test::WriteBytes(path, bytes);
  }

  // Converts the tree; returns the outputs reported converted, relative to `out`.
  std::set<std::string> Convert(const fs::path& out, bool force) {
    BatchOptions options;
    options.root = src();
    options.outRoot = out;
    options.threads = 4;
    options.settings.force = force;
    options.outputIn = [this](const fs::path& folder, const fs::path& input) {
      return OutputIn(folder, input, InputKind::kSpr, format());
    };
    std::FILE* lines = std::tmpfile();
    std::FILE* problems = std::tmpfile();
    {
      ProgressReporter reporter(lines, problems, ProgressMode::kLines);
      RunBatch(options, reporter);
    }
    std::rewind(lines);
    std::set<std::string> converted;
    char line[4096];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
      const std::string text = line;
      const std::size_t arrow = text.find(" -> ");
      const std::size_t end = text.rfind(" (");
      if (text.rfind("converted ", 0) != 0 || arrow == std::string::npos) continue;
      const fs::path first = text.substr(arrow + 4, end - arrow - 4);
      converted.insert(fs::relative(first, out).string());
    }
    std::fclose(lines);
    std::fclose(problems);
    return converted;
  }

  // What a stopped or failed batch must leave: every run complete (the new one or, where one was
  // replaced, the old one) or without its first file, everything reported converted complete
  // and new, no temporaries; then a rerun finishes the job.
  void ExpectCompleteOrAbsent(const fs::path& out, const std::set<std::string>& converted,
                              const Tree& old, bool force, const std::string& what) {
    const Tree tree = TreeUnder(out);
    EXPECT_EQ(Temporaries(tree), 0u) << what;
    for (const std::string& stem : Stems(tree)) {
      const auto found = RunOf(tree, stem);
      const bool isNew = found == RunOf(reference_, stem);
      const bool isOld = !old.empty() && found == RunOf(old, stem);
      EXPECT_TRUE(isNew || isOld) << what << ": " << stem << " is a mix of runs";
    }
    for (const std::string& first : converted) {
      const std::string stem = first.substr(0, first.size() - 8);
      EXPECT_EQ(RunOf(tree, stem), RunOf(reference_, stem))
          << what << ": " << first << " was reported converted";
    }
    Convert(out, force);
    EXPECT_EQ(TreeUnder(out), reference_) << what << ": the rerun";
  }

  // An older tree of the same names with longer runs, for replacing with --force.
  Tree OldTree(const fs::path& out) const {
    for (int i = 0; i < 14; ++i) {
      const fs::path first = out / TreeFolder(i) / ("s" + std::to_string(i) + "_000" + suffix());
      fs::create_directories(first.parent_path());
      const FrameSequence frames = Sprite(50 + i, 3 + i % 12);
      for (std::size_t k = 0; k < frames.size(); ++k) {
        Bytes bytes;
        EXPECT_TRUE(format().encode(frames[k], bytes).ok());
        test::WriteBytes(SequenceFileName(first, static_cast<int>(k), format().suffix()), bytes);
      }
    }
    return TreeUnder(out);
  }

  test::TempDir dir_;
  Tree reference_;
};

INSTANTIATE_TEST_SUITE_P(RunFormats, GroupCommit,
                         ::testing::Values(ImageFormatId::kBmp, ImageFormatId::kPng),
                         [](const ::testing::TestParamInfo<ImageFormatId>& info) {
                           return info.param == ImageFormatId::kBmp ? "Bmp" : "Png";
                         });

TEST_P(GroupCommit, RunsAreWrittenInTheirFormatAsASingleSaveWritesThem) {
  // Every output is a file of the run's format, under its suffix, with the bytes that the
  // editor's save of the same sprite gives.
  for (const auto& [name, bytes] : reference_) {
    EXPECT_TRUE(name.ends_with(suffix())) << name;
    EXPECT_EQ(ImageFormatForContent(bytes), &format()) << name;
  }
  const fs::path single = dir_ / "single";
  for (int i = 0; i < 14; ++i) {
    const fs::path first = single / TreeFolder(i) / ("s" + std::to_string(i) + "_000" + suffix());
    fs::create_directories(first.parent_path());
    Status why;
    ASSERT_TRUE(SaveImageRun(TreeSprite(i), first, &why)) << Describe(why);
  }
  EXPECT_EQ(TreeUnder(single), reference_);
}

TEST_P(GroupCommit, AFailedFlushReportsNothingThatIsNotOnDisk) {
  const Seams restore;
  struct Case {
    bool eachFile;  // flushed file by file rather than once for the file system
    bool replace;
    int flushesBeforeTheFault;
  };
  const Case cases[] = {{false, false, 0}, {false, false, 1}, {false, false, 3},
                        {false, true, 0},  {false, true, 2},  {true, false, 0},
                        {true, false, 9},  {true, false, 60}, {true, true, 25}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.eachFile ? "file by file" : "whole file system") +
                             (c.replace ? ", replacing" : "") + ", fault after " +
                             std::to_string(c.flushesBeforeTheFault) + " flushes";
    const fs::path out = dir_ / ("out" + std::to_string(n++));
    const Tree old = c.replace ? OldTree(out) : Tree();
    SetGroupFlushEachFileForTesting(c.eachFile);
    SetFlushFaultAfterForTesting(c.flushesBeforeTheFault);
    const std::set<std::string> converted = Convert(out, c.replace);
    SetFlushFaultAfterForTesting(-1);
    EXPECT_LT(converted.size(), 14u) << what << ": the fault must hit a group";
    ExpectCompleteOrAbsent(out, converted, old, c.replace, what);
  }
}

TEST_P(GroupCommit, AStopAtAnyStepOfAGroupLeavesCompleteRunsOnly) {
  const Seams restore;
  // On the disk, and in memory where each worker commits its own outputs.
  std::vector<fs::path> places = {dir_.path()};
  const fs::path memory =
      fs::path("/dev/shm") / ("tessel-group-test-" + std::to_string(::getpid()));
  if (IsInMemoryFolder("/dev/shm")) places.push_back(memory);
  int n = 0;
  for (const fs::path& place : places) {
    for (bool replace : {false, true}) {
      for (int steps : {0, 1, 2, 5, 13, 40, 80, 120}) {
        const std::string what = Display(place) + (replace ? ", replacing" : ", new") +
                                 ", stopped after " + std::to_string(steps) + " changes";
        const fs::path out = place / ("stop" + std::to_string(n++));
        const Tree old = replace ? OldTree(out) : Tree();
        SetCommitStepsForTesting(steps);
        const std::set<std::string> converted = Convert(out, replace);
        SetCommitStepsForTesting(-1);
        ExpectCompleteOrAbsent(out, converted, old, replace, what);
      }
    }
  }
  std::error_code ec;
  fs::remove_all(memory, ec);
}

}  // namespace
}  // namespace tessel::cli
