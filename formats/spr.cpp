#include "formats/spr.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "formats/file_io.h"
#include "formats/limits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessel {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint32_t kMaxImageCount = 0xFFFF;
constexpr std::int64_t kMaxSide = 0xFFFF;
constexpr std::uint8_t kRunLengthVersion = 0x01;  // first version byte: 8-bit images coded
constexpr std::uint8_t kPlainVersion = 0x00;      // first version byte: 8-bit images stored plain
constexpr std::uint8_t kMinorVersion = 0x02;
// A zero and its count ("00 00" = 256 zeros) is the densest coding: two bytes, 256 pixels.
constexpr std::uint64_t kMaxRunExpansion = 128;
constexpr std::size_t kMaxRun = 255;  // longest run the writer codes in one pair

Status Fail(FormatError e) {
  return Status::Fail(e);
}

Status OutOfMemory(FormatError e, std::int32_t item) {
  Status s = Status::Fail(e, item);
  s.systemError = ENOMEM;
  return s;
}

// The file stores red, green, blue, fourth byte; frames hold blue, green, red, fourth byte.
Palette PaletteFromFile(std::span<const std::uint8_t> bytes) {
  Palette palette{};
  if (bytes.size() < kPaletteBytes) return palette;
  const std::uint8_t* src = bytes.data() + (bytes.size() - kPaletteBytes);
  if constexpr (std::endian::native == std::endian::little) {
    // Swapping the first and third byte of every 4-byte entry, a whole entry at a time.
    std::uint32_t words[256];
    std::memcpy(words, src, kPaletteBytes);
    for (std::uint32_t& v : words)
      v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
    std::memcpy(palette.data(), words, kPaletteBytes);
  } else {
    for (std::size_t i = 0; i < palette.size(); ++i, src += 4) {
      palette[i] = {src[2], src[1], src[0], src[3]};
    }
  }
  return palette;
}

void PutPalette(ByteWriter& out, const Palette& palette) {
  std::uint8_t bytes[kPaletteBytes];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    bytes[4 * i] = palette[i].red;
    bytes[4 * i + 1] = palette[i].green;
    bytes[4 * i + 2] = palette[i].blue;
    bytes[4 * i + 3] = palette[i].fourth;
  }
  out.PutBytes(bytes);
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

#if !defined(__SSE2__)
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// In a little-endian word, the lowest set bit of the result is the high bit of the first zero
// byte; bits above it may be set falsely, bits below never are. Zero when no byte is zero.
inline std::uint64_t ZeroBytes(std::uint64_t v) {
  return (v - kOnes) & ~v & kHighs;
}

// Copies the non-zero bytes at the start of src[0, limit) to dst and returns their number, 8 at
// a time. The word that holds the first zero is stored whole (within dst + limit): the coder's
// next bytes overwrite what follows the count.
inline std::size_t CopyLiterals(const std::uint8_t* src, std::uint8_t* dst, std::size_t limit) {
  std::size_t k = 0;
  if constexpr (kLittleEndian) {
    for (; k + 8 <= limit; k += 8) {
      std::uint64_t v;
      std::memcpy(&v, src + k, 8);
      std::memcpy(dst + k, &v, 8);
      const std::uint64_t zeros = ZeroBytes(v);
      if (zeros != 0) return k + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    }
  }
  for (; k < limit && src[k] != 0; ++k)
    dst[k] = src[k];
  return k;
}

// Number of zero bytes at the start of p[0, len), 8 at a time.
inline std::size_t ZeroSpan(const std::uint8_t* p, std::size_t len) {
  std::size_t n = 0;
  if constexpr (kLittleEndian) {
    for (; n + 8 <= len; n += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + n, 8);
      if (v != 0) return n + static_cast<std::size_t>(std::countr_zero(v)) / 8;
    }
  }
  while (n < len && p[n] == 0)
    ++n;
  return n;
}
#endif

// Room past the end of a flat decoding buffer for the whole-chunk stores of DecodeFlat.
constexpr std::size_t kFlatSlack = 64;

#if defined(__SSE2__)
// The block decoder's state lives in registers only when it is inlined into its loop.
#if defined(__GNUC__)
#define TESSEL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TESSEL_ALWAYS_INLINE inline
#endif

// One bit per byte of p[0, 64), set where the byte is zero.
inline std::uint64_t ZeroMask64(const __m128i v[4]) {
  const __m128i zero = _mm_setzero_si128();
  const auto m = [&](int j) {
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[j], zero))));
  };
  return m(0) | m(1) << 16 | m(2) << 32 | m(3) << 48;
}

// Whether more than 16 of the 64 bytes are zero (counted in the vectors: without a popcount
// instruction in the target, std::popcount is a library call).
inline bool MoreThan16Zeros(const __m128i v[4]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;  // 0 - (number of zeros at each byte position), in 0..4
  for (int j = 0; j < 4; ++j)
    sum = _mm_add_epi8(sum, _mm_cmpeq_epi8(v[j], zero));
  const __m128i total = _mm_sad_epu8(_mm_sub_epi8(zero, sum), zero);
  return _mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4) > 16;
}

