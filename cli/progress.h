// What a batch tells its user while it runs. Failed files always get one line each on the error
// stream; skipped ones only when verbose (a rerun over a converted tree would print thousands),
// and are counted in the summary either way. Progress is a bar redrawn on the error stream when
// that is a terminal, one "converted" line per file on the output stream otherwise, and nothing
// when quiet. A stream that can no longer be written (a closed pipe) is no longer written to;
// the batch carries on. Safe to call from the worker threads.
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
  int notStarted = 0;  // announced but left when a stop was requested
};

class ProgressReporter {
 public:
  ProgressReporter(std::FILE* out, std::FILE* err, ProgressMode mode, bool verbose = false);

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
  // Flushes `stream` and tells whether it still takes output.
  bool StillOpen(std::FILE* stream, bool& open);
  void ClearBarLocked();

  std::FILE* out_;
  std::FILE* err_;
  ProgressMode mode_;
  bool verbose_;
  bool outOpen_ = true;
  bool errOpen_ = true;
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
