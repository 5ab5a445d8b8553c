// Running the real tessel-cli binary from the tests, and what the tests need around it.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel::test {

struct CliResult {
  int exitCode = -1;  // 128 + the signal for a process that a signal ended
  std::string out;
  std::string err;
  long peakKiB = 0;  // the child's peak resident memory
};

// Runs tessel-cli with `args`, stdout and stderr captured separately (neither is a terminal).
// On Windows the output comes back with LF line ends and forward slashes in paths.
CliResult RunCli(const std::vector<std::string>& args);

// Runs it with stdout on a pipe that the test reads line by line. Once `afterLines` lines have
// come (0: as soon as it has started), sends `signal` (when not 0) and, with `closeOut`, closes
// the pipe's reading end, so that the child's further output finds no reader.
CliResult RunCliInterrupted(const std::vector<std::string>& args, int afterLines, int signal,
                            bool closeOut = false);

// Runs it with stdout and stderr on one pseudo-terminal; `out` holds everything it printed.
// POSIX only.
CliResult RunCliOnTerminal(const std::vector<std::string>& args);

// What the binary says about an input file that does not exist: "cannot open the file: No such
// file or directory", or the system's own words on Windows.
std::string MissingFileReason();

// The lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// `path` as the UTF-8 text the binary prints and takes as an argument. On Windows with forward
// slashes, as RunCli() gives the binary's output.
std::string Arg(const std::filesystem::path& path);

// A sprite made of `indexed` 8-bit frames and then `rgb` 24-bit frames with alpha, all sharing
// the palette DistinctPalette(seed) as the frames of an SPR file do. Sizes vary with the seed,
// odd widths included.
FrameSequence MakeSprite(int seed, int indexed, int rgb);

// Writes `frames` as an SPR file with the formats library's encoder, creating folders.
void WriteSprite(const std::filesystem::path& path, const FrameSequence& frames);
FrameSequence ReadSprite(const std::filesystem::path& path);

// Frame by frame: depth, size, the palette of 8-bit frames, the pixel bytes of every row and the
// alpha plane, an empty plane standing for all opaque.
void ExpectSameFrames(const FrameSequence& expected, const FrameSequence& actual,
                      const std::string& what);

// Frames read as a person sees them, `top` counting rows from the top: where a row starts in the
// bottom-up pixel array, the index at (x, top) of an 8-bit frame, and what the frame shows there
// as red, green, blue, alpha (index 0 and the alpha plane transparent).
std::size_t RowOf(const SpriteFrame& f, int top);
int IndexAt(const SpriteFrame& f, int x, int top);
std::array<int, 4> Shown(const SpriteFrame& f, int x, int top);

// An image as Pillow reads it, from the dump that the tests' Pillow scripts print for each file:
// "MODE WIDTH HEIGHT", then for mode P the palette (768 values), each entry's alpha from tRNS
// (256) and the indices, then the pixels converted to RGBA; rows top first.
struct PillowView {
  std::string mode;
  int width = 0;
  int height = 0;
  std::vector<int> palette;
  std::vector<int> alpha;
  std::vector<int> indices;
  std::vector<int> rgba;
  std::array<int, 4> At(int x, int top) const;
};
// The dump's lines as `count` views (the test fails when it holds another number of files).
std::vector<PillowView> ParsePillowDump(const std::vector<std::string>& lines, std::size_t count);
// The whole numbers on one line.
std::vector<int> Numbers(const std::string& line);

}  // namespace tessel::test