inline void Load64(const std::uint8_t* p, __m128i v[4]) {
  for (int j = 0; j < 4; ++j)
    v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
}

inline void Store64(std::uint8_t* p, const __m128i v[4]) {
  for (int j = 0; j < 4; ++j)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * j), v[j]);
}

// Copies `len` bytes (at least one chunk) as whole chunks of `W` bytes (16 or 64).
template <std::size_t W>
inline void CopyChunks(std::uint8_t* dst, const std::uint8_t* src, std::size_t len) {
  std::size_t s = 0;
  do {
    for (std::size_t j = 0; j < W; j += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + s + j),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + s + j)));
    }
    s += W;
  } while (s < len);
}

// Stores zeros over out[0, run) as whole chunks of `W` bytes, those that start at or past
// `limit` left out (at least one).
template <std::size_t W>
inline void ZeroChunks(std::uint8_t* out, std::size_t run, std::size_t limit) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t s = 0;
  do {
    for (std::size_t j = 0; j < W; j += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s + j), zero);
    s += W;
  } while (s < run && s < limit);
}

// The spans and runs of one 64-byte block of coded data at src[b, b + 64), whose zero bytes are
// the set bits of `zeros` (each one a run, its count in the next byte); see DecodeFlat. Returns
// true when the image is complete.
template <std::size_t W>
TESSEL_ALWAYS_INLINE bool DecodeBlock(const std::uint8_t* src, std::size_t b, std::uint64_t zeros,
                                      std::size_t count, std::uint8_t* out, std::size_t& i,
                                      std::size_t& x) {
  while (zeros != 0) {
    const std::size_t z = b + static_cast<std::size_t>(std::countr_zero(zeros));
    zeros &= zeros - 1;
    const std::size_t span = z - i;
    if (span >= count - x) {  // the image ends in this span, which leaves the rest
      CopyChunks<W>(out + x, src + i, count - x);
      i += count - x;
      x = count;
      return true;
    }
    CopyChunks<W>(out + x, src + i, span);
    x += span;
    const std::size_t run = src[z + 1] == 0 ? 256 : src[z + 1];
    i = z + 2;
    ZeroChunks<W>(out + x, run, count - x);
    x += run;
    if (x >= count) return true;  // with any surplus zeros of the last run
  }
  if (i < b + 64 && b + 64 - i >= count - x) {  // the image ends in a span past this block
    CopyChunks<W>(out + x, src + i, count - x);
    i += count - x;
    x = count;
    return true;
  }
  return false;
}

// The coded data from its start while whole blocks of it are left, or up to a block with two
// zeros side by side; see DecodeFlat. `i` and `x` receive where it stopped.
template <std::size_t W>
void DecodeBlocks(const std::uint8_t* src, std::size_t n, std::size_t count, std::uint8_t* out,
                  std::size_t& iOut, std::size_t& xOut) {
  std::size_t i = 0;
  std::size_t x = 0;
  for (std::size_t b = 0; x < count && b + 128 <= n; b += 64) {
    __m128i v[4];
    Load64(src + b, v);
    std::uint64_t zeros = ZeroMask64(v);
    if (i > b) zeros &= ~std::uint64_t{0} << (i - b);  // the count of a run started before
    if ((zeros & zeros >> 1) != 0) break;
    if (DecodeBlock<W>(src, b, zeros, count, out, i, x)) break;
  }
  iOut = i;
  xOut = x;
}
#endif

