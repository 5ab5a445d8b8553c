// One conversion: an SPR file to a numbered BMP run, or a run (named by its first file) to an
// SPR file, through the formats library's loads and atomic saves. Each call works on a frame
// sequence of its own, so any number of conversions can run at once on different threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/memory_budget.h"
#include "cli/paths.h"
#include "formats/file_io.h"
#include "formats/palette_file.h"
#include "formats/true_colour.h"
#include "frames/sprite_frame.h"

namespace tessel::cli {

struct ConvertSettings {
  // Applied to every frame before anything is written: imposed, or with `approximate` every
  // 8-bit frame is remapped onto it.
  std::optional<Palette> palette;
  bool approximate = false;
  // Replace existing outputs. Without it an existing, complete output (an SPR file, a run with
  // its first file) makes the conversion a skip and nothing is written. A run without its first
  // file is not there: its leftover files are replaced.
  bool force = false;
  // Without `force`: convert anyway when the input is newer than its output (for a run, its
  // newest file).
  bool update = false;
  // When not empty, the sprite's palette (its first 8-bit frame's) is written there too, in the
  // layout SavePaletteKind gives. An action file there is never replaced, even with `force`;
  // neither is a file that cannot be read to tell. Both, and a sprite without a palette, fail the
  // conversion before anything is written.
  std::filesystem::path savePalette;
  bool edge = false;
  // Any colour shown with a nearest colour instead of its own fails the file: nothing is written.
  bool strict = false;
  // True-colour frames become 8-bit frames on `palette`, or without one on the palette of the
  // first 8-bit frame; `background` says which of their pixels become index 0.
  bool indexed = false;
  Background background;
};

enum class Outcome {
  kConverted,
  kSkipped,
  kFailed,
  kStopped,  // a stop was requested before the conversion began; nothing was written
};

struct ConvertResult {
  Outcome outcome = Outcome::kFailed;
  // kFailed: why, in plain words ("truncated image 3"); kSkipped: the output that exists.
  std::string reason;
  std::int32_t frames = 0;
  // kConverted: what the user should know about the result, one line each, without the path
  // ("12 colours approximated, largest difference ...").
  std::vector<std::string> warnings;

  static ConvertResult Done(std::int32_t frames) { return {Outcome::kConverted, {}, frames, {}}; }
  // `existing`: the output in the way.
  static ConvertResult Skip(const std::filesystem::path& existing) {
    return {Outcome::kSkipped, Display(existing), 0, {}};
  }
  static ConvertResult Fail(std::string reason) {
    return {Outcome::kFailed, std::move(reason), 0, {}};
  }
};

// Where a conversion leaves its outputs for a batch that commits them in groups (CommitGroup),
// instead of putting them in place itself.
struct StagedOutputs {
  // What the output folder held when the batch read it: whether an output exists is asked of
  // it rather than of the disk, and outputs it lacks are never put over a file that appeared.
  const FolderListing* listing = nullptr;
  // Filled on kConverted: the temporaries, written but not yet flushed, to be committed as one
  // run (with `staleTail` as for PendingOutputs::CommitRun) or as single files.
  std::unique_ptr<PendingOutputs> outputs;
  std::vector<std::filesystem::path> staleTail;
  bool run = false;
};

// The layout a palette file named `path` is written in: GIMP for .gpl, Photoshop for .act, else
// raw, or EDGE with `edge` (.pal files take any of those, and other names keep the raw layout).
PaletteKind SavePaletteKind(const std::filesystem::path& path, bool edge);

// Converts `input` (of the kind given) into `output`: the run's first file for an SPR input,
// the SPR file for a run. Writes nothing when an output exists and `force` is off, and nothing
// when the input cannot be read completely. Before decoding, works out what the conversion will
// hold in memory (the input's bytes, its frames, what the writer needs beside them) and fails
// when that exceeds MemoryLimitForFile ("needs … to decode; the limit is …, --max-memory").
// With a `budget`, holds that much of it while converting, waiting for it first (kStopped when
// a stop is requested meanwhile). With `staged`, kConverted means that the outputs are written
// and wait in `staged` for their commit, which alone makes them count. Never throws.
ConvertResult ConvertFile(const std::filesystem::path& input, InputKind kind,
                          const std::filesystem::path& output, const ConvertSettings& settings,
                          MemoryBudget* budget = nullptr, StagedOutputs* staged = nullptr);

}  // namespace tessel::cli
