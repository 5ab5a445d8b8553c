#include "corpus.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tessel::bench {
namespace {

// The standard distributions differ between libraries; these map the engine's raw output the
// same way everywhere.
double Uniform(std::mt19937_64& random) {
  return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

// An integer in [low, high].
std::size_t Between(std::mt19937_64& random, std::size_t low, std::size_t high) {
  return low + static_cast<std::size_t>(Uniform(random) * static_cast<double>(high - low + 1));
}

// An integer in [low, high], evenly spread on a log scale (short lengths within a bucket are
// more common than long ones).
std::size_t LogBetween(std::mt19937_64& random, std::size_t low, std::size_t high) {
  const double l = std::log(static_cast<double>(low));
  const double h = std::log(static_cast<double>(high) + 1.0);
  const auto v = static_cast<std::size_t>(std::exp(l + Uniform(random) * (h - l)));
  return std::clamp(v, low, high);
}

struct Bucket {
  double share;  // fraction of all cases, buckets in increasing order of length
  std::size_t low;
  std::size_t high;
};

std::size_t FromBuckets(std::mt19937_64& random, const Bucket* buckets, std::size_t count) {
  double u = Uniform(random);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (u < buckets[i].share) return LogBetween(random, buckets[i].low, buckets[i].high);
    u -= buckets[i].share;
  }
  return LogBetween(random, buckets[count - 1].low, buckets[count - 1].high);
}

// Lengths of zero runs (one coded pair each) and of the literal spans between them.
constexpr Bucket kZeroRuns[] = {{0.089, 1, 1},   {0.074, 2, 2},    {0.104, 3, 4},
                                {0.137, 5, 8},   {0.173, 9, 16},   {0.185, 17, 32},
                                {0.150, 33, 64}, {0.074, 65, 128}, {0.014, 129, 255}};
constexpr Bucket kLiteralSpans[] = {
    {0.094, 1, 1},   {0.076, 2, 2},   {0.117, 3, 4},    {0.133, 5, 8},      {0.162, 9, 16},
    {0.218, 17, 32}, {0.142, 33, 64}, {0.054, 65, 128}, {0.0047, 129, 255}, {0.0003, 256, 600}};

// Pixels per frame: measured quantiles, interpolated on a log scale between them.
constexpr double kPixelQuantiles[][2] = {{0.0, 16},    {0.1, 504},    {0.5, 3024}, {0.75, 6831},
                                         {0.9, 14204}, {0.99, 49152}, {1.0, 68554}};
constexpr std::size_t kMaxWidth = 270;
constexpr std::size_t kMaxHeight = 302;

std::size_t PixelCount(std::mt19937_64& random) {
  const double u = Uniform(random);
  for (std::size_t i = 1; i < std::size(kPixelQuantiles); ++i) {
    const double q0 = kPixelQuantiles[i - 1][0], q1 = kPixelQuantiles[i][0];
    if (u <= q1) {
      const double l0 = std::log(kPixelQuantiles[i - 1][1]), l1 = std::log(kPixelQuantiles[i][1]);
      return static_cast<std::size_t>(std::exp(l0 + (u - q0) / (q1 - q0) * (l1 - l0)));
    }
  }
  return static_cast<std::size_t>(kPixelQuantiles[std::size(kPixelQuantiles) - 1][1]);
}

// Width and height for about `pixels` pixels: frames are a little taller than wide (medians 48
// and 66), with some spread.
void FrameSize(std::mt19937_64& random, std::size_t pixels, std::size_t& width,
               std::size_t& height) {
  const double aspect = 1.375 * std::exp((Uniform(random) - 0.5) * 1.2);
  width = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(pixels) / aspect))), 1,
      kMaxWidth);
  height = std::clamp<std::size_t>((pixels + width / 2) / width, 1, kMaxHeight);
}

// Images per file: median 1, 90 % at most 2, 99 % at most 85, at most 169.
std::size_t ImageCount(std::mt19937_64& random) {
  const double u = Uniform(random);
  if (u < 0.55) return 1;
  if (u < 0.90) return 2;
  if (u < 0.99) return LogBetween(random, 3, 85);
  return Between(random, 86, 169);
}