// Decodes `count` run-length coded pixels from `in` into `out`, one row after another without
// padding, first coded row first; `out` has count + kFlatSlack bytes. Every pixel is written,
// zeros included. `used` receives the bytes consumed, `surplus` the zeros of the last run that
// go past `count`. False when the data ends before the pixels do.
bool DecodeFlat(std::span<const std::uint8_t> in, std::size_t count, std::uint8_t* out,
                std::size_t& used, std::size_t& surplus) {
  const std::uint8_t* src = in.data();
  const std::size_t n = in.size();
  std::size_t i = 0;  // start of the next span or run
  std::size_t x = 0;
#if defined(__SSE2__)
  // The coded bytes are taken in blocks of 64. Every zero byte of a block starts a run, its
  // count in the byte after it, unless that count is itself zero (a run of 256); a block with
  // two zeros side by side is left to the loop below. So one mask of the block's zeros gives
  // where every span ends and every run starts, and finding the next one takes no load: only
  // the counts are read. Spans are copied and runs stored as whole 64-byte chunks that start
  // before `count` (the slack holds what goes past it; later stores overwrite the rest), so
  // only spans and runs longer than 64 take a second step; the branches that remain are the
  // end of each block and those long ones.
  // An image whose first block holds more than 16 runs (a dithered one, most spans and runs a
  // few pixels long) takes 16-byte chunks instead, a quarter of the stores.
  if (n >= 128) {
    __m128i v[4];
    Load64(src, v);
    if (MoreThan16Zeros(v)) {
      DecodeBlocks<16>(src, n, count, out, i, x);
    } else {
      DecodeBlocks<64>(src, n, count, out, i, x);
    }
  }
  // What is left near the end of the data, or after a block the masks cannot take, 64 bytes of
  // coded data at a time while they last: a literal span is copied with whatever follows it
  // (the next step writes over that), a zero run is written 64 zeros at a time.
  while (x < count && n - i >= 66) {
    __m128i v[4];
    Load64(src + i, v);
    Store64(out + x, v);
    const std::uint64_t zeros = ZeroMask64(v);
    if (zeros == 0) {  // a span of 64 or more
      i += 64;
      x += 64;
      if (x > count) {  // a span that runs past the image leaves its rest to what follows
        i -= x - count;
        x = count;
      }
      continue;
    }
    const auto k = static_cast<std::size_t>(std::countr_zero(zeros));
    if (count - x <= k) {
      i += count - x;
      x = count;
      break;
    }
    x += k;
    const std::size_t run = src[i + k + 1] == 0 ? 256 : src[i + k + 1];
    i += k + 2;
    ZeroChunks<64>(out + x, run, count - x);
    x += run;
  }
#endif
  // The rest one span at a time, exactly.
  while (x < count) {
    if (i >= n) return false;
    if (src[i] != 0) {
      const std::size_t limit = std::min(count - x, n - i);
      std::size_t k = 0;
      while (k < limit && src[i + k] != 0) {
        out[x + k] = src[i + k];
        ++k;
      }
      x += k;
      i += k;
      continue;
    }
    if (i + 1 >= n) return false;
    const std::size_t run = src[i + 1] == 0 ? 256 : src[i + 1];
    i += 2;
    std::memset(out + x, 0, std::min(run, count - x));
    x += run;
  }
  used = i;
  surplus = x - count;
  return true;
}

// The largest coding room or decoding buffer a thread keeps between images.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;

// Room the run coder needs for an image: two bytes per pixel (every pixel a lone zero), and
// slack for the whole-chunk stores of the literal copy.
std::size_t CodingRoom(std::size_t pixelCount) {
  return 2 * pixelCount + 64;
}

// A buffer that this thread keeps between calls, one per `Slot`. MinGW's GCC (before 16) keeps
// thread_local objects in emulated storage that it frees at thread exit before their destructors
// run, so a kept vector would then be freed through freed memory: a crash, now and then, when a
// batch's workers end. There the vector is reached through a plain pointer, which needs no
// destructor, and what a thread keeps (at most kKeptScratch) goes with the process.
template <int Slot>
std::vector<std::uint8_t>& KeptBuffer() {
#if defined(__MINGW32__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 16
  thread_local std::vector<std::uint8_t>* kept = nullptr;
  if (kept == nullptr) kept = new std::vector<std::uint8_t>;
  return *kept;
#else
  thread_local std::vector<std::uint8_t> kept;
  return kept;
#endif
}

std::vector<std::uint8_t>& FlatBuffer();
void TrimFlatBuffer();

// Codes the pixels of a bottom-up array, top row first, into `out`, which has CodingRoom bytes.
// Returns the coded length. A zero run is carried across rows; a literal span is simply
// continued in the next row, since the coding does not frame it.
std::size_t EncodeRuns(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                       std::size_t stride, std::uint8_t* out) {
  if (width == 0 || height == 0) return 0;
  std::uint8_t* o = out;
  std::size_t run = 0;  // zeros seen and not yet emitted
  auto flushRun = [&] {
    if (run < kMaxRun) [[likely]] {
      o[0] = 0;
      o[1] = static_cast<std::uint8_t>(run);
      o += 2;
      run = 0;
      return;
    }
    for (; run >= kMaxRun; run -= kMaxRun) {
      *o++ = 0;
      *o++ = static_cast<std::uint8_t>(kMaxRun);
    }
    if (run != 0) {
      *o++ = 0;
      *o++ = static_cast<std::uint8_t>(run);
      run = 0;
    }
  };
#if defined(__SSE2__)
  // Each row is taken in blocks of 64 pixels: one mask of a block's zeros, compared with itself
  // shifted by a pixel, marks every place where a run or a span starts, and these are visited
  // in turn without a load between them. Spans are copied as whole 64-byte chunks (the coding
  // room has slack for them) unless that would read past the pixel array.
  const std::uint8_t* const end = pixels + stride * height;
  auto copySpan = [&](const std::uint8_t* from, std::size_t len) {
    if (static_cast<std::size_t>(end - from) >= len + 64) {
      CopyChunks<64>(o, from, len);
    } else if (len != 0) {
      std::memcpy(o, from, len);
    }
    o += len;
  };
  bool inRun = false;
  for (std::size_t r = 0; r < height; ++r) {
    const std::uint8_t* row = pixels + (height - 1 - r) * stride;
    std::size_t start = 0;                 // where the current span or run starts in this row
    std::uint64_t before = inRun ? 1 : 0;  // whether the pixel before the block is zero
    for (std::size_t b = 0; b < width; b += 64) {
      __m128i v[4];
      if (static_cast<std::size_t>(end - (row + b)) >= 64) {
        Load64(row + b, v);
      } else {  // the end of the array: the pixels past the row are masked off below
        alignas(16) std::uint8_t last[64] = {};
        std::memcpy(last, row + b, static_cast<std::size_t>(end - (row + b)));
        Load64(last, v);
      }
      const std::uint64_t zeros = ZeroMask64(v);
      std::uint64_t changes = zeros ^ (zeros << 1 | before);
      before = zeros >> 63;
      if (width - b < 64) changes &= (std::uint64_t{1} << (width - b)) - 1;
      while (changes != 0) {
        const std::size_t t = b + static_cast<std::size_t>(std::countr_zero(changes));
        changes &= changes - 1;
        if (inRun) {
          run += t - start;
          flushRun();
        } else {
          copySpan(row + start, t - start);
        }
        start = t;
        inRun = !inRun;
      }
    }
    if (inRun) {
      run += width - start;
    } else {
      copySpan(row + start, width - start);
    }
  }
  if (inRun) flushRun();
#else
  const std::size_t count = width * height;
  std::vector<std::uint8_t>& buffer = FlatBuffer();
  if (buffer.size() < count + kFlatSlack) buffer.resize(count + kFlatSlack);
  std::uint8_t* flat = buffer.data();
  for (std::size_t r = 0; r < height; ++r)
    std::memcpy(flat + r * width, pixels + (height - 1 - r) * stride, width);
  std::size_t x = 0;
  while (x < count) {
    if (flat[x] == 0) {
      const std::size_t z = ZeroSpan(flat + x, count - x);
      run += z;
      x += z;
      continue;
    }
    if (run != 0) flushRun();
    const std::size_t k = CopyLiterals(flat + x, o, count - x);
    o += k;
    x += k;
  }
  if (run != 0) flushRun();
#endif
  return static_cast<std::size_t>(o - out);
}

