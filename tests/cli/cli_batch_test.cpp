// convert --recursive: folder trees, parallel workers, outcomes and progress.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cli_runner.h"
#include "formats/bmp.h"
#include "formats/error.h"
#include "formats/spr.h"
#include "support/test_support.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

// Every file below `root`, as UTF-8 paths relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
  // A set puts the names in one order, so comparisons don't depend on the order in which the file
  // system lists a folder.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are left out, so an empty output folder would not show up in a comparison. The
    // iterator doesn't descend into linked folders by default.
    if (entry.is_regular_file()) files.insert(Arg(fs::relative(entry.path(), root)));
  }
  return files;
}

// The names of the run that a sprite of `frames` frames becomes.
void AddRun(std::set<std::string>& files, const std::string& stem, std::size_t frames) {
  // Numbers start at 0 and are padded to at least three digits: a stem "a" with 2 frames adds
  // a_000.bmp and a_001.bmp. Zero frames add nothing.
  for (std::size_t k = 0; k < frames; ++k) {
    // Room for the underscore, the 20 digits of the largest 64-bit number and the terminator.
    char number[24];
    std::snprintf(number, sizeof number, "_%03zu", k);
    files.insert(stem + number + ".bmp");
  }
}

// One input of the tree with the frames expected back from it. The stem is spelled out because the
// suffix may be in either case, while outputs are named from the stem alone.
struct Sprite {
  std::string relative;  // UTF-8, below the tree's root
  std::string stem;      // the same without ".spr"
  FrameSequence frames;
};

// The second and third arguments of MakeSprite count the 8-bit and the 32-bit images, so these
// sprites have 5, 3, 4 and 4 frames. The first argument differs per sprite, so that frames landing
// under the wrong name don't compare equal.
std::vector<Sprite> SampleTree() {
  return {
      {"a.spr", "a", MakeSprite(1, 3, 2)},
      {"Mob.SPR", "Mob", MakeSprite(2, 0, 3)},  // 32-bit images only, upper-case suffix
      {"npc/歩き.spr", "npc/歩き", MakeSprite(3, 4, 0)},
      {"npc/deeper/b c.spr", "npc/deeper/b c", MakeSprite(4, 2, 2)},
  };
}

// Going through char8_t makes the path constructor read the bytes as UTF-8 on every platform; from
// plain char, Windows would take them in its own code page and garble 歩き.
fs::path U8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Converts the tree to runs with three workers, then those runs back to sprites with one, and
// compares the result with the frames in memory.
TEST(CliBatch, TreeGoesToRunsAndBackFrameForFrame) {
  TempDir dir;
  const fs::path src = dir / "sprites";
  const std::vector<Sprite> sprites = SampleTree();
  for (const Sprite& s : sprites)
    WriteSprite(src / U8(s.relative), s.frames);
  // Neither a sprite nor a failure: it must not appear in the counts, on stderr or among the
  // outputs.
  WriteBytes(src / "npc" / "readme.txt", std::vector<std::uint8_t>{'h', 'i'});
#ifndef _WIN32
  // A link back up the tree: followed, it would never end. (Windows links need privileges.)
  fs::create_directory_symlink(src, src / "npc" / "loop");
#endif

  const fs::path runs = dir / "runs";
  const CliResult toBmp =
      RunCli({"convert", "--recursive", Arg(src), "--to", "bmp", "--out", Arg(runs), "-j", "3"});
  // Fatal, because the rest of the test reads what this run wrote.
  ASSERT_EQ(toBmp.exitCode, 0) << toBmp.err;
  EXPECT_EQ(toBmp.err, "");
  EXPECT_THAT(Lines(toBmp.out), Contains("converted 4, skipped 0 (exists), failed 0"));
  std::set<std::string> expected;
  for (const Sprite& s : sprites)
    AddRun(expected, s.stem, s.frames.size());
  // Comparing whole sets catches surplus files as well as missing ones: 5 + 3 + 4 + 4 = 16 names,
  // with the subfolders kept.
  EXPECT_EQ(FilesUnder(runs), expected);

  const fs::path back = dir / "back";
  const CliResult toSpr =
      RunCli({"convert", "-r", Arg(runs), "--to", "spr", "--out", Arg(back), "-j", "1"});
  ASSERT_EQ(toSpr.exitCode, 0) << toSpr.err;
  // The 16 files count as 4 because a run is one input, however many files it has.
  EXPECT_THAT(Lines(toSpr.out), Contains("converted 4, skipped 0 (exists), failed 0"));
  for (const Sprite& s : sprites) {
    // The way back spells the suffix in lower case, so Mob.SPR is looked for as Mob.spr.
    ExpectSameFrames(s.frames, ReadSprite(back / U8(s.stem + ".spr")), s.relative);
  }
}