void PutU16(FileBytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint8_t Colour(std::mt19937_64& random) {
  return static_cast<std::uint8_t>(1 + random() % 255);
}

// The pixels of an 8-bit image, top row first: a zero run (the background around a figure),
// then alternating literal spans and zero runs, the last cut to fit. Returns them coded as
// the file stores them and counts the runs and spans into `stats`.
FileBytes IndexedPixels(std::mt19937_64& random, std::size_t count, FileBytes& coded,
                        CorpusStats& stats) {
  FileBytes pixels;
  pixels.reserve(count);
  coded.clear();
  bool zeros = true;
  while (pixels.size() < count) {
    const std::size_t room = count - pixels.size();
    if (zeros) {
      const std::size_t n = std::min(FromBuckets(random, kZeroRuns, std::size(kZeroRuns)), room);
      pixels.insert(pixels.end(), n, 0);
      coded.push_back(0);
      coded.push_back(static_cast<std::uint8_t>(n));
      ++stats.zeroRuns;
    } else {
      const std::size_t n =
          std::min(FromBuckets(random, kLiteralSpans, std::size(kLiteralSpans)), room);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = Colour(random);
        pixels.push_back(c);
        coded.push_back(c);
      }
      ++stats.literalSpans;
    }
    zeros = !zeros;
  }
  return pixels;
}

}  // namespace

void CorpusStats::Add(const CorpusStats& o) {
  files += o.files;
  plainFiles += o.plainFiles;
  frames += o.frames;
  rgbFrames += o.rgbFrames;
  indexedPixels += o.indexedPixels;
  codedBytes += o.codedBytes;
  zeroRuns += o.zeroRuns;
  literalSpans += o.literalSpans;
  fileBytes += o.fileBytes;
}

FileBytes GenerateSpr(std::mt19937_64& random, CorpusStats* stats) {
  CorpusStats s;
  s.files = 1;
  // 19 of 10,022 real files store their 8-bit images plain (version 2.0).
  const bool plain = Uniform(random) < 0.002;
  s.plainFiles = plain ? 1 : 0;
  const std::size_t images = ImageCount(random);
  struct Size {
    std::size_t width, height;
    bool rgb;
  };
  std::vector<Size> sizes;
  for (std::size_t i = 0; i < images; ++i) {
    Size z{};
    FrameSize(random, PixelCount(random), z.width, z.height);
    z.rgb = Uniform(random) < 0.012;
    sizes.push_back(z);
  }
  // The file holds the 8-bit images first.
  std::stable_partition(sizes.begin(), sizes.end(), [](const Size& z) { return !z.rgb; });
  const auto indexed = static_cast<std::size_t>(
      std::count_if(sizes.begin(), sizes.end(), [](const Size& z) { return !z.rgb; }));

  FileBytes file = {'S', 'P', static_cast<std::uint8_t>(plain ? 0 : 1), 2};
  PutU16(file, indexed);
  PutU16(file, sizes.size() - indexed);
  FileBytes coded;
  for (const Size& z : sizes) {
    PutU16(file, z.width);
    PutU16(file, z.height);
    const std::size_t count = z.width * z.height;
    ++s.frames;
    if (z.rgb) {
      ++s.rgbFrames;
      // Alpha, blue, green, red per pixel: a soft-edged figure on a clear background.
      for (std::size_t i = 0; i < count; ++i) {
        const bool clear = random() % 3 == 0;
        file.push_back(clear ? 0 : static_cast<std::uint8_t>(128 + random() % 128));
        for (int c = 0; c < 3; ++c)
          file.push_back(clear ? 0 : static_cast<std::uint8_t>(random()));
      }
      continue;
    }
    CorpusStats runs;
    const FileBytes pixels = IndexedPixels(random, count, coded, runs);
    s.indexedPixels += count;
    if (plain) {
      file.insert(file.end(), pixels.begin(), pixels.end());
      continue;
    }
    s.zeroRuns += runs.zeroRuns;
    s.literalSpans += runs.literalSpans;
    s.codedBytes += coded.size();
    PutU16(file, std::min<std::size_t>(coded.size(), 0xFFFF));
    file.insert(file.end(), coded.begin(), coded.end());
  }
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c)
      file.push_back(static_cast<std::uint8_t>(random()));
    file.push_back(random() % 7 == 0 ? 0xFF : 0);
  }
  s.fileBytes = file.size();
  if (stats != nullptr) stats->Add(s);
  return file;
}

std::vector<FileBytes> GenerateCorpus(std::size_t count, std::uint64_t seed, CorpusStats* stats) {
  std::mt19937_64 random(seed);
  std::vector<FileBytes> files;
  files.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    files.push_back(GenerateSpr(random, stats));
  return files;
}

}  // namespace tessel::bench
