// Replacing numbered runs: whatever fails and wherever a save stops, the run on disk is the old
// one, the new one, or has no first file — never a mix of two sprites.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/file_io.h"
#include "support/processes.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

FrameSequence Sprite(int count, int seed) {
  FrameSequence frames;
  for (int k = 0; k < count; ++k) {
    SpriteFrame f = test::PatternFrame(3 + k, 2 + seed, 8, seed * 10 + k);
    f.palette = test::DistinctPalette(seed);
    frames.push_back(std::move(f));
  }
  return frames;
}

std::vector<Bytes> Files(const FrameSequence& frames) {
  std::vector<Bytes> files;
  for (const SpriteFrame& f : frames)
    files.push_back(EncodeFrameBmp(f));
  return files;
}

// The run as a reader finds it: nothing without a first file, else the files up to the first gap.
std::optional<std::vector<Bytes>> RunOnDisk(const fs::path& first) {
  if (!fs::exists(first)) return std::nullopt;
  std::vector<Bytes> files;
  for (int k = 0; k < kMaxSequenceFiles; ++k) {
    fs::path name = SequenceFileName(first, k);
    if (!fs::exists(name)) name = SequenceFileNameKeepingCase(first, k);
    if (!fs::exists(name)) break;
    files.push_back(test::ReadBytes(name));
  }
  return files;
}

std::size_t Temporaries(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::uint64_t pid = 0;
    if (ParseTemporaryName(entry.path().filename(), pid)) ++n;
  }
  return n;
}

struct Faults {
  ~Faults() {
    SetWriteFaultAfterBytesForTesting(-1);
    SetCommitStepsForTesting(-1);
  }
};

struct Replacement {
  int oldCount;
  int newCount;
};
const Replacement kReplacements[] = {{0, 3}, {5, 3}, {2, 4}, {3, 3}};

std::string Name(const Replacement& r) {
  return std::to_string(r.oldCount) + " files by " + std::to_string(r.newCount);
}

TEST(RunCommit, AFullDiskAtAnyByteLeavesTheOldRunWhole) {
  const Faults restore;
  for (const Replacement& r : kReplacements) {
    const FrameSequence oldRun = Sprite(r.oldCount, 1);
    const FrameSequence newRun = Sprite(r.newCount, 2);
    const std::vector<Bytes> newFiles = Files(newRun);
    // The disk fills at the start, the middle and the last byte of every new file.
    std::vector<std::int64_t> budgets;
    std::int64_t before = 0;
    for (const Bytes& f : newFiles) {
      const auto size = static_cast<std::int64_t>(f.size());
      budgets.insert(budgets.end(), {before, before + size / 2, before + size - 1});
      before += size;
    }
    for (std::int64_t budget : budgets) {
      const std::string what = Name(r) + ", disk full after " + std::to_string(budget) + " bytes";
      test::TempDir dir;
      const fs::path first = dir / "walk_000.bmp";
      if (r.oldCount > 0) {
        ASSERT_TRUE(SaveBmpSequence(oldRun, first)) << what;
      }
      SetWriteFaultAfterBytesForTesting(budget);
      Status why;
      EXPECT_FALSE(SaveBmpSequence(newRun, first, &why)) << what;
      SetWriteFaultAfterBytesForTesting(-1);
      EXPECT_EQ(why.error, FormatError::kWriteFailed) << what;
      if (r.oldCount > 0) {
        EXPECT_EQ(RunOnDisk(first), Files(oldRun)) << what;
      } else {
        EXPECT_EQ(RunOnDisk(first), std::nullopt) << what;
      }
      EXPECT_EQ(Temporaries(dir.path()), 0u) << what;
    }
  }
}

