/*
 * Counts a batch's conversions and reports them on two streams. Every method called after
 * construction holds mutex_ for its whole body, and the private helpers rely on that lock without
 * taking it. Expect raises the total, Finished and Problem raise the outcome counts, and
 * ScanFinished marks the total as final; all four end by asking for a redraw. Expect has to
 * announce a conversion before Finished reports it, or the fraction shown passes one.
 */
#include "cli/progress.h"

#include "cli/console.h"

namespace tessel::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

}  // namespace

ProgressMode ChooseProgressMode(std::FILE* err, bool quiet) {
  if (quiet) return ProgressMode::kQuiet;
  if (!IsTerminal(err)) return ProgressMode::kLines;
  return EnableTerminalSequences(err) ? ProgressMode::kBar : ProgressMode::kPercent;
}

ProgressReporter::ProgressReporter(std::FILE* out, std::FILE* err, ProgressMode mode, bool verbose)
    : out_(out), err_(err), mode_(mode), verbose_(verbose) {}

// Once `open` is false it stays false and the stream is left alone. ferror is asked first because
// an earlier failed print leaves its mark there even when nothing remains to flush.
bool ProgressReporter::StillOpen(std::FILE* stream, bool& open) {
  if (open && (std::ferror(stream) != 0 || std::fflush(stream) != 0)) open = false;
  return open;
}

void ProgressReporter::Expect(std::size_t count) {
  std::lock_guard lock(mutex_);
  total_ += count;
  DrawBarLocked(false);
}

void ProgressReporter::ScanFinished() {
  std::lock_guard lock(mutex_);
  scanning_ = false;
  // Forced, so that the "+" goes away even if the last draw was under 50 ms ago.
  DrawBarLocked(true);
}

void ProgressReporter::Finished(const std::filesystem::path& input,
                                const std::filesystem::path& output, const ConvertResult& result) {
  std::lock_guard lock(mutex_);
  ++finished_;
  switch (result.outcome) {
    case Outcome::kConverted:
      ++summary_.converted;
      // Warnings print in quiet mode too; only a closed error stream holds them back.
      for (const std::string& warning : result.warnings)
        PrintProblemLocked(Display(input) + ": " + warning);
      if (mode_ == ProgressMode::kLines && outOpen_) {
        std::fprintf(out_, "converted %s -> %s (%d frames)\n", Display(input).c_str(),
                     Display(output).c_str(), static_cast<int>(result.frames));
        // A line at a time, so that whoever reads the pipe sees progress as it happens.
        StillOpen(out_, outOpen_);
      }
      break;
    case Outcome::kSkipped:
      ++summary_.skipped;
      if (verbose_) {
        PrintProblemLocked(Display(input) + ": skipped, " + result.reason +
                           " exists (--force overwrites)");
      }
      break;
    case Outcome::kStopped:
      ++summary_.notStarted;
      break;
    case Outcome::kFailed:
      ++summary_.failed;
      PrintProblemLocked(Display(input) + ": " + result.reason);
      break;
  }
  // The last conversion draws whatever the interval, so the bar ends full. While scanning, equal
  // counts prove nothing: more may be announced.
  DrawBarLocked(!scanning_ && finished_ == total_);
}

void ProgressReporter::Problem(const std::filesystem::path& path, const std::string& reason) {
  std::lock_guard lock(mutex_);
  // Counts as failed but not as finished, since it is not an announced conversion.
  ++summary_.failed;
  PrintProblemLocked(Display(path) + ": " + reason);
  DrawBarLocked(true);
}

void ProgressReporter::Done() {
  std::lock_guard lock(mutex_);
  ClearBarLocked();
  StillOpen(err_, errOpen_);
  StillOpen(out_, outOpen_);
}

BatchSummary ProgressReporter::summary() const {
  std::lock_guard lock(mutex_);
  return summary_;
}

void ProgressReporter::PrintProblemLocked(const std::string& line) {
  // The bar shares the line; clear it so the message stands alone, then draw it again below.
  if (!errOpen_) return;
  ClearBarLocked();
  std::fprintf(err_, "%s\n", line.c_str());
  StillOpen(err_, errOpen_);
}

void ProgressReporter::ClearBarLocked() {
  if (!barShown_) return;
  if (mode_ == ProgressMode::kPercent) {
    std::fprintf(err_, "\r%*s\r", static_cast<int>(barWidth_), "");
    barWidth_ = 0;
  } else {
    std::fputs("\r\x1b[K", err_);
  }
  // This also lifts the redraw interval: the next DrawBarLocked finds no bar shown and draws at
  // once.
  barShown_ = false;
}

void ProgressReporter::DrawBarLocked(bool force) {
  if ((mode_ != ProgressMode::kBar && mode_ != ProgressMode::kPercent) || !errOpen_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && barShown_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  if (mode_ == ProgressMode::kPercent) {
    // "35% 12/340+  failed 1", blanking whatever the last line left beyond it.
    const std::size_t percent = total_ == 0 ? (scanning_ ? 0 : 100) : finished_ * 100 / total_;
    std::string line = std::to_string(percent) + "% " + std::to_string(finished_) + "/" +
                       std::to_string(total_) + (scanning_ ? "+" : "");
    if (summary_.skipped > 0) line += "  skipped " + std::to_string(summary_.skipped);
    if (summary_.failed > 0) line += "  failed " + std::to_string(summary_.failed);
    const std::size_t width = line.size();
    if (width < barWidth_) line.append(barWidth_ - width, ' ');
    std::fprintf(err_, "\r%s", line.c_str());
    std::fflush(err_);
    // A padded line is as wide as the widest since the last clear, so that width is kept: 24
    // columns followed by 15 still leaves 24 to blank.
    barWidth_ = width > barWidth_ ? width : barWidth_;
    barShown_ = true;
    return;
  }
  // Rounds down, so the last '#' waits for the last file: 339 of 340 gives 10170 / 340 = 29. A
  // finished scan that found nothing shows a full bar.
  const std::size_t filled =
      total_ == 0 ? (scanning_ ? 0 : kBarWidth) : finished_ * kBarWidth / total_;
  std::string bar(filled, '#');
  bar.resize(kBarWidth, '.');
  // While the tree is still being read the total can only grow: "12/340+".
  std::fprintf(err_, "\r[%s] %zu/%zu%s", bar.c_str(), finished_, total_, scanning_ ? "+" : "");
  if (summary_.skipped > 0) std::fprintf(err_, "  skipped %d", summary_.skipped);
  if (summary_.failed > 0) std::fprintf(err_, "  failed %d", summary_.failed);
  std::fputs("\x1b[K", err_);
  barShown_ = StillOpen(err_, errOpen_);
}

}  // namespace tessel::cli
