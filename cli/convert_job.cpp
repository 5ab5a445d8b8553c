#include "cli/convert_job.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

#include "formats/bmp.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "formats/spr.h"
#include "formats/true_colour.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

ConvertResult Converted(std::int32_t frames) {
  return {Outcome::kConverted, {}, frames, {}};
}
ConvertResult Skipped(const fs::path& existing) {
  return {Outcome::kSkipped, Display(existing), 0, {}};
}
ConvertResult Failed(std::string reason) {
  return {Outcome::kFailed, std::move(reason), 0, {}};
}

// True for anything at `path`, a dangling symbolic link included: an atomic save would replace
// it, so it counts as an existing output.
bool Exists(const fs::path& path) {
  std::error_code ec;
  const auto type = fs::symlink_status(path, ec).type();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

bool MakeParent(const fs::path& file, std::string& reason) {
  const fs::path parent = file.parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    reason = "cannot create the folder " + Display(parent) + ": " + ec.message();
    return false;
  }
  return true;
}

// The first output of `outputs` that is in the way, or an empty path.
fs::path FirstExisting(const std::vector<fs::path>& outputs) {
  for (const fs::path& p : outputs) {
    if (!p.empty() && Exists(p)) return p;
  }
  return {};
}

MatchReport ApplyChosenPalette(FrameSequence& frames, const ConvertSettings& settings) {
  if (!settings.palette) return {};
  return ApplyPalette(frames, *settings.palette, settings.approximate);
}

// "frames 3, 7" (at most ten numbers, then how many more).
std::string FrameList(const std::vector<std::int32_t>& frames) {
  std::string text = frames.size() == 1 ? "frame " : "frames ";
  for (std::size_t i = 0; i < frames.size() && i < 10; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(frames[i]);
  }
  if (frames.size() > 10) text += " and " + std::to_string(frames.size() - 10) + " more";
  return text;
}

// "12 colours approximated, largest difference 7.5 (OKLab, black to white 100), 340 pixels"
std::string Approximation(const MatchReport& report) {
  char difference[32];
  std::snprintf(difference, sizeof difference, "%.1f",
                static_cast<double>(report.largestDifference));
  const std::uint32_t n = report.coloursApproximated;
  return std::to_string(n) + (n == 1 ? " colour" : " colours") +
         " approximated, largest difference " + difference + " (OKLab, black to white 100), " +
         std::to_string(report.pixelsApproximated) +
         (report.pixelsApproximated == 1 ? " pixel" : " pixels");
}

std::string NoPaletteReason() {
  return Describe(Status::Fail(FormatError::kNoIndexedPalette)) + " (--palette FILE gives one)";
}

// Converts the true-colour frames of an SPR file when asked; an empty string on success.
std::string ConvertTrueColour(FrameSequence& frames, const ConvertSettings& settings,
                              MatchReport& report) {
  if (!settings.indexed) return {};
  const Palette* onto = nullptr;
  if (settings.palette) {
    onto = &*settings.palette;
  } else {
    for (const SpriteFrame& f : frames) {
      if (f.infoHeader.biBitCount == 8) {
        onto = &f.palette;
        break;
      }
    }
  }
  const bool anyTrueColour = std::any_of(frames.begin(), frames.end(), [](const SpriteFrame& f) {
    return f.infoHeader.biBitCount == 24;
  });
  if (!anyTrueColour) return {};
  if (onto == nullptr) return NoPaletteReason();
  const Palette palette = *onto;
  std::vector<std::int32_t> converted;
  const Status s = ConvertTrueColourFrames(frames, palette, settings.background, report, converted);
  return s.ok() ? std::string() : Describe(s);
}

// What the matching did, as warnings, or as the failure --strict makes of it.
bool ReportApproximation(const MatchReport& report, const ConvertSettings& settings,
                         ConvertResult& result) {
  if (!report.approximated()) return true;
  if (settings.strict) {
    result = Failed(Approximation(report) + "; --strict: nothing written");
    return false;
  }
  result.warnings.push_back(Approximation(report));
  return true;
}

// Writes the palette file that was asked for; an empty string on success, else the reason.
std::string WritePaletteIfAsked(const FrameSequence& frames, const ConvertSettings& settings) {
  if (settings.savePalette.empty()) return {};
  std::string reason;
  if (!MakeParent(settings.savePalette, reason)) return reason;
  Status why;
  if (!SavePalette(frames, settings.savePalette, settings.edge, &why)) {
    return "palette " + Display(settings.savePalette) + ": " + Describe(why);
  }
  return {};
}

// The names under which the reader looks for file k of a run: the run's own, and for k > 0 the
// one with the extension spelt as in `first` (a program that saved "Walk_001.BMP").
std::vector<fs::path> RunFileNames(const fs::path& first, int k) {
  std::vector<fs::path> names = {SequenceFileName(first, k)};
  if (k > 0) {
    fs::path other = SequenceFileNameKeepingCase(first, k);
    if (other != names.front()) names.push_back(std::move(other));
  }
  return names;
}

// Why a file of a run that exists could not be read as a frame.
std::string WhyUnreadable(const fs::path& file) {
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(file, bytes);
  if (status.ok()) {
    SpriteFrame frame;
    bool hasColourTable = false;
    status = DecodeBmp(bytes, frame, hasColourTable);
  }
  return Display(file.filename()) + ": " + (status.ok() ? "could not be read" : Describe(status));
}