// One row of file pixels (alpha, blue, green, red) into `w` colour triples and `w` alpha bytes,
// four pixels per step.
void SplitRgbaRow(const std::uint8_t* s, std::uint8_t* d, std::uint8_t* a, std::size_t w) {
  std::size_t c = 0;
  if constexpr (kLittleEndian) {
    for (; c + 4 <= w; c += 4, s += 16, d += 12) {
      std::uint32_t p[4];
      std::memcpy(p, s, 16);
      const std::uint32_t alphas =
          (p[0] & 0xFF) | (p[1] & 0xFF) << 8 | (p[2] & 0xFF) << 16 | p[3] << 24;
      const std::uint64_t low = std::uint64_t{p[0] >> 8} | std::uint64_t{p[1] >> 8} << 24 |
                                std::uint64_t{p[2] >> 8} << 48;
      const std::uint32_t high = p[2] >> 24 | (p[3] & 0xFFFFFF00u);
      std::memcpy(a + c, &alphas, 4);
      std::memcpy(d, &low, 8);
      std::memcpy(d + 8, &high, 4);
    }
  }
  for (; c < w; ++c, s += 4, d += 3) {
    a[c] = s[0];
    d[0] = s[1];
    d[1] = s[2];
    d[2] = s[3];
  }
}

// The reverse: `w` colour triples and alpha bytes (opaque when `a` is null) into file pixels.
void JoinRgbaRow(const std::uint8_t* s, const std::uint8_t* a, std::uint8_t* d, std::size_t w) {
  std::size_t c = 0;
  if constexpr (kLittleEndian) {
    for (; c + 4 <= w; c += 4, s += 12, d += 16) {
      std::uint64_t low;
      std::uint32_t high;
      std::uint32_t alphas = 0xFFFFFFFFu;
      std::memcpy(&low, s, 8);
      std::memcpy(&high, s + 8, 4);
      if (a != nullptr) std::memcpy(&alphas, a + c, 4);
      const std::uint32_t p[4] = {
          (alphas & 0xFF) | static_cast<std::uint32_t>(low << 8),
          (alphas >> 8 & 0xFF) | static_cast<std::uint32_t>(low >> 24) << 8,
          (alphas >> 16 & 0xFF) | static_cast<std::uint32_t>(low >> 48) << 8 | high << 24,
          alphas >> 24 | (high >> 8) << 8};
      std::memcpy(d, p, 16);
    }
  }
  for (; c < w; ++c, s += 3, d += 4) {
    d[0] = a != nullptr ? a[c] : 0xFF;
    d[1] = s[0];
    d[2] = s[1];
    d[3] = s[2];
  }
}

// Appends an 8-bit record; `scratch` holds the coded data before its length is known.
bool AppendIndexedImage(ByteWriter& out, std::uint16_t width, std::uint16_t height,
                        std::span<const std::uint8_t> pixels, bool runLength,
                        std::vector<std::uint8_t>& scratch) {
  const std::size_t w = width;
  const std::size_t h = height;
  const auto stride = static_cast<std::size_t>(RowStride(8, width));
  if (runLength) {
    if (scratch.size() < CodingRoom(w * h)) scratch.resize(CodingRoom(w * h));
    const std::size_t coded = EncodeRuns(pixels.data(), w, h, stride, scratch.data());
    if (coded > 0xFFFF) return false;
    out.PutU16(width);
    out.PutU16(height);
    out.PutU16(static_cast<std::uint16_t>(coded));
    out.PutBytes(std::span<const std::uint8_t>(scratch.data(), coded));
    return true;
  }
  out.PutU16(width);
  out.PutU16(height);
  for (std::size_t r = 0; r < h; ++r)
    out.PutBytes(pixels.subspan((h - 1 - r) * stride, w));
  return true;
}

