// Numbered runs of frame files (walk_000.bmp, walk_001.bmp, …, at most 1000), whatever the
// format of their files: how a run is read into a sprite and how a sprite is put on disk as one.
// The format itself comes from the caller as a file reader and a file writer, so this part needs
// nothing beyond the format library; image_run.h picks them from the table of image formats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/palette_match.h"
#include "formats/true_colour.h"
#include "frames/sprite_frame.h"

namespace tessel {

inline constexpr int kMaxSequenceFiles = 1000;

struct RunOptions {
  // Convert true-colour files onto `palette`, or without one onto the run's palette (see
  // LoadRun); `background` says which pixels become index 0. The run's 8-bit files keep
  // the run's palette: imposing or approximating `palette` on them is the caller's choice
  // (ApplyPalette), as the converter's --palette and --approximate make it.
  bool indexed = false;
  const Palette* palette = nullptr;
  Background background;
};

struct RunReport {
  MatchReport match;  // over every file of the run
  // File numbers whose colours were approximated.
  std::vector<std::int32_t> approximated;
  // True-colour files that an 8-bit file follows: an SPR file stores its 8-bit images first, so
  // these move behind every 8-bit frame when the run is saved as a sprite.
  std::vector<std::int32_t> movedToTrueColourGroup;
  // With `indexed`: the true-colour files converted to 8-bit frames.
  std::vector<std::int32_t> converted;
};

// Reads one file of a run into `frame`; `bytes` is a buffer the run reuses from file to file.
// `marksBackground`: the file said which entry is transparent (JoinOptions::fileMarksBackground).
using RunFileReader = Status (*)(const std::filesystem::path& path,
                                 std::vector<std::uint8_t>& bytes, SpriteFrame& frame,
                                 bool& hasColourTable, bool& marksBackground);
// Writes one frame as a file of the run.
using RunFileWriter = std::function<Status(const SpriteFrame& frame, OutputSink& sink)>;

// Reads the run whose first file is `first`, file k being SequenceFileName(first, k, suffix) or,
// when that does not exist, the same name with the extension spelt as in `first`, until a file
// is missing or unreadable. Every file is decoded first; the run's palette is the one most of its
// 8-bit files bring (all four bytes of each entry; ties: the earliest), and every file is then
// matched onto it in order, a spare entry going to a new colour only while no file read before
// uses it, the background following its colour in files that do not mark it
// (FileBackground::kFollowsColour). Returns the number of files read; 0 leaves `frames` untouched.
// `why` reports why the first file failed, or kNoIndexedPalette for `indexed` with true-colour
// files and neither an 8-bit file nor a palette to convert them onto.
std::int32_t LoadRun(FrameSequence& frames, const std::filesystem::path& first,
                     std::u16string_view suffix, RunFileReader read, const RunOptions& options,
                     Status* why, RunReport* report);

// Writes frame k as file k of the run (SequenceFileName(first, k, suffix)), replacing an existing
// run whole: every file is written as a temporary first and the run is put in place by
// PendingOutputs::CommitRun, which also removes the old run's files of the same suffix past the
// new count. On failure the old run is as it was, or (when the failure came while it was being
// replaced) has no first file; never a mix of two runs. More than 1000 frames are refused
// (kSequenceTooLong) before anything is written; an empty sequence writes nothing and succeeds.
Status SaveRun(const FrameSequence& frames, const std::filesystem::path& first,
               std::u16string_view suffix, const RunFileWriter& write);

// The parts of SaveRun, for a batch that commits many runs together (CommitGroup). WriteRun
// writes frame k as the temporary of file k into `pending` (more than 1000 frames are refused
// first, with nothing added); on failure `item` names the frame. StaleRunTail names the files of
// an old, longer run past `count` under either spelling of the extension (`suffix` and the one of
// `first`), up to the first number that has neither, as found on disk or, for a folder that
// `listing` covers, in the listing.
Status WriteRun(const FrameSequence& frames, const std::filesystem::path& first,
                std::u16string_view suffix, const RunFileWriter& write, PendingOutputs& pending);
std::vector<std::filesystem::path> StaleRunTail(const std::filesystem::path& first,
                                                std::u16string_view suffix, std::size_t count,
                                                const FolderListing* listing = nullptr);

}  // namespace tessel
