// The run-length coder and decoder against plain one-byte-at-a-time versions kept here, over
// many generated images: sizes around the chunk widths the fast paths use, every zero density,
// runs longer than a row or than the image, data that ends exactly where the file ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "formats/spr.h"
#include "spr/spr_test_util.h"

namespace tessel {
namespace {

using test::Bytes;

// The coding as the format defines it: top row first, a zero run is "00 n" (n at most 255)
// carried across rows, every other byte stands for itself.
Bytes ReferenceCode(std::size_t w, std::size_t h, const Bytes& pixels) {
  const std::size_t stride = (w + 3) / 4 * 4;
  Bytes out;
  std::size_t run = 0;
  auto flush = [&] {
    while (run > 0) {
      const std::size_t n = std::min<std::size_t>(run, 255);
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(n));
      run -= n;
    }
  };
  for (std::size_t r = 0; r < h; ++r) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t p = pixels[(h - 1 - r) * stride + x];
      if (p == 0) {
        ++run;
      } else {
        flush();
        out.push_back(p);
      }
    }
  }
  flush();
  return out;
}

// Decodes w * h pixels into a bottom-up padded array; "00 00" is 256 zeros, zeros past the
// last pixel are dropped. `used` is what was consumed; false when the data ends first.
bool ReferenceDecode(std::size_t w, std::size_t h, const Bytes& coded, Bytes& pixels,
                     std::size_t& used) {
  const std::size_t stride = (w + 3) / 4 * 4;
  pixels.assign(stride * h, 0);
  std::size_t i = 0;
  std::size_t zeros = 0;
  for (std::size_t k = 0; k < w * h; ++k) {
    std::uint8_t p = 0;
    if (zeros > 0) {
      --zeros;
    } else {
      if (i >= coded.size()) return false;
      if (coded[i] != 0) {
        p = coded[i++];
      } else {
        if (i + 1 >= coded.size()) return false;
        zeros = (coded[i + 1] == 0 ? 256 : coded[i + 1]) - 1;
        i += 2;
      }
    }
    pixels[(h - 1 - k / w) * stride + k % w] = p;
  }
  used = i;
  return true;
}

// A bottom-up padded 8-bit array: zero runs and literal spans of random lengths up to
// `longest`, `zeroShare` percent of the pixels zero on average, padding zero.
Bytes RandomPixels(std::size_t w, std::size_t h, int zeroShare, std::size_t longest,
                   std::mt19937& random) {
  const std::size_t stride = (w + 3) / 4 * 4;
  Bytes pixels(stride * h, 0);
  std::size_t k = 0;
  while (k < w * h) {
    const bool zero = static_cast<int>(random() % 100) < zeroShare;
    const std::size_t n = 1 + random() % longest;
    for (std::size_t j = 0; j < n && k < w * h; ++j, ++k) {
      pixels[(h - 1 - k / w) * stride + k % w] =
          zero ? 0 : static_cast<std::uint8_t>(1 + random() % 255);
    }
  }
  return pixels;
}

struct Shape {
  std::size_t width, height;
};

// Widths on both sides of 8, 16, 32 and 64 (the chunk sizes), narrow and wide images, one row,
// images of several strips of rows (the reader decodes 16 KiB of rows at a time).
const Shape kShapes[] = {{1, 1},   {1, 40},  {3, 7},   {7, 9},     {8, 8},     {15, 3}, {16, 5},
                         {17, 4},  {31, 6},  {32, 2},  {33, 33},   {47, 66},   {64, 1}, {65, 9},
                         {100, 3}, {255, 2}, {257, 1}, {270, 302}, {16, 1500}, {0, 5},  {5, 0}};

