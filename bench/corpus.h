// Synthetic SPR files that behave like real ones: the sizes, image counts, kinds of image and the
// lengths of zero runs and literal spans follow what was measured over a large set of real
// sprites (mostly one or two small run-length coded frames, about 1 % 32-bit images). The files
// are built byte by byte, without the library's writer, so that a benchmark of the writer or of
// an older build reads exactly the same input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tessel::bench {

using FileBytes = std::vector<std::uint8_t>;

// What a generated corpus holds, to check it against the measured figures.
struct CorpusStats {
  std::size_t files = 0;
  std::size_t plainFiles = 0;  // 8-bit images stored without run-length coding
  std::size_t frames = 0;
  std::size_t rgbFrames = 0;
  std::size_t indexedPixels = 0;
  std::size_t codedBytes = 0;  // run-length data of the 8-bit images
  std::size_t zeroRuns = 0;    // coded "00 n" pairs
  std::size_t literalSpans = 0;
  std::size_t fileBytes = 0;

  void Add(const CorpusStats& other);
};

// One file from `random`; `stats`, when given, is added to.
FileBytes GenerateSpr(std::mt19937_64& random, CorpusStats* stats = nullptr);

// `count` files from `seed`: the same seed gives the same files on every machine.
std::vector<FileBytes> GenerateCorpus(std::size_t count, std::uint64_t seed = 1,
                                      CorpusStats* stats = nullptr);

}  // namespace tessel::bench