void AppendRgbImage(ByteWriter& out, std::uint16_t width, std::uint16_t height,
                    std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> alpha,
                    std::vector<std::uint8_t>& scratch) {
  const std::size_t w = width;
  const std::size_t h = height;
  const auto stride = static_cast<std::size_t>(RowStride(24, width));
  out.PutU16(width);
  out.PutU16(height);
  if (scratch.size() < 4 * w) scratch.resize(4 * w);
  for (std::size_t r = 0; r < h; ++r) {
    JoinRgbaRow(pixels.data() + r * stride, alpha.empty() ? nullptr : alpha.data() + r * w,
                scratch.data(), w);
    out.PutBytes(std::span<const std::uint8_t>(scratch.data(), 4 * w));
  }
}

// Whether the file layout can hold the frame, and its arrays hold every byte the writer reads.
bool Writable(const SpriteFrame& frame) {
  const BitmapInfoHeader& info = frame.infoHeader;
  if (info.biBitCount != 8 && info.biBitCount != 24) return false;
  if (info.biCompression != 0) return false;
  if (info.biWidth < 0 || info.biWidth > kMaxSide) return false;
  if (info.biHeight < 0 || info.biHeight > kMaxSide) return false;
  const std::int64_t rows = RowStride(info.biBitCount, info.biWidth) * info.biHeight;
  const auto have = static_cast<std::int64_t>(frame.pixels.size());
  if (have < rows || have < PixelArraySize(info)) return false;
  const std::int64_t pixelCount = std::int64_t{info.biWidth} * info.biHeight;
  if (info.biBitCount == 24 && !frame.alpha.empty() &&
      static_cast<std::int64_t>(frame.alpha.size()) < pixelCount) {
    return false;
  }
  return true;
}

// The palette written with the images: the last 8-bit frame's, since only 8-bit images use it.
// After approximating to a palette file the 8-bit frames hold the remapped palette while 24-bit
// frames keep their old one, so taking a trailing 24-bit frame's palette would write colours
// that no longer match the 8-bit pixels. Only called when there is an 8-bit frame.
const Palette& SavedPalette(const FrameSequence& frames) {
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (it->infoHeader.biBitCount == 8) return it->palette;
  }
  return frames.back().palette;
}

// The whole file with 8-bit images coded (runLength) or plain; false when a coded image would
// not fit its length field.
bool EncodeFile(const FrameSequence& frames, bool runLength, std::vector<std::uint8_t>& file) {
  std::size_t indexed = 0;
  std::size_t rgb = 0;
  std::size_t bound = kHeaderSize + kPaletteBytes;
  for (const SpriteFrame& f : frames) {
    const auto pixelCount = static_cast<std::size_t>(f.infoHeader.biWidth) *
                            static_cast<std::size_t>(f.infoHeader.biHeight);
    if (f.infoHeader.biBitCount == 8) {
      ++indexed;
      bound += 6 + (runLength ? 2 : 1) * pixelCount;
    } else {
      ++rgb;
      bound += 4 + 4 * pixelCount;
    }
  }
  file.clear();
  file.reserve(bound);
  ByteWriter out(file);
  out.PutU8('S');
  out.PutU8('P');
  out.PutU8(runLength ? kRunLengthVersion : kPlainVersion);
  out.PutU8(kMinorVersion);
  out.PutU16(static_cast<std::uint16_t>(indexed));
  out.PutU16(static_cast<std::uint16_t>(rgb));

  // The coding room of this thread, kept between files unless it grew very large.
  std::vector<std::uint8_t>& kept = KeptBuffer<1>();
  std::vector<std::uint8_t> scratch;
  scratch.swap(kept);
  struct GiveBack {
    std::vector<std::uint8_t>& from;
    std::vector<std::uint8_t>& to;
    ~GiveBack() {
      if (from.capacity() <= kKeptScratch) to.swap(from);
    }
  } giveBack{scratch, kept};
  for (const SpriteFrame& f : frames) {
    if (f.infoHeader.biBitCount != 8) continue;
    if (!AppendIndexedImage(out, static_cast<std::uint16_t>(f.infoHeader.biWidth),
                            static_cast<std::uint16_t>(f.infoHeader.biHeight), f.pixels, runLength,
                            scratch)) {
      return false;
    }
  }
  for (const SpriteFrame& f : frames) {
    if (f.infoHeader.biBitCount != 24) continue;
    AppendRgbImage(out, static_cast<std::uint16_t>(f.infoHeader.biWidth),
                   static_cast<std::uint16_t>(f.infoHeader.biHeight), f.pixels, f.alpha, scratch);
  }
  // Without 8-bit images there is no palette to write, as other writers of the format do.
  if (indexed > 0) PutPalette(out, SavedPalette(frames));
  return true;
}