TEST(SprCodec, CodingMatchesTheReferenceAndDecodesBack) {
  std::mt19937 random(7);
  int images = 0;
  for (const Shape& shape : kShapes) {
    for (int zeroShare : {0, 10, 50, 90, 100}) {
      for (std::size_t longest : {1, 3, 20, 70, 400}) {
        const std::size_t w = shape.width, h = shape.height;
        const Bytes pixels = RandomPixels(w, h, zeroShare, longest, random);
        const std::string what = std::to_string(w) + "x" + std::to_string(h) + ", " +
                                 std::to_string(zeroShare) + "% zeros, spans to " +
                                 std::to_string(longest);
        const Bytes coded = ReferenceCode(w, h, pixels);
        ASSERT_EQ(
            CodeIndexedPixels(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), pixels),
            coded)
            << what;

        // Decoded into an array full of stale bytes: every byte, padding included, is written.
        // The coded data is the last thing in the buffer, so the reader's end is the data's.
        Bytes record = {static_cast<std::uint8_t>(coded.size()),
                        static_cast<std::uint8_t>(coded.size() >> 8)};
        record.insert(record.end(), coded.begin(), coded.end());
        Bytes out(pixels.size(), 0xAA);
        ByteReader reader(record);
        ASSERT_TRUE(ReadIndexedPixels(reader, static_cast<std::uint16_t>(w),
                                      static_cast<std::uint16_t>(h), out, true))
            << what;
        EXPECT_EQ(out, pixels) << what;
        EXPECT_EQ(reader.remaining(), 0u) << what;

        // The same through a whole file without a palette, and with one after the data.
        for (bool palette : {false, true}) {
          Bytes file = test::SprHeader(1, 2, 1, 0);
          file.push_back(static_cast<std::uint8_t>(w));
          file.push_back(static_cast<std::uint8_t>(w >> 8));
          file.push_back(static_cast<std::uint8_t>(h));
          file.push_back(static_cast<std::uint8_t>(h >> 8));
          file.insert(file.end(), record.begin(), record.end());
          if (palette) {
            const Bytes p = test::FilePalette();
            file.insert(file.end(), p.begin(), p.end());
          }
          FrameSequence frames;
          ASSERT_TRUE(DecodeSpr(file, frames).ok()) << what;
          ASSERT_EQ(frames.size(), 1u);
          EXPECT_EQ(frames[0].pixels, pixels) << what << (palette ? ", palette" : "");
        }
        ++images;
      }
    }
  }
  EXPECT_EQ(images, static_cast<int>(std::size(kShapes)) * 5 * 5);
}

// Coded data other writers make: "00 00" runs, runs that run past a row or past the image, and
// bytes after the image that belong to the next record. The decoder takes exactly what the
// reference takes and gives the same pixels, or fails where it fails.
TEST(SprCodec, ForeignCodingDecodesLikeTheReference) {
  std::mt19937 random(11);
  for (const Shape& shape : kShapes) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::size_t w = shape.width, h = shape.height;
      // "00 00" in a quarter of the runs, in one of fifty or in none; spans to 40 or to 3 bytes
      // (dense data).
      const unsigned wholeRuns[] = {25, 2, 0};
      const unsigned share = wholeRuns[trial % 3];
      const std::size_t longest = trial % 4 == 2 ? 3 : 40;
      Bytes coded;
      const std::size_t items = random() % (w * h / 8 + 6);
      for (std::size_t k = 0; k < items; ++k) {
        if (random() % 2 == 0) {
          coded.push_back(0);
          coded.push_back(
              static_cast<std::uint8_t>(random() % 100 < share ? 0 : 1 + random() % 255));
        } else {
          for (std::size_t n = 1 + random() % longest; n > 0; --n)
            coded.push_back(static_cast<std::uint8_t>(1 + random() % 255));
        }
      }
      // Now and then a cut in the middle of a pair, or more records after this one.
      if (trial % 7 == 3 && !coded.empty()) coded.pop_back();
      if (trial % 5 == 4) {
        for (std::size_t n = random() % 300; n > 0; --n)
          coded.push_back(static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random()));
      }
      const std::string what =
          std::to_string(w) + "x" + std::to_string(h) + " trial " + std::to_string(trial);

      Bytes want;
      std::size_t wantUsed = 0;
      const bool complete = ReferenceDecode(w, h, coded, want, wantUsed);
      Bytes record = {0, 0};
      record.insert(record.end(), coded.begin(), coded.end());
      Bytes out((w + 3) / 4 * 4 * h, 0xAA);
      ByteReader reader(record);
      const Status s = ReadIndexedPixels(reader, static_cast<std::uint16_t>(w),
                                         static_cast<std::uint16_t>(h), out, true);
      if (!complete) {
        EXPECT_FALSE(s.ok()) << what;
        continue;
      }
      // An image needing more than 128 pixels per coded byte is refused before decoding.
      if (w * h > 128 * coded.size()) {
        EXPECT_EQ(s.error, FormatError::kImageTooLarge) << what;
        continue;
      }
      ASSERT_TRUE(s.ok()) << what;
      EXPECT_EQ(out, want) << what;
      EXPECT_EQ(reader.position(), 2 + wantUsed) << what;
    }
  }
}

}  // namespace
}  // namespace tessel