TEST(RunCommit, StoppingAtAnyStepLeavesTheOldRunTheNewOneOrNone) {
  const Faults restore;
  for (const Replacement& r : kReplacements) {
    const FrameSequence oldRun = Sprite(r.oldCount, 1);
    const FrameSequence newRun = Sprite(r.newCount, 2);
    bool sawNew = false;
    for (int steps = 0; !sawNew; ++steps) {
      ASSERT_LT(steps, 20) << Name(r);
      const std::string what = Name(r) + ", stopped after " + std::to_string(steps) + " steps";
      test::TempDir dir;
      const fs::path first = dir / "walk_000.bmp";
      if (r.oldCount > 0) {
        ASSERT_TRUE(SaveBmpSequence(oldRun, first)) << what;
      }
      SetCommitStepsForTesting(steps);
      const bool ok = SaveBmpSequence(newRun, first);
      SetCommitStepsForTesting(-1);
      const auto found = RunOnDisk(first);
      const bool isOld = r.oldCount > 0 && found == Files(oldRun);
      sawNew = found == Files(newRun);
      EXPECT_TRUE(!found || isOld || sawNew) << what << ": a mix of two runs";
      EXPECT_EQ(ok, sawNew) << what;
      // A stopped save is finished by the next one, whatever it left behind.
      if (!ok) {
        ASSERT_TRUE(SaveBmpSequence(newRun, first)) << what;
        EXPECT_EQ(RunOnDisk(first), Files(newRun)) << what;
        // Nothing of the old run stays either, not even after a gap.
        const auto entries = std::distance(fs::directory_iterator(dir.path()), {});
        EXPECT_EQ(entries, r.newCount) << what;
      }
    }
  }
}

TEST(RunCommit, ALongerOldRunLosesItsTailUnderEitherSpelling) {
  test::TempDir dir;
  const fs::path first = dir / "Walk_000.BMP";
  ASSERT_TRUE(SaveBmpSequence(Sprite(3, 1), first));
  // Files a program saved with the extension spelt like the first file's.
  test::WriteBytes(dir / "Walk_003.BMP", Files(Sprite(1, 3))[0]);
  test::WriteBytes(dir / "Walk_004.bmp", Files(Sprite(1, 3))[0]);
  test::WriteBytes(dir / "Walk_006.bmp", Bytes{1});  // after a gap: no part of the run
  ASSERT_TRUE(SaveBmpSequence(Sprite(2, 2), first));
  EXPECT_EQ(RunOnDisk(first), Files(Sprite(2, 2)));
  for (const char* gone : {"Walk_002.bmp", "Walk_003.BMP", "Walk_004.bmp"})
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  EXPECT_TRUE(fs::exists(dir / "Walk_006.bmp"));
}

// Modes, links and FIFOs as POSIX has them; the Windows counterparts are in file_io_win_test.
#ifndef _WIN32

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(RunCommit, ReplacedFilesKeepTheirModeButNeverSetuidAndLinksAreReplaced) {
  test::TempDir dir;
  const FrameSequence run = Sprite(2, 1);
  struct Case {
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {{04755, 0755}, {02750, 0750}, {01777, 0777}, {0604, 0604}};
  for (const Case& c : cases) {
    const fs::path first = dir / "m_000.bmp";
    test::WriteBytes(first, Bytes{1});
    ASSERT_EQ(::chmod(first.c_str(), c.before), 0);
    ASSERT_TRUE(SaveBmpSequence(run, first));
    EXPECT_EQ(ModeOf(first) & 07777, c.after) << std::oct << c.before;
    ASSERT_EQ(::chmod(first.c_str(), c.before), 0);
    ASSERT_TRUE(WriteFileAtomically(first, Bytes{3}).ok());
    EXPECT_EQ(ModeOf(first) & 07777, c.after) << std::oct << c.before;
  }

  // A link to a setuid program: the link is replaced by a plain file, the program untouched.
  const fs::path program = dir / "program";
  test::WriteBytes(program, Bytes{'E', 'L', 'F'});
  ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
  fs::create_symlink(program, dir / "l_000.bmp");
  fs::create_symlink(program, dir / "l_001.bmp");
  ASSERT_TRUE(SaveBmpSequence(run, dir / "l_000.bmp"));
  for (const char* name : {"l_000.bmp", "l_001.bmp"}) {
    EXPECT_TRUE(S_ISREG(ModeOf(dir / name))) << name;
    EXPECT_EQ(ModeOf(dir / name) & 07000, 0u) << name;
  }
  EXPECT_EQ(test::ReadBytes(program), (Bytes{'E', 'L', 'F'}));
  EXPECT_EQ(ModeOf(program) & 07777, 04755u);
}

TEST(CommitGroup, AFileThatAppearedSinceTheListingIsNotReplacedAndNothingOfTheRunStays) {
  test::TempDir dir;
  FolderListing listing;
  RemoveStaleTemporaries(dir.path(), &listing);  // an empty folder
  const fs::path first = dir / "w_000.bmp";
  for (const char* appeared : {"w_000.bmp", "w_001.bmp", "w_002.bmp"}) {
    auto pending = std::make_unique<PendingOutputs>(FlushMode::kDeferred, &listing);
    ASSERT_TRUE(WriteBmpRun(Sprite(3, 2), first, *pending).ok());
    test::WriteBytes(dir / appeared, Bytes{9});  // another writer, after the listing
    CommitGroup group;
    group.AddRun(std::move(pending), {});
    const std::vector<Status> results = group.Commit();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, FormatError::kRenameFailed) << appeared;
    EXPECT_EQ(results[0].systemError, EEXIST) << appeared;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{appeared});
    EXPECT_EQ(test::ReadBytes(dir / appeared), Bytes{9}) << appeared;
    fs::remove(dir / appeared);
  }
}