ConvertResult SprToRun(const fs::path& input, const fs::path& first,
                       const ConvertSettings& settings) {
  // Checked before reading so that a rerun over converted sprites costs almost nothing.
  if (!settings.force) {
    if (fs::path in_the_way = FirstExisting({first, settings.savePalette}); !in_the_way.empty()) {
      return Skipped(in_the_way);
    }
  }
  FrameSequence frames;
  Status why;
  const std::int32_t count = LoadSpr(frames, input, &why);
  if (count < 0) return Failed(Describe(why));
  if (count == 0) return Failed("no images to convert");
  // Refused before writing anything rather than leaving the first 1000 files behind.
  if (count > kMaxSequenceFiles)
    return Failed(Describe(Status::Fail(FormatError::kSequenceTooLong)));
  MatchReport matched;
  if (std::string why_not = ConvertTrueColour(frames, settings, matched); !why_not.empty()) {
    return Failed(why_not);
  }
  matched += ApplyChosenPalette(frames, settings);
  ConvertResult done = Converted(count);
  if (!ReportApproximation(matched, settings, done)) return done;

  // The files the run is written to, and the one after its last: an old file there would join
  // the run when it is read back.
  std::vector<fs::path> names;
  std::vector<bool> existed;
  for (int k = 0; k < count; ++k) {
    names.push_back(SequenceFileName(first, k));
    existed.push_back(Exists(names.back()));
    if (existed.back() && !settings.force) return Skipped(names.back());
  }
  if (count < kMaxSequenceFiles && !settings.force) {
    if (fs::path next = FirstExisting(RunFileNames(first, count)); !next.empty()) {
      return Skipped(next);
    }
  }

  std::string reason;
  if (!MakeParent(first, reason)) return Failed(reason);
  if (!SaveBmpSequence(frames, first, &why)) {
    // Take back the files this conversion created, so that no half run is left to be read
    // back as a shorter sprite.
    for (int k = 0; k < count; ++k) {
      std::error_code ec;
      if (!existed[k]) fs::remove(names[k], ec);
    }
    return Failed(Describe(why));
  }
  if (settings.force) {
    // Overwriting a longer run: its remaining files would be read back as frames of this one.
    for (int k = count; k < kMaxSequenceFiles; ++k) {
      bool removed = false;
      for (const fs::path& stale : RunFileNames(first, k)) {
        std::error_code ec;
        removed = (Exists(stale) && fs::remove(stale, ec)) || removed;
      }
      if (!removed) break;
    }
  }
  if (reason = WritePaletteIfAsked(frames, settings); !reason.empty()) return Failed(reason);
  return done;
}

ConvertResult RunToSpr(const fs::path& first, const fs::path& output,
                       const ConvertSettings& settings) {
  if (!settings.force) {
    if (fs::path in_the_way = FirstExisting({output, settings.savePalette}); !in_the_way.empty()) {
      return Skipped(in_the_way);
    }
  }
  FrameSequence frames;
  Status why;
  RunOptions options;
  options.indexed = settings.indexed;
  options.palette = settings.palette ? &*settings.palette : nullptr;
  options.background = settings.background;
  RunReport run;
  const std::int32_t count = LoadBmpSequence(frames, first, options, &why, &run);
  if (count <= 0) {
    return Failed(why.error == FormatError::kNoIndexedPalette ? NoPaletteReason() : Describe(why));
  }
  // A run ends at its first missing file. One that is there but unreadable would otherwise cut
  // the sprite short without a word.
  if (count < kMaxSequenceFiles) {
    if (fs::path next = FirstExisting(RunFileNames(first, count)); !next.empty()) {
      return Failed(WhyUnreadable(next));
    }
  }
  run.match += ApplyChosenPalette(frames, settings);
  ConvertResult done = Converted(count);
  if (!ReportApproximation(run.match, settings, done)) return done;
  if (!run.movedToTrueColourGroup.empty()) {
    const bool one = run.movedToTrueColourGroup.size() == 1;
    done.warnings.push_back(FrameList(run.movedToTrueColourGroup) +
                            (one ? " is true-colour and moves" : " are true-colour and move") +
                            " behind the 8-bit frames in the SPR file (--indexed converts " +
                            (one ? "it" : "them") + " onto the palette)");
  }

  std::string reason;
  if (!MakeParent(output, reason)) return Failed(reason);
  if (!SaveSpr(frames, output, &why)) return Failed(Describe(why));
  if (reason = WritePaletteIfAsked(frames, settings); !reason.empty()) return Failed(reason);
  return done;
}

}  // namespace

ConvertResult ConvertFile(const fs::path& input, InputKind kind, const fs::path& output,
                          const ConvertSettings& settings) {
  try {
    switch (kind) {
      case InputKind::kSpr:
        return SprToRun(input, output, settings);
      case InputKind::kBmpRun:
        return RunToSpr(input, output, settings);
      case InputKind::kUnknown:
        break;
    }
    return Failed("neither an SPR file nor the first file of a BMP run");
  } catch (const std::bad_alloc&) {
    return Failed("out of memory");
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
}

}  // namespace tessel::cli
