// Running the real tessel-cli binary from the tests, and what the tests need around it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel::test {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs tessel-cli with `args`, stdout and stderr captured separately (neither is a terminal).
// On Windows the output comes back with LF line ends and forward slashes in paths.
CliResult RunCli(const std::vector<std::string>& args);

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

// Frame by frame: depth, size, palette, the pixel bytes of every row and the alpha plane, an
// empty plane standing for all opaque.
void ExpectSameFrames(const FrameSequence& expected, const FrameSequence& actual,
                      const std::string& what);

}  // namespace tessel::test