TEST(ReadWholeFile, RefusesFifosDevicesAndFoldersAtOnce) {
  test::TempDir dir;
  const fs::path fifo = dir / "pipe.spr";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    int systemError;
  };
  // Nobody writes to the FIFO: a reader that opened it for reading would wait forever.
  const Case cases[] = {{fifo, 0}, {"/dev/zero", 0}, {"/dev/null", 0}, {dir.path(), EISDIR}};
  for (const Case& c : cases) {
    Bytes out{1};
    const Status s = ReadWholeFile(c.path, out);
    EXPECT_EQ(s.error, FormatError::kNotRegularFile) << c.path;
    EXPECT_EQ(s.systemError, c.systemError) << c.path;
    EXPECT_TRUE(out.empty()) << c.path;
  }
}

#endif  // _WIN32

TEST(Temporaries, NamesCarryTheWriterAndOnlyDeadWritersLoseThem) {
  struct Case {
    std::string name;
    bool ours;
    std::uint64_t pid;
  };
  const Case names[] = {
      {".walk_000.bmp.tessel-tmp-123-00112233445566ff", true, 123},
      {".a.tessel-tmp-1.tessel-tmp-77-0123456789abcdef", true, 77},
      {"walk_000.bmp.tessel-tmp-123-00112233445566ff", false, 0},   // not hidden
      {".walk_000.bmp.tessel-tmp--00112233445566ff", false, 0},     // no pid
      {".walk_000.bmp.tessel-tmp-12x-00112233445566ff", false, 0},  // not a number
      {".walk_000.bmp.tessel-tmp-123-00112233445566f", false, 0},   // 15 digits
      {".walk_000.bmp.tessel-tmp-123-00112233445566FF", false, 0},  // upper case
      {".walk_000.bmp.0123456789abcdef.tmp", false, 0},             // an older writer's
  };
  for (const Case& c : names) {
    std::uint64_t pid = 0;
    EXPECT_EQ(ParseTemporaryName(c.name, pid), c.ours) << c.name;
    if (c.ours) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }

  // A writer that has ended (and been waited for), this process, and another live one.
  const test::LiveProcess other;
  test::TempDir dir;
  auto temp = [&](std::uint64_t pid) {
    const std::string name = ".x_000.bmp.tessel-tmp-" + std::to_string(pid) + "-0123456789abcdef";
    test::WriteBytes(dir / name, Bytes{1});
    return dir / name;
  };
  const fs::path dead = temp(test::EndedProcessId());
  const fs::path self = temp(test::CurrentProcessId());
  const fs::path live = temp(other.id());
  test::WriteBytes(dir / "x_000.bmp", Bytes{2});
  EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 1u);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(self));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(dir / "x_000.bmp"));
  EXPECT_EQ(RemoveStaleTemporaries(dir / "missing"), 0u);
}

}  // namespace
}  // namespace tessel
