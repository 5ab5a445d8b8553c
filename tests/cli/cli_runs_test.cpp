// Batches that are stopped, rerun, or given files that cost more than they are worth: every run
// is complete or has no first file, a rerun finishes the job, and memory stays bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "cli_runner.h"
#include "formats/bmp.h"
#include "formats/file_io.h"
#include "formats/names.h"
#include "support/processes.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;
using Tree = std::map<std::string, Bytes>;

// AddressSanitizer's shadow memory and quarantine count in the resident set, so peaks are only
// checked in builds without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeaksMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeaksMeasurable = false;
#else
constexpr bool kPeaksMeasurable = true;
#endif
#else
constexpr bool kPeaksMeasurable = true;
#endif

Tree TreeUnder(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) tree[Arg(fs::relative(entry.path(), root))] = ReadBytes(entry);
  }
  return tree;
}

#ifndef _WIN32  // for the stopped batches below

bool IsTemporary(const std::string& relative) {
  std::uint64_t pid = 0;
  return ParseTemporaryName(fs::path(relative).filename(), pid);
}

// The stem of a run file ("sub/a_012.bmp" gives "sub/a"), or empty.
std::string RunStem(const std::string& relative) {
  if (relative.size() < 8 || relative.compare(relative.size() - 4, 4, ".bmp") != 0) return {};
  return relative.substr(0, relative.size() - 8);
}

// Every run in `tree` that has its first file is the reference's run, file for file.
void ExpectRunsCompleteOrAbsent(const Tree& tree, const Tree& reference, const std::string& what) {
  std::set<std::string> started;
  for (const auto& [name, bytes] : tree) {
    if (name.size() > 8 && name.compare(name.size() - 8, 8, "_000.bmp") == 0) {
      started.insert(RunStem(name));
    }
  }
  for (const auto& [name, bytes] : reference) {
    if (!started.count(RunStem(name))) continue;
    const auto found = tree.find(name);
    ASSERT_NE(found, tree.end()) << what << ": " << name << " missing from a run with _000";
    EXPECT_EQ(found->second, bytes) << what << ": " << name;
  }
  for (const auto& [name, bytes] : tree) {
    if (started.count(RunStem(name))) {
      EXPECT_TRUE(reference.count(name)) << what << ": " << name << " joins a complete run";
    }
  }
}

#endif  // _WIN32

class CliRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 24; ++i) {
      WriteSprite(src() / (i % 3 == 0 ? "sub" : "") / ("s" + std::to_string(i) + ".spr"),
                  MakeSprite(i, 20, 4));
    }
    ASSERT_EQ(RunCli(Batch(dir_ / "reference")).exitCode, 0);
    reference_ = TreeUnder(dir_ / "reference");
    ASSERT_EQ(reference_.size(), 24u * 24u);
  }

  fs::path src() const { return dir_ / "src"; }
  std::vector<std::string> Batch(const fs::path& out) const {
    return {"convert", "-r", Arg(src()), "--to", "bmp", "--out", Arg(out), "-j", "4"};
  }

  TempDir dir_;
  Tree reference_;
};

// Signals and closed pipes as POSIX has them; the console's stop requests on Windows are tested
// in interrupt_win_test.
#ifndef _WIN32

TEST_F(CliRuns, AStoppedBatchLeavesCompleteRunsAndTheRerunFinishesIt) {
  struct Case {
    int signal;
    int afterLines;
  };
  const Case cases[] = {{SIGINT, 0},  {SIGINT, 1},  {SIGINT, 6},  {SIGINT, 15},
                        {SIGTERM, 3}, {SIGKILL, 2}, {SIGKILL, 9}, {SIGKILL, 20}};
  int stoppedEarly = 0;
  for (const Case& c : cases) {
    const std::string what =
        std::string(strsignal(c.signal)) + " after " + std::to_string(c.afterLines) + " lines";
    const fs::path out =
        dir_ / ("out-" + std::to_string(c.signal) + "-" + std::to_string(c.afterLines));
    const CliResult stopped = RunCliInterrupted(Batch(out), c.afterLines, c.signal);
    if (stopped.exitCode != 0) {
      ++stoppedEarly;
      EXPECT_EQ(stopped.exitCode, 128 + c.signal) << what << "\n" << stopped.err;
    }
    if (c.signal != SIGKILL && fs::exists(out)) {
      if (stopped.exitCode != 0 && c.afterLines > 0) {
        EXPECT_THAT(stopped.err, HasSubstr("stopped by ")) << what;
        EXPECT_THAT(stopped.out, HasSubstr("converted ")) << what << ": the summary";
      }
      for (const auto& [name, bytes] : TreeUnder(out))
        EXPECT_FALSE(IsTemporary(name)) << what << ": " << name;
    }
    if (fs::exists(out)) ExpectRunsCompleteOrAbsent(TreeUnder(out), reference_, what);

    const CliResult rerun = RunCli(Batch(out));
    EXPECT_EQ(rerun.exitCode, 0) << what << "\n" << rerun.err;
    EXPECT_EQ(TreeUnder(out), reference_) << what << ": the rerun gives what one batch gives";
  }
  EXPECT_GE(stoppedEarly, 4) << "most trials should stop the batch before it is done";
}

