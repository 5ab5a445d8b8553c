// Frame files and numbered runs in any format of the image table: a run's format is the one its
// first file's suffix names (walk_000.bmp, walk_000.png), a single frame file is read by its
// content and written in the format its suffix names.
#pragma once

#include <cstdint>
#include <filesystem>

#include "formats/error.h"
#include "formats/frame_join.h"
#include "formats/image_formats.h"
#include "formats/run_io.h"
#include "frames/sprite_frame.h"

namespace tessel {

// Reads the run whose first file is `first` as LoadRun does, files 1 and up under the suffix of
// the run's format (RunFormat); every file is read by its content. A `first` that does not name
// a run of a format in the table ("NAME_000" and one of its suffixes) fails with
// kUnknownImageSuffix. Returns the number of files read; 0 leaves `frames` untouched.
std::int32_t LoadImageRun(FrameSequence& frames, const std::filesystem::path& first,
                          const RunOptions& options, Status* why, RunReport* report);

// Writes the sequence as the run whose first file is `first`, in the run's format, as SaveRun
// does: complete or absent, the old run's longer tail of the same format removed. A `first` that
// does not name a run of a format in the table fails with kUnknownImageSuffix before anything is
// written.
bool SaveImageRun(const FrameSequence& frames, const std::filesystem::path& first, Status* why);

// Reads one image file of any format in the table and joins it to `frames` at `index` as `kind`
// says (frame_join.h). Returns the new count, or -1 with nothing changed and `why` set;
// `report` says what joining did.
std::int32_t LoadFrameFile(FrameSequence& frames, std::uint32_t index, JoinKind kind,
                           const std::filesystem::path& path, const JoinOptions& options,
                           Status* why, JoinReport* report);

// Writes frame `index` atomically in the format the suffix of `path` names (kUnknownImageSuffix
// when it names none, kIndexOutOfRange past the last frame; no file is touched then).
bool SaveFrameFile(const FrameSequence& frames, std::uint32_t index,
                   const std::filesystem::path& path, Status* why);

}  // namespace tessel