// Where the run-length data of an image of `pixels` pixels ends, as DecodeRuns consumes it
// (surplus zeros of the last run included); false when the data ends first.
bool ScanRuns(std::span<const std::uint8_t> data, std::uint64_t pixels, std::size_t& used) {
  const std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  std::size_t i = 0;
  std::uint64_t placed = 0;
  while (placed < pixels) {
    if (i >= n) return false;
    if (p[i] != 0) {
      const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(n - i, pixels - placed));
      const void* zero = std::memchr(p + i, 0, most);
      const std::size_t k =
          zero != nullptr
              ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (p + i))
              : most;
      placed += k;
      i += k;
      continue;
    }
    if (i + 1 >= n) return false;
    placed += p[i + 1] == 0 ? 256 : p[i + 1];
    i += 2;
  }
  used = i;
  return true;
}

}  // namespace

std::uint64_t SprMemoryNeed(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize || bytes[0] != 'S' || bytes[1] != 'P') return 0;
  ByteReader reader(bytes);
  reader.Skip(2);
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint16_t indexedCount = 0;
  std::uint16_t rgbaCount = 0;
  reader.ReadU8(major);
  reader.ReadU8(minor);
  reader.ReadU16(indexedCount);
  reader.ReadU16(rgbaCount);
  const bool runLength = major != 0;
  const std::uint32_t total = std::uint32_t{indexedCount} + rgbaCount;
  std::uint64_t need = 0;
  // Each image as ReadSprImage takes it: one whose pixels cannot come from the bytes left fails
  // before anything is allocated for it, so it costs only its frame; the decoder stops there.
  for (std::uint32_t index = 0; index < total; ++index) {
    need += kFrameOverhead;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    if (!reader.ReadU16(width) || !reader.ReadU16(height)) break;
    const std::uint64_t pixelCount = std::uint64_t{width} * height;
    const std::uint64_t left = reader.remaining();
    if (index >= indexedCount) {
      if (4 * pixelCount > left) break;
      need += static_cast<std::uint64_t>(RowStride(24, width)) * height + pixelCount;
      reader.Skip(static_cast<std::size_t>(4 * pixelCount));
      continue;
    }
    const std::uint64_t rows = static_cast<std::uint64_t>(RowStride(8, width)) * height;
    if (!runLength) {
      if (pixelCount > left) break;
      need += rows;
      reader.Skip(static_cast<std::size_t>(pixelCount));
      continue;
    }
    if (left < 2 || pixelCount > kMaxRunExpansion * (left - 2)) break;
    need += rows;
    reader.Skip(2);
    std::size_t used = 0;
    if (!ScanRuns(reader.rest(), pixelCount, used)) break;  // allocated, then found truncated
    reader.Skip(used);
  }
  return need;
}

namespace {

// The decoding buffer of this thread, kept between images so that most need no allocation; one
// for a very large image is released after it.

std::vector<std::uint8_t>& FlatBuffer() {
  return KeptBuffer<0>();
}

void TrimFlatBuffer() {
  std::vector<std::uint8_t>& buffer = FlatBuffer();
  if (buffer.capacity() > kKeptScratch) std::vector<std::uint8_t>().swap(buffer);
}

// Copies `len` bytes with a few whole-word stores that overlap instead of a call: rows are
// mostly a few dozen bytes wide.
inline void CopyRow(std::uint8_t* dst, const std::uint8_t* src, std::size_t len) {
#if defined(__SSE2__)
  if (len >= 16) {
    for (std::size_t s = 0; s + 16 < len; s += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + s),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + s)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + len - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + len - 16)));
    return;
  }
#endif
  if (len >= 8) {
    std::uint64_t v;
    for (std::size_t s = 0; s + 8 < len; s += 8) {
      std::memcpy(&v, src + s, 8);
      std::memcpy(dst + s, &v, 8);
    }
    std::memcpy(&v, src + len - 8, 8);
    std::memcpy(dst + len - 8, &v, 8);
  } else if (len >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + len - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + len - 4, &b, 4);
  } else {
    for (std::size_t k = 0; k < len; ++k)
      dst[k] = src[k];
  }
}

// Rows of pixels decoded at a time, about this many bytes, so that they are still in the
// cache when placed.
constexpr std::size_t kStripBytes = 16 * 1024;