TEST(CliBatch, WritesBesideTheInputsWithoutOut) {
  TempDir dir;
  WriteSprite(dir / "sub" / "walk.spr", MakeSprite(5, 2, 0));
  // The root itself is the input folder and the sprite lies one level down, so the run has to land
  // in "sub", not in the root.
  const CliResult r = RunCli({"convert", "-r", Arg(dir.path()), "--to", "bmp", "-q"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "sub" / "walk_000.bmp"));
  EXPECT_TRUE(fs::exists(dir / "sub" / "walk_001.bmp"));
}

TEST(CliBatch, ExistingOutputsAreSkippedUnlessForced) {
  TempDir dir;
  WriteSprite(dir / "in" / "a.spr", MakeSprite(1, 2, 1));
  WriteSprite(dir / "in" / "sub" / "b.spr", MakeSprite(2, 1, 0));
  // Kept in a variable so that the reruns below differ from the first run only in the option they
  // append.
  const std::vector<std::string> batch = {"convert", "-r",    Arg(dir / "in"), "--to",
                                          "bmp",     "--out", Arg(dir / "out")};
  ASSERT_EQ(RunCli(batch).exitCode, 0);
  const std::vector<std::uint8_t> before = ReadBytes(dir / "out" / "a_000.bmp");

  // The sprite changes; a rerun must not replace its run behind the user's back.
  WriteSprite(dir / "in" / "a.spr", MakeSprite(7, 2, 1));
  const CliResult again = RunCli(batch);
  EXPECT_EQ(again.exitCode, 0) << "a skip is not a failure";
  // Both sprites are skipped, the changed a.spr as well as the untouched b.spr: what counts is
  // that the output exists, not whether the input differs from it.
  EXPECT_THAT(Lines(again.out), Contains("converted 0, skipped 2 (exists), failed 0"));
  EXPECT_EQ(again.err, "") << "skips are counted, and listed only when asked";
  std::vector<std::string> verbose = batch;
  verbose.push_back("--verbose");
  const CliResult listed = RunCli(verbose);
  EXPECT_EQ(listed.exitCode, 0);
  const std::vector<std::string> problems = Lines(listed.err);
  // One line per skipped sprite, not per existing file: a.spr alone has three files in the way.
  ASSERT_EQ(problems.size(), 2u) << listed.err;
  for (const std::string& line : problems)
    EXPECT_THAT(line, HasSubstr("exists"));
  // Checked after both unforced reruns, so neither of them may have touched the run.
  EXPECT_EQ(ReadBytes(dir / "out" / "a_000.bmp"), before);

  std::vector<std::string> forced = batch;
  forced.push_back("--force");
  const CliResult overwritten = RunCli(forced);
  EXPECT_EQ(overwritten.exitCode, 0) << overwritten.err;
  EXPECT_THAT(Lines(overwritten.out), Contains("converted 2, skipped 0 (exists), failed 0"));
  // Holds because MakeSprite(7, ...) draws other pixels than MakeSprite(1, ...); with equal
  // content this line could not tell a rewrite from a skip.
  EXPECT_NE(ReadBytes(dir / "out" / "a_000.bmp"), before);
}