TEST_F(CliRuns, AClosedOutputStopsThePrintingNotTheWork) {
  const fs::path out = dir_ / "out";
  const CliResult r = RunCliInterrupted(Batch(out), 1, 0, /*closeOut=*/true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TreeUnder(out), reference_);
}

#endif  // _WIN32

TEST_F(CliRuns, RerunsSkipOnlyCompleteRunsAndUpdateReconvertsNewerInputs) {
  const fs::path out = dir_ / "out";
  ASSERT_EQ(RunCli(Batch(out)).exitCode, 0);
  // s1's run has lost its first file (a crash while it was replaced); s2's run is longer and
  // from another sprite, without its first file either.
  fs::remove(out / "s1_000.bmp");
  fs::remove(out / "s2_000.bmp");
  for (int k = 24; k < 30; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "s2_%03d.bmp", k);
    WriteBytes(out / name, reference_.at("s4_000.bmp"));
  }
  const CliResult rerun = RunCli(Batch(out));
  EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
  EXPECT_THAT(Lines(rerun.out), Contains("converted 2, skipped 22 (exists), failed 0"));
  EXPECT_EQ(TreeUnder(out), reference_);

  // --update: only the input that is newer than its run is converted again.
  WriteSprite(src() / "s5.spr", MakeSprite(105, 3, 0));
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(out / "s5_000.bmp", past);
  std::vector<std::string> update = Batch(out);
  update.push_back("--update");
  const CliResult updated = RunCli(update);
  EXPECT_EQ(updated.exitCode, 0) << updated.err;
  EXPECT_THAT(Lines(updated.out), Contains("converted 1, skipped 23 (exists), failed 0"));
  EXPECT_FALSE(fs::exists(out / "s5_003.bmp")) << "the longer old run's tail goes";
  FrameSequence back;
  EXPECT_EQ(LoadBmpSequence(back, out / "s5_000.bmp"), 3);
}