// The 8-bit pixels of a record into the bottom-up array `pixels` with `stride` bytes a row
// (padding left as it is), stored plain or run-length coded. Coded data is decoded a strip of
// rows at a time into this thread's buffer, a zero run carried from one strip to the next.
Status ReadIndexedRows(ByteReader& reader, std::size_t w, std::size_t h, std::size_t stride,
                       bool runLength, std::uint8_t* pixels) {
  if (!runLength) {
    std::span<const std::uint8_t> data;
    if (!reader.Take(w * h, data)) return Fail(FormatError::kTruncatedImage);
    for (std::size_t r = 0; r < h; ++r)
      CopyRow(pixels + (h - 1 - r) * stride, data.data() + r * w, w);
    return Status::Ok();
  }
  std::uint16_t codedLength = 0;  // not trusted: the coded data ends where its pixels end
  if (!reader.ReadU16(codedLength)) return Fail(FormatError::kTruncatedImage);
  const std::span<const std::uint8_t> data = reader.rest();
  if (w * h > kMaxRunExpansion * data.size()) return Fail(FormatError::kImageTooLarge);
  if (w == 0 || h == 0) return Status::Ok();
  const std::size_t rows = std::max<std::size_t>(1, kStripBytes / w);
  std::vector<std::uint8_t>& buffer = FlatBuffer();
  const std::size_t room = std::min(rows, h) * w + kFlatSlack;
  if (buffer.size() < room) buffer.resize(room);
  std::uint8_t* flat = buffer.data();
  std::size_t i = 0;
  std::size_t zeros = 0;  // of a run begun in the strip before
  for (std::size_t r0 = 0; r0 < h; r0 += rows) {
    const std::size_t n = std::min(rows, h - r0);
    const std::size_t count = n * w;
    const std::size_t carried = std::min(zeros, count);
    std::memset(flat, 0, carried);
    zeros -= carried;
    if (carried < count) {
      std::size_t used = 0;
      if (!DecodeFlat(data.subspan(i), count - carried, flat + carried, used, zeros)) {
        return Fail(FormatError::kTruncatedImage);
      }
      i += used;
    }
    std::uint8_t* top = pixels + (h - 1 - r0) * stride;
    for (std::size_t k = 0; k < n; ++k)
      CopyRow(top - k * stride, flat + k * w, w);
  }
  reader.Skip(i);  // surplus zeros of the last run are dropped
  return Status::Ok();
}

}  // namespace

Status ReadIndexedPixels(ByteReader& reader, std::uint16_t width, std::uint16_t height,
                         std::span<std::uint8_t> pixels, bool runLength) {
  const std::size_t w = width;
  const std::size_t h = height;
  const auto stride = static_cast<std::size_t>(RowStride(8, width));
  if (pixels.size() < stride * h) return Fail(FormatError::kUnsupportedFrame);
  Status s = ReadIndexedRows(reader, w, h, stride, runLength, pixels.data());
  if (s) {
    for (std::size_t r = 0; r < h && stride != w; ++r)
      std::memset(pixels.data() + r * stride + w, 0, stride - w);
  }
  TrimFlatBuffer();
  return s;
}

Status ReadRgbPixels(ByteReader& reader, std::uint16_t width, std::uint16_t height,
                     std::span<std::uint8_t> pixels, std::span<std::uint8_t> alpha) {
  const std::size_t w = width;
  const std::size_t h = height;
  const auto stride = static_cast<std::size_t>(RowStride(24, width));
  if (pixels.size() < stride * h || alpha.size() < w * h) {
    return Fail(FormatError::kUnsupportedFrame);
  }
  std::span<const std::uint8_t> data;
  if (!reader.Take(4 * w * h, data)) return Fail(FormatError::kTruncatedImage);
  for (std::size_t r = 0; r < h; ++r) {
    SplitRgbaRow(data.data() + r * 4 * w, pixels.data() + r * stride, alpha.data() + r * w, w);
  }
  return Status::Ok();
}

Status ReadSprImage(ByteReader& reader, std::uint16_t bitCount, const Palette& palette,
                    bool runLength, SpriteFrame& frame) {
  if (bitCount != 8 && bitCount != 24) return Fail(FormatError::kUnsupportedFrame);
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  if (!reader.ReadU16(width) || !reader.ReadU16(height)) {
    return Fail(FormatError::kTruncatedImage);
  }
  // Refuse before allocating an image whose pixels cannot come from the bytes that are left.
  const std::uint64_t pixelCount = std::uint64_t{width} * height;
  const std::uint64_t left = reader.remaining();
  if (bitCount == 24) {
    if (4 * pixelCount > left) return Fail(FormatError::kTruncatedImage);
  } else if (runLength) {
    if (left < 2) return Fail(FormatError::kTruncatedImage);
    if (pixelCount > kMaxRunExpansion * (left - 2)) return Fail(FormatError::kImageTooLarge);
  } else if (pixelCount > left) {
    return Fail(FormatError::kTruncatedImage);
  }

  ResetFrame(frame, width, height, bitCount, palette);
  if (bitCount == 8) {
    // Into the zero-filled array, so that the padding is set already.
    Status s = ReadIndexedRows(reader, width, height, static_cast<std::size_t>(RowStride(8, width)),
                               runLength, frame.pixels.data());
    TrimFlatBuffer();
    return s;
  }
  frame.alpha.resize(static_cast<std::size_t>(pixelCount));
  return ReadRgbPixels(reader, width, height, frame.pixels, frame.alpha);
}

bool WriteIndexedImage(ByteWriter& out, std::uint16_t width, std::uint16_t height,
                       std::span<const std::uint8_t> pixels, bool runLength) {
  if (pixels.size() < static_cast<std::size_t>(RowStride(8, width)) * height) return false;
  std::vector<std::uint8_t> scratch;
  return AppendIndexedImage(out, width, height, pixels, runLength, scratch);
}

