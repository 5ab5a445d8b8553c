// BMP frame files and numbered runs of them (walk_000.bmp, walk_001.bmp, …, at most 1000).
//
// Frames are written in one fixed layout: file header, 40-byte info header, 256-entry colour
// table, pixel array (14 + 40 + 1024 + n bytes) at 8 and 24 bits. A 24-bit frame that carries
// alpha is written as a 32-bit file with a 108-byte header whose masks name the alpha byte and no
// colour table (14 + 108 + n bytes), so that image editors keep its alpha and every reader opens
// it. 32-bit files that older versions wrote with a 256-entry table after the header still read.
//
// Reading follows what the headers say (header sizes 40, 52, 56, 108, 124; 1, 4, 8, 16, 24 and
// 32 bits; RLE4, RLE8, BI_BITFIELDS; top-down rows) and converts every file into an
// uncompressed, bottom-up 8-bit or 24-bit frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "formats/error.h"
#include "formats/frame_join.h"
#include "formats/names.h"
#include "formats/run_io.h"
#include "frames/sprite_frame.h"

namespace tessel {

// Parses one BMP file held in memory into `out`. `hasColourTable` tells whether the file brought
// a palette (true-colour files from other programs usually do not). `out` and `hasColourTable`
// are only written on success.
//
// An uncompressed, bottom-up 8- or 24-bit file with a 40-byte header is already a frame: its
// headers are kept as they stand (a short colour table sets biClrUsed to 0, since the frame then
// holds all 256 entries) and its pixels are the n bytes of the size rule from bfOffBits. Every
// other file is converted and gets the headers MakeFrame gives, with the file's resolution.
// A gap of exactly 1024 bytes between the headers and the pixels is a full colour table at any
// depth; otherwise the table holds biClrUsed entries (0: 2^bits up to 8 bits, none above).
//
// A file whose frame would need more than MemoryLimitForFile fails with kNeedsTooMuchMemory
// before anything is allocated.
Status DecodeBmp(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable);

// What DecodeBmp allocates for the file at most (its frame's pixel rows and alpha plane, plus
// kFrameOverhead), from the headers alone; fails as DecodeBmp does for headers it refuses.
Status MeasureBmp(std::span<const std::uint8_t> bytes, std::uint64_t& need);

// The bytes of `frame` as a BMP file in the layout above.
std::vector<std::uint8_t> EncodeFrameBmp(const SpriteFrame& frame);

// Writes frame `index` as a BMP file, atomically.
bool SaveFrameBmp(const FrameSequence& frames, std::uint32_t index,
                  const std::filesystem::path& path, Status* why = nullptr);

// Reads one BMP file as a new frame before the frame at `index` (appends for an index not below
// the count, e.g. -1 as unsigned). Its palette — matched onto frame 0's first when `approximate`
// — becomes every frame's palette; a file without a colour table takes frame 0's palette instead
// and changes no other frame. Returns the new count, or -1 with nothing changed.
std::int32_t LoadBmpFrame(FrameSequence& frames, std::uint32_t index,
                          const std::filesystem::path& path, bool approximate,
                          Status* why = nullptr);
// The same with every choice of joining (frame_join.h): what `report` says is what the user
// should hear (approximated colours, a converted file, other frames recoloured).
std::int32_t LoadBmpFrame(FrameSequence& frames, std::uint32_t index,
                          const std::filesystem::path& path, const JoinOptions& options,
                          Status* why, JoinReport* report);

// Reads the numbered run whose first file is `first` (its name ends in "_000.bmp") until a file
// is missing or unreadable, always approximating, as LoadRun does: every file is matched onto the
// run's palette (the one most of its 8-bit files bring), a spare entry going to a new colour only
// while no file read before uses it.
// Returns the number of files read; 0 leaves `frames` untouched. `why` reports why the first
// file failed, or kNoIndexedPalette for `indexed` with true-colour files and neither an 8-bit
// file nor a palette to convert them onto.
std::int32_t LoadBmpSequence(FrameSequence& frames, const std::filesystem::path& first,
                             Status* why = nullptr);
std::int32_t LoadBmpSequence(FrameSequence& frames, const std::filesystem::path& first,
                             const RunOptions& options, Status* why, RunReport* report);

// Writes frame k as file k of the run, replacing an existing run whole: every file is written as
// a temporary first and the run is put in place by PendingOutputs::CommitRun, which also removes
// the old run's files past the new count. On false the old run is as it was, or (when the
// failure came while it was being replaced) has no first file; never a mix of two runs.
// More than 1000 frames are refused (kSequenceTooLong) before anything is written; an empty
// sequence writes nothing and succeeds.
bool SaveBmpSequence(const FrameSequence& frames, const std::filesystem::path& first,
                     Status* why = nullptr);

// The writing part of SaveBmpSequence, for a batch that commits many runs together
// (CommitGroup): WriteRun with BMP files streamed a row at a time.
Status WriteBmpRun(const FrameSequence& frames, const std::filesystem::path& first,
                   PendingOutputs& pending);

}  // namespace tessel
