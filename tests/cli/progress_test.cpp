// The progress line on a terminal, with and without escape sequences (an old Windows console
// has none), and the problem lines that interrupt it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/progress.h"

namespace tessel::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    text.push_back(static_cast<char>(c));
  return text;
}

// Three conversions, the second of which fails.
std::string Report(ProgressMode mode) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ProgressReporter reporter(out, err, mode);
  reporter.Expect(3);
  reporter.ScanFinished();
  reporter.Finished("a.spr", "a_000.bmp", {Outcome::kConverted, "", 2, {}});
  reporter.Finished("b.spr", "b_000.bmp", {Outcome::kFailed, "not an SPR file", 0, {}});
  reporter.Finished("c.spr", "c_000.bmp", {Outcome::kConverted, "", 1, {}});
  reporter.Done();
  const std::string text = Contents(err);
  std::fclose(out);
  std::fclose(err);
  return text;
}

TEST(Progress, APercentageWithoutEscapeSequencesAndABarWithThem) {
  const std::string percent = Report(ProgressMode::kPercent);
  EXPECT_EQ(percent.find('\x1b'), std::string::npos) << percent;
  // "0% 0/3+" while scanning, then a shorter line that blanks out the "+".
  EXPECT_THAT(percent, HasSubstr("\r0% 0/3+\r0% 0/3 \r"));
  // The problem stands on a line of its own: the progress line is blanked out first.
  EXPECT_THAT(percent, HasSubstr("\r       \rb.spr: not an SPR file\n"));
  EXPECT_THAT(percent, HasSubstr("\r100% 3/3  failed 1"));
  // Done() leaves the line blank, for the summary that follows.
  EXPECT_THAT(percent, EndsWith("\r" + std::string(18, ' ') + "\r"));

  const std::string bar = Report(ProgressMode::kBar);
  EXPECT_THAT(bar, HasSubstr("\r\x1b[Kb.spr: not an SPR file\n"));
  EXPECT_THAT(bar, HasSubstr("] 3/3  failed 1\x1b[K"));
  EXPECT_THAT(bar, EndsWith("\r\x1b[K"));
}

}  // namespace
}  // namespace tessel::cli
