#include "cli/convert_job.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

#include "formats/bmp.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/spr.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

ConvertResult Converted(std::int32_t frames) {
  return {Outcome::kConverted, {}, frames};
}
ConvertResult Skipped(const fs::path& existing) {
  return {Outcome::kSkipped, Display(existing), 0};
}
ConvertResult Failed(std::string reason) {
  return {Outcome::kFailed, std::move(reason), 0};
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

void ApplyChosenPalette(FrameSequence& frames, const ConvertSettings& settings) {
  if (settings.palette) ApplyPalette(frames, *settings.palette, settings.approximate);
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
  ApplyChosenPalette(frames, settings);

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
  return Converted(count);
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
  const std::int32_t count = LoadBmpSequence(frames, first, &why);
  if (count <= 0) return Failed(Describe(why));
  // A run ends at its first missing file. One that is there but unreadable would otherwise cut
  // the sprite short without a word.
  if (count < kMaxSequenceFiles) {
    if (fs::path next = FirstExisting(RunFileNames(first, count)); !next.empty()) {
      return Failed(WhyUnreadable(next));
    }
  }
  ApplyChosenPalette(frames, settings);

  std::string reason;
  if (!MakeParent(output, reason)) return Failed(reason);
  if (!SaveSpr(frames, output, &why)) return Failed(Describe(why));
  if (reason = WritePaletteIfAsked(frames, settings); !reason.empty()) return Failed(reason);
  return Converted(count);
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
