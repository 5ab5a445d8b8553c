// What a batch tells its user while it runs. Problems (failed and skipped files) always get one
// line each on the error stream. Progress is a bar redrawn on the error stream when that is a
// terminal, one "converted" line per file on the output stream otherwise, and nothing when
// quiet. Safe to call from the worker threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "cli/convert_job.h"

namespace tessel::cli {

// kBar redraws its line with escape sequences; kPercent is for a terminal without them (an old
// Windows console): a percentage that carriage returns and spaces redraw.
enum class ProgressMode { kQuiet, kLines, kBar, kPercent };

// kBar (or kPercent) when `err` is a terminal, else kLines; kQuiet when asked.
ProgressMode ChooseProgressMode(std::FILE* err, bool quiet);

struct BatchSummary {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
};

class ProgressReporter {
 public:
  ProgressReporter(std::FILE* out, std::FILE* err, ProgressMode mode);

  // `count` more conversions are on their way; the bar counts them.
  void Expect(std::size_t count);
  // Every conversion has been announced.
  void ScanFinished();
  void Finished(const std::filesystem::path& input, const std::filesystem::path& output,
                const ConvertResult& result);
  // A failure that is not one conversion's (a folder that cannot be read).
  void Problem(const std::filesystem::path& path, const std::string& reason);
  // Clears the bar. The counts are final afterwards.
  void Done();

  BatchSummary summary() const;

 private:
  void PrintProblemLocked(const std::string& line);
  void DrawBarLocked(bool force);
  void ClearBarLocked();

  std::FILE* out_;
  std::FILE* err_;
  ProgressMode mode_;
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
  std::size_t finished_ = 0;
  BatchSummary summary_;
  bool scanning_ = true;
  bool barShown_ = false;
  std::size_t barWidth_ = 0;  // kPercent: what the last line took, to blank it out
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tessel::cli