TEST(CliBatch, BadFilesAreReportedAndTheRestConverted) {
#ifdef _WIN32
  // Leaves the test at once. Where case is ignored, the second dup would overwrite the first and
  // the counts below would not hold.
  GTEST_SKIP() << "needs a case-sensitive file system: dup.SPR beside dup.spr";
#endif
  TempDir dir;
  const fs::path src = dir / "in";
  WriteSprite(src / "good.spr", MakeSprite(1, 2, 1));
  WriteSprite(src / "sub" / "good2.spr", MakeSprite(2, 1, 1));
  WriteSprite(src / "dup.SPR", MakeSprite(3, 1, 0));
  WriteSprite(src / "dup.spr", MakeSprite(4, 1, 0));  // same run names as dup.SPR
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(EncodeSpr(MakeSprite(5, 3, 1), bytes).ok());
  // A third of the bytes keeps the start that marks an SPR file but cuts into the image data, so
  // the failure comes from an image and not from the file type.
  bytes.resize(bytes.size() / 3);
  WriteBytes(src / "sub" / "truncated.spr", bytes);
  WriteBytes(src / "notspr.spr", std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0});

  const CliResult r = RunCli({"convert", "-r", Arg(src), "--to", "bmp", "--out", Arg(dir / "out")});
  EXPECT_EQ(r.exitCode, 1);
  // Six sprites go in: good, good2 and one dup are converted; the truncated one, the GIF header
  // and the other dup fail.
  EXPECT_THAT(Lines(r.out), Contains("converted 3, skipped 0 (exists), failed 3"));
  const std::vector<std::string> problems = Lines(r.err);
  ASSERT_EQ(problems.size(), 3u) << r.err;
  EXPECT_THAT(problems, Contains(Arg(src / "notspr.spr") + ": not an SPR file"));
  EXPECT_THAT(problems,
              Contains(StartsWith(Arg(src / "sub" / "truncated.spr") + ": truncated image ")));
  // Whichever of dup.SPR and dup.spr comes first keeps the output; the other is refused.
  const bool upperWon = std::find(problems.begin(), problems.end(),
                                  Arg(src / "dup.spr") + ": same output as " +
                                      Arg(src / "dup.SPR") + ", not converted") != problems.end();
  // The mirror image of upperWon: here dup.SPR is the refused file and dup.spr keeps the output.
  const bool lowerWon = std::find(problems.begin(), problems.end(),
                                  Arg(src / "dup.SPR") + ": same output as " +
                                      Arg(src / "dup.spr") + ", not converted") != problems.end();
  // Exactly one of the two must be true. Equal values would mean that both were refused or that
  // neither was reported.
  EXPECT_NE(upperWon, lowerWon) << r.err;

  std::set<std::string> expected;
  AddRun(expected, "good", 3);
  AddRun(expected, "sub/good2", 2);
  AddRun(expected, "dup", 1);
  EXPECT_EQ(FilesUnder(dir / "out"), expected);
  FrameSequence dup;
  EXPECT_EQ(LoadBmpSequence(dup, dir / "out" / "dup_000.bmp"), 1);
  // The frames were made with 3 for dup.SPR and 4 for dup.spr, so the content shows that the
  // refused file did not write over the winner's run.
  ExpectSameFrames(MakeSprite(upperWon ? 3 : 4, 1, 0), dup, "the run of the dup that won");
}

TEST(CliBatch, ProgressShowsOnATerminalOnlyAndNotWhenQuiet) {
  TempDir dir;
  const fs::path src = dir / "in";
  for (int i = 0; i < 3; ++i)
    WriteSprite(src / ("s" + std::to_string(i) + ".spr"), MakeSprite(i, 1, 1));
  WriteBytes(src / "bad.spr", std::vector<std::uint8_t>{'x'});
  const std::string badLine = Arg(src / "bad.spr") + ": not an SPR file";
  // Each call gets an output folder of its own; a shared one would turn the later conversions into
  // skips and change the counts.
  const auto batch = [&](const std::string& out, bool quiet) {
    std::vector<std::string> args = {"convert", "-r",    Arg(src),      "--to",
                                     "bmp",     "--out", Arg(dir / out)};
    if (quiet) args.push_back("--quiet");
    return args;
  };

  // Not a terminal: a plain line per converted file, problems alone on stderr.
  const CliResult plain = RunCli(batch("plain", false));
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(Lines(plain.err), std::vector<std::string>{badLine});
  const std::vector<std::string> lines = Lines(plain.out);
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("converted ", 0) == 0; }),
            4)
      << plain.out;  // three files and the summary
  // A bar redraws its line with a carriage return, so none may reach redirected output.
  EXPECT_EQ(plain.out.find('\r'), std::string::npos);

  // Quiet drops the summary too, but the problem line and the exit code remain.
  const CliResult quiet = RunCli(batch("quiet", true));
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_THAT(quiet.out, IsEmpty());
  EXPECT_EQ(Lines(quiet.err), std::vector<std::string>{badLine});

#ifdef _WIN32
  GTEST_SKIP() << "the terminal half needs a pseudo-terminal (POSIX)";
#endif
  // Here `out` holds what the terminal received, problem lines included, and the terminal turns
  // each "\n" into "\r\n".
  const CliResult terminal = RunCliOnTerminal(batch("terminal", false));
  EXPECT_EQ(terminal.exitCode, 1);
  // The failed file counts as done: 3 converted + 1 failed = 4 of 4. The escape sequence clears
  // the rest of the line.
  EXPECT_THAT(terminal.out,
              HasSubstr("] 4/4  failed 1\x1b[K"));  // the last bar, with the total known
  EXPECT_THAT(terminal.out, HasSubstr(badLine + "\r\n"));
  EXPECT_THAT(terminal.out, HasSubstr("converted 3, skipped 0 (exists), failed 1"));
  // On a terminal the bar stands in for the lines per file. The summary doesn't match this text,
  // since a number follows its "converted ".
  EXPECT_THAT(terminal.out, ::testing::Not(HasSubstr("converted " + Arg(src))));

  const CliResult quietTerminal = RunCliOnTerminal(batch("quiet-terminal", true));
  EXPECT_EQ(quietTerminal.exitCode, 1);
  // Compared whole, so a bar, an escape sequence or a summary would fail it.
  EXPECT_EQ(quietTerminal.out, badLine + "\r\n");
}

}  // namespace
}  // namespace tessel::test