std::vector<std::uint8_t> CodeIndexedPixels(std::uint16_t width, std::uint16_t height,
                                            std::span<const std::uint8_t> pixels) {
  const std::size_t w = width;
  const std::size_t h = height;
  if (pixels.size() < static_cast<std::size_t>(RowStride(8, width)) * h) return {};
  std::vector<std::uint8_t> coded(CodingRoom(w * h));
  coded.resize(
      EncodeRuns(pixels.data(), w, h, static_cast<std::size_t>(RowStride(8, width)), coded.data()));
  return coded;
}

bool WriteRgbImage(ByteWriter& out, std::uint16_t width, std::uint16_t height,
                   std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> alpha) {
  const std::size_t count = std::size_t{width} * height;
  if (pixels.size() < static_cast<std::size_t>(RowStride(24, width)) * height) return false;
  if (!alpha.empty() && alpha.size() < count) return false;
  std::vector<std::uint8_t> scratch;
  AppendRgbImage(out, width, height, pixels, alpha, scratch);
  return true;
}

Status DecodeSpr(std::span<const std::uint8_t> bytes, FrameSequence& out, SprInfo* info) {
  if (bytes.size() < 2 || bytes[0] != 'S' || bytes[1] != 'P') return Fail(FormatError::kNotSpr);
  if (bytes.size() < kHeaderSize) return Fail(FormatError::kTruncatedHeader);
  // Nothing is allocated for a file whose images would take more memory than it may.
  if (Status s = CheckMemoryNeed(SprMemoryNeed(bytes), bytes.size()); !s) return s;

  ByteReader reader(bytes);
  SprInfo found;
  reader.Skip(2);
  reader.ReadU8(found.versionBytes[0]);
  reader.ReadU8(found.versionBytes[1]);
  reader.ReadU16(found.indexedCount);
  reader.ReadU16(found.rgbaCount);

  // Only 8-bit images use a palette; a file without them has none, whatever its last bytes hold.
  const Palette palette = found.indexedCount > 0 ? PaletteFromFile(bytes) : Palette{};
  const bool runLength = found.versionBytes[0] != 0;
  const std::int32_t total = std::int32_t{found.indexedCount} + found.rgbaCount;
  FrameSequence frames;
  std::int32_t index = 0;
  try {
    if (info != nullptr) found.images.reserve(static_cast<std::size_t>(total));
    for (; index < total; ++index) {
      const bool indexed = index < found.indexedCount;
      SpriteFrame& frame = frames.emplace_back();
      Status s = ReadSprImage(reader, indexed ? 8 : 24, palette, runLength, frame);
      if (!s) {
        s.item = index;
        return s;
      }
      if (info != nullptr) {
        found.images.push_back({static_cast<std::uint16_t>(frame.infoHeader.biWidth),
                                static_cast<std::uint16_t>(frame.infoHeader.biHeight),
                                static_cast<std::uint8_t>(indexed ? 8 : 32)});
      }
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory(FormatError::kOutOfMemory, index);
  }
  found.hasPalette = found.indexedCount > 0 && reader.remaining() >= kPaletteBytes;
  out.swap(frames);
  if (info != nullptr) *info = std::move(found);
  return Status::Ok();
}

Status EncodeSpr(const FrameSequence& frames, std::vector<std::uint8_t>& out) {
  if (frames.empty()) return Fail(FormatError::kNoFrames);
  std::uint32_t indexed = 0;
  std::uint32_t rgb = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto item = static_cast<std::int32_t>(i);
    if (!Writable(frames[i])) return Status::Fail(FormatError::kUnsupportedFrame, item);
    // The header counts each kind of image in 16 bits.
    std::uint32_t& count = frames[i].infoHeader.biBitCount == 8 ? indexed : rgb;
    if (++count > kMaxImageCount) return Status::Fail(FormatError::kUnsupportedFrame, item);
  }
  try {
    std::vector<std::uint8_t> file;
    // Every other reader of the format trusts the 2-byte length of coded data; when one image's
    // coding would not fit it, the whole file is written with plain 8-bit images instead.
    if (!EncodeFile(frames, true, file)) EncodeFile(frames, false, file);
    TrimFlatBuffer();
    out.swap(file);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(FormatError::kOutOfMemory, -1);
  }
  return Status::Ok();
}

std::int32_t LoadSpr(FrameSequence& frames, const std::filesystem::path& path, Status* why) {
  std::vector<std::uint8_t> bytes;
  Status s = ReadWholeFile(path, bytes);
  if (s) s = DecodeSpr(bytes, frames);
  if (why != nullptr) *why = s;
  return s ? static_cast<std::int32_t>(frames.size()) : -1;
}

bool SaveSpr(const FrameSequence& frames, const std::filesystem::path& path, Status* why) {
  std::vector<std::uint8_t> bytes;
  Status s = EncodeSpr(frames, bytes);
  if (s) s = WriteFileAtomically(path, bytes);
  if (why != nullptr) *why = s;
  return s.ok();
}

}  // namespace tessel