TEST(CliRunsAlone, StaleTemporariesOfDeadWritersGoAndLiveOnesStay) {
  TempDir dir;
  WriteSprite(dir / "in" / "a.spr", MakeSprite(1, 2, 0));
  fs::create_directories(dir / "out");
  const std::string dead =
      ".a_003.bmp.tessel-tmp-" + std::to_string(EndedProcessId()) + "-0123456789abcdef";
  const std::string live =
      ".a_004.bmp.tessel-tmp-" + std::to_string(CurrentProcessId()) + "-0123456789abcdef";
  WriteBytes(dir / "out" / dead, Bytes{1});
  WriteBytes(dir / "out" / live, Bytes{1});
  const CliResult r =
      RunCli({"convert", "-r", Arg(dir / "in"), "--to", "bmp", "--out", Arg(dir / "out")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out" / dead));
  EXPECT_TRUE(fs::exists(dir / "out" / live));
}

TEST(CliRunsAlone, WhatIsNotARegularFileIsRefusedAtOnce) {
  TempDir dir;
#ifdef _WIN32
  // The null device reads as empty at once; a reader must not take it for an empty file.
  const std::string special = "NUL";
  const std::string device = "NUL";
#else
  const fs::path fifo = dir / "pipe.spr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string special = Arg(fifo);
  const std::string device = "/dev/zero";
#endif
  const CliResult info = RunCli({"info", special});
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_EQ(info.err, special + ": not a regular file\n");
  WriteSprite(dir / "a.spr", MakeSprite(1, 1, 0));
  const CliResult palette = RunCli({"convert", Arg(dir / "a.spr"), "--palette", device});
  EXPECT_EQ(palette.exitCode, 1);
  EXPECT_EQ(palette.err, device + ": not a regular file\n");
  EXPECT_FALSE(fs::exists(dir / "a_000.bmp"));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes U16(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

// A coded SPR file of one `side` x `side` image made of "00 00" pairs (256 zeros each).
Bytes ZeroRunSprite(std::uint32_t side) {
  Bytes file = {'S', 'P', 1, 2, 1, 0, 0, 0};
  const Bytes head = Concat({U16(side), U16(side), U16(0)});
  file.insert(file.end(), head.begin(), head.end());
  file.resize(file.size() + 2 * ((std::uint64_t{side} * side + 255) / 256), 0);
  return file;
}

TEST(CliRunsAlone, CostlyFilesAreRefusedAndThePeakStaysWithinTheLimit) {
  TempDir dir;
  struct Case {
    const char* what;
    Bytes file;
    std::string refusal;  // empty: converted
  };
  // A plain 8-bit image of 4000 x 4000 (16 MB in a 16 MB file): within the limit, converted.
  Bytes plain = {'S', 'P', 0, 2, 1, 0, 0, 0};
  const Bytes head = Concat({U16(4000), U16(4000)});
  plain.insert(plain.end(), head.begin(), head.end());
  plain.resize(plain.size() + 4000 * 4000 + 1024, 7);
  const Case cases[] = {
      {"zero runs", ZeroRunSprite(16384),
       "needs 258 MiB to decode; the limit is 32 MiB, --max-memory"},
      {"plain", plain, ""},
  };
  for (const Case& c : cases) {
    const fs::path input = dir / (std::string(c.what) + ".spr");
    WriteBytes(input, c.file);
    const CliResult r =
        RunCli({"convert", Arg(input), Arg(dir / "out") + "/", "--max-memory", "32M", "-q"});
    if (c.refusal.empty()) {
      EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
      EXPECT_TRUE(fs::exists(dir / "out" / (std::string(c.what) + "_000.bmp"))) << c.what;
    } else {
      EXPECT_EQ(r.exitCode, 1) << c.what;
      EXPECT_EQ(r.err, Arg(input) + ": " + c.refusal + "\n") << c.what;
    }
    // The limit for a file is at least 16 times its size: 32 MiB, or 256 MiB for the 16 MB file.
    const long limitKiB = std::max<long>(32 << 10, static_cast<long>(c.file.size() * 16 / 1024));
    if (kPeaksMeasurable) {
      EXPECT_LE(r.peakKiB, (64 << 10) + limitKiB) << c.what;
    }
    RecordProperty(std::string("peak_kib_") + c.what, std::to_string(r.peakKiB));
  }
}

TEST(CliRunsAlone, WorkersShareOneMemoryBudget) {
  // Eight sprites of two plain 2000 x 2000 images: 8 MB each, 16 MB with their frames. Eight
  // workers at once would hold 128 MB; within a 24 MiB budget they take turns.
  TempDir dir;
  Bytes sprite = {'S', 'P', 0, 2, 2, 0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    const Bytes head = Concat({U16(2000), U16(2000)});
    sprite.insert(sprite.end(), head.begin(), head.end());
    sprite.resize(sprite.size() + 2000 * 2000, static_cast<std::uint8_t>(k + 1));
  }
  sprite.resize(sprite.size() + 1024, 0);
  fs::create_directories(dir / "in");
  for (int i = 0; i < 8; ++i)
    WriteBytes(dir / "in" / ("s" + std::to_string(i) + ".spr"), sprite);
  const CliResult r = RunCli({"convert", "-r", Arg(dir / "in"), "--to", "bmp", "--out",
                              Arg(dir / "out"), "-j", "8", "--max-memory", "24M", "-q"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "s7_001.bmp"));
  if (kPeaksMeasurable) {
    EXPECT_LE(r.peakKiB, (24 + 32) << 10) << "eight workers, one budget";
  }
  RecordProperty("peak_kib", std::to_string(r.peakKiB));
}

}  // namespace
}  // namespace tessel::test
