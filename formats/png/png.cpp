/*
 * Converts between PNG bytes in memory and SpriteFrame, leaving compression and chunk handling to
 * libspng. A decode checks the signature, reads the header, walks the chunks and weighs the sizes
 * against the limits before pixel memory is allocated. Indexed images become 8-bit frames with
 * their transparent pixels at index 0; other colour types become 24-bit frames with an optional
 * alpha plane. Encoding starts from a frame checked for its layout, or from plain RGBA rows. PNG
 * stores the top row first and frames the bottom row first, so frame rows are flipped both ways.
 * Palette fourth bytes, which PLTE cannot hold, travel in a private chunk.
 */
#include "formats/png/png.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "formats/limits.h"

namespace tessel {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Bounds decoded sides so that their casts to int32 keep the value and the 64-bit size products
// cannot overflow: 65535 × 65535 pixels of 8 bytes are about 34 GB.
constexpr std::uint32_t kMaxSide = 65535;
// Text, ICC profiles and other chunks libspng keeps while decoding: far more than any image
// editor writes, far less than the memory limit.
constexpr std::size_t kChunkCacheLimit = std::size_t{16} << 20;
// Deflate codes at most 258 bytes in a match of at least one bit and a bit: no stream expands
// more than about 1032 times. A few bytes of slack cover the zlib header and a tiny image.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// With no IDAT bytes at all the bound is still 1032 × 64 = 66048 bytes, so a small image passes
// the size test and the decoder gives the verdict.
constexpr std::uint64_t kInflateSlack = 64;

// The fourth byte of every palette entry, 256 bytes, right after PLTE. Ancillary, private and
// unsafe to copy: a program that changes the palette must drop it rather than keep stale bytes.
constexpr std::array<std::uint8_t, 4> kFourthBytesChunk = {'t', 's', 'F', 'B'};

// Lets every early return release the context; unique_ptr does not call it for a null pointer.
struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What a walk over the chunk headers finds, before libspng decodes anything.
struct ChunkSurvey {
  // Counts the bytes really present, not what a cut-off chunk claims, because CheckIhdrSize builds
  // its bound on this.
  std::uint64_t idatBytes = 0;
  const std::uint8_t* fourthBytes = nullptr;  // 256 bytes when present
};

// Walks the chunks from the signature to IEND or to the end of the bytes, never past them; the
// decoder reports whatever is wrong with the layout itself.
ChunkSurvey SurveyChunks(std::span<const std::uint8_t> bytes) {
  // Needs at least the eight signature bytes, or size() - at would wrap to a huge number. Both
  // callers run OpenPng first, which refuses shorter input.
  ChunkSurvey survey;
  std::size_t at = kSignature.size();
  // A chunk takes 12 bytes besides its data: length, type and checksum, four each.
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = BigEndian32(bytes.data() + at);
    const std::uint8_t* type = bytes.data() + at + 4;
    const std::size_t available = bytes.size() - at - 12;
    // If a chunk claims 1000 bytes and 300 are available, have is 300: a truncated IDAT still
    // counts for what is there, while the fourth-byte chunk must be complete.
    const std::size_t have = std::min<std::size_t>(length, available);
    if (std::memcmp(type, "IDAT", 4) == 0) survey.idatBytes += have;
    if (std::memcmp(type, kFourthBytesChunk.data(), 4) == 0 && length == 256 && have == 256) {
      // Points into the caller's bytes, so the survey must not outlive them. A later chunk of this
      // type replaces an earlier one.
      survey.fourthBytes = type + 4;
    }
    // Leaving on a length beyond the available bytes, before it is added, keeps `at` within the
    // buffer.
    if (std::memcmp(type, "IEND", 4) == 0 || length > available) break;
    at += 12 + std::size_t{length};
  }
  return survey;
}

// `truncated` is what running out of bytes means at the caller's stage: kTruncatedHeader before
// the pixels are decoded, kTruncatedPixels while they are.
Status FromSpng(int error, FormatError truncated) {
  switch (error) {
    case SPNG_OK:
      return Status::Ok();
    case SPNG_ESIGNATURE:
      return Status::Fail(FormatError::kNotPng);
    case SPNG_IO_EOF:
    case SPNG_EOF:
      return Status::Fail(truncated);
    case SPNG_EIDAT_TOO_SHORT:
      return Status::Fail(FormatError::kTruncatedPixels);
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
      return Status::Fail(FormatError::kBadDimensions);
    case SPNG_EBIT_DEPTH:
    case SPNG_ECOLOR_TYPE:
      return Status::Fail(FormatError::kUnsupportedDepth);
    case SPNG_EMEM:
      return Status::Fail(FormatError::kOutOfMemory);
    default:
      return Status::Fail(FormatError::kBadPngData);
  }
}

// Samples per pixel, for the row size in CheckIhdrSize. Greyscale and indexed images share the
// default, since an index is a single sample.
unsigned Channels(std::uint8_t colourType) {
  switch (colourType) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Unpacks 1-, 2-, 4- or 8-bit indices, top row first, into the frame's bottom-up rows.
void UnpackIndices(std::span<const std::uint8_t> image, std::size_t rowBytes, unsigned bits,
                   SpriteFrame& frame) {
  const auto width = static_cast<std::size_t>(frame.infoHeader.biWidth);
  const auto height = static_cast<std::size_t>(frame.infoHeader.biHeight);
  const auto stride = static_cast<std::size_t>(RowStride(8, frame.infoHeader.biWidth));
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (std::size_t top = 0; top < height; ++top) {
    const std::uint8_t* src = image.data() + top * rowBytes;
    std::uint8_t* dst = frame.pixels.data() + (height - 1 - top) * stride;
    if (bits == 8) {
      std::memcpy(dst, src, width);
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) {
      // The leftmost pixel sits in the highest bits. With 2 bits and x = 5 the byte is src[1], x %
      // 4 is 1 and the shift is 8 - 2 × 2 = 4; the mask then drops the pixel further left.
      const unsigned shift = 8 - bits * (static_cast<unsigned>(x % perByte) + 1);
      dst[x] = static_cast<std::uint8_t>(src[x / perByte] >> shift & mask);
    }
  }
}

// Moves the background to index 0: the lowest fully transparent entry trades places with entry
// 0, and pixels of any other fully transparent entry become 0 too, so that everything the file
// shows as transparent is the sprite's background.
void MoveTransparentToZero(const spng_trns& trns, SpriteFrame& frame) {
  // tRNS may be shorter than the palette; entries it does not list are opaque, so they need no
  // look.
  const std::uint32_t n = std::min<std::uint32_t>(trns.n_type3_entries, 256);
  std::array<std::uint8_t, 256> map{};
  for (std::size_t i = 0; i < 256; ++i)
    map[i] = static_cast<std::uint8_t>(i);
  // 256 stands for "none found yet". When entry 0 is already transparent it stays in place and the
  // others are only folded into it.
  std::uint32_t first = n != 0 && trns.type3_alpha[0] == 0 ? 0 : 256;
  bool changes = false;
  for (std::uint32_t i = 1; i < n; ++i) {
    if (trns.type3_alpha[i] != 0) continue;
    if (first == 256) first = i;
    map[i] = 0;
    changes = true;
  }
  // Here either nothing is fully transparent or only entry 0 is, and the pixels are right as they
  // stand.
  if (!changes) return;
  if (first != 0) {
    // With entries 2 and 4 transparent, first is 2, map[2] and map[4] are 0, and map[0] becomes 2.
    // Pixels of the old index 0 then use entry 2, where the swap puts their colour, so visible
    // pixels look the same. Fourth bytes move with their entries.
    map[0] = static_cast<std::uint8_t>(first);
    std::swap(frame.palette[0], frame.palette[first]);
  }
  const auto width = static_cast<std::size_t>(frame.infoHeader.biWidth);
  const auto stride = static_cast<std::size_t>(RowStride(8, frame.infoHeader.biWidth));
  for (std::size_t row = 0; row < static_cast<std::size_t>(frame.infoHeader.biHeight); ++row) {
    std::uint8_t* p = frame.pixels.data() + row * stride;
    // One lookup per pixel applies the whole exchange at once; replacing index by index would
    // merge the two that trade places.
    for (std::size_t x = 0; x < width; ++x)
      p[x] = map[p[x]];
  }
}

// Whether tRNS makes some entry fully transparent: the file says where its background is.
bool MarksBackground(const spng_trns& trns) {
  const std::uint32_t n = std::min<std::uint32_t>(trns.n_type3_entries, 256);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (trns.type3_alpha[i] == 0) return true;
  }
  return false;
}

Status DecodeIndexed(spng_ctx* ctx, const spng_ihdr& ihdr, const ChunkSurvey& survey,
                     SpriteFrame& frame, bool& marksBackground) {
  spng_plte plte{};
  // SPNG_ECHUNKAVAIL means there is no PLTE, which an indexed image cannot do without, so it
  // counts as bad data and not as truncation.
  if (const int e = spng_get_plte(ctx, &plte); e != SPNG_OK) {
    return e == SPNG_ECHUNKAVAIL ? Status::Fail(FormatError::kBadPngData)
                                 : FromSpng(e, FormatError::kTruncatedHeader);
  }
  // Zeroed, so entries beyond a short PLTE are black with a zero fourth byte.
  Palette palette{};
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(plte.n_entries, 256); ++i) {
    const spng_plte_entry& e = plte.entries[i];
    // Uses the file's own entry number, so it has to come before MoveTransparentToZero reorders
    // the palette.
    const std::uint8_t fourth = survey.fourthBytes != nullptr ? survey.fourthBytes[i] : 0;
    palette[i] = {e.blue, e.green, e.red, fourth};
  }
  spng_trns trns{};
  // tRNS is optional: a failure here means no transparency and does not end the decode.
  const bool hasTrns = spng_get_trns(ctx, &trns) == SPNG_OK;

  std::size_t size = 0;
  if (const int e = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size); e != SPNG_OK) {
    return FromSpng(e, FormatError::kTruncatedHeader);
  }
  std::vector<std::uint8_t> image(size);
  // SPNG_FMT_PNG keeps the indices packed at the file's bit depth instead of turning them into
  // colours.
  if (const int e = spng_decode_image(ctx, image.data(), size, SPNG_FMT_PNG, 0); e != SPNG_OK) {
    return FromSpng(e, FormatError::kTruncatedPixels);
  }
  ResetFrame(frame, static_cast<std::int32_t>(ihdr.width), static_cast<std::int32_t>(ihdr.height),
             8, palette);
  // size / height is the packed row length, unused end bits included: 10 pixels of 1 bit take 2
  // bytes. Height is at least 1 after CheckIhdr. The pixels must be in place before they are
  // remapped below.
  UnpackIndices(image, size / ihdr.height, ihdr.bit_depth, frame);
  if (hasTrns) MoveTransparentToZero(trns, frame);
  // Also false when tRNS exists but leaves all its entries at least partly visible.
  marksBackground = hasTrns && MarksBackground(trns);
  return Status::Ok();
}

// 16-bit samples to 8 bits, to the nearest value (v / 257 rounded).
std::uint8_t Round16(std::uint16_t v) {
  // Adding half the divisor rounds: 128 gives 256 / 257 = 0, 129 gives 1, and 65535 gives 65663 /
  // 257 = 255, which still fits a byte.
  return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257);
}

Status DecodeTrueColour(spng_ctx* ctx, const spng_ihdr& ihdr, SpriteFrame& frame) {
  const bool deep = ihdr.bit_depth == 16;
  // Greyscale comes this way too; asking for RGBA leaves one channel order to handle, at 8 or 4
  // bytes a pixel.
  const int fmt = deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  std::size_t size = 0;
  if (const int e = spng_decoded_image_size(ctx, fmt, &size); e != SPNG_OK) {
    return FromSpng(e, FormatError::kTruncatedHeader);
  }
  std::vector<std::uint8_t> image(size);
  // SPNG_DECODE_TRNS gives alpha 0 to pixels of the colour that tRNS names; without it they would
  // come out opaque.
  if (const int e = spng_decode_image(ctx, image.data(), size, fmt, SPNG_DECODE_TRNS);
      e != SPNG_OK) {
    return FromSpng(e, FormatError::kTruncatedPixels);
  }
  const std::size_t width = ihdr.width;
  const std::size_t height = ihdr.height;
  ResetFrame(frame, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24,
             Palette{});
  // The alpha plane has no row padding: its rows are width bytes apart, while the colour rows are
  // stride bytes apart.
  frame.alpha.resize(width * height);
  const auto stride = static_cast<std::size_t>(RowStride(24, static_cast<std::int64_t>(width)));
  bool opaque = true;
  for (std::size_t top = 0; top < height; ++top) {
    const std::size_t y = height - 1 - top;
    std::uint8_t* dst = frame.pixels.data() + y * stride;
    std::uint8_t* alpha = frame.alpha.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t rgba[4];
      if (deep) {
        std::uint16_t wide[4];
        std::memcpy(wide, image.data() + (top * width + x) * 8, 8);
        for (int c = 0; c < 4; ++c)
          rgba[c] = Round16(wide[c]);
      } else {
        std::memcpy(rgba, image.data() + (top * width + x) * 4, 4);
      }
      dst[3 * x] = rgba[2];
      dst[3 * x + 1] = rgba[1];
      dst[3 * x + 2] = rgba[0];
      alpha[x] = rgba[3];
      opaque = opaque && rgba[3] == 255;
    }
  }
  // An empty plane stands for fully opaque, and EncodeRgbFrame then writes RGB without alpha.
  if (opaque) frame.alpha = {};
  return Status::Ok();
}

// What decoding needs at once: libspng's output image, the frame's rows and its alpha plane.
std::uint64_t DecodeNeed(const spng_ihdr& ihdr) {
  // For 100 × 100 pixels of 8-bit RGB this adds 40000 bytes of RGBA, 30000 of rows and 10000 of
  // alpha, plus kFrameOverhead.
  const std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
  const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  // Indices below 8 bits are packed tighter than this, so the indexed figure is an upper bound.
  const std::uint64_t decoded = indexed ? pixels : pixels * (ihdr.bit_depth == 16 ? 8 : 4);
  const std::uint64_t frame =
      static_cast<std::uint64_t>(RowStride(indexed ? 8 : 24, ihdr.width)) * ihdr.height +
      (indexed ? 0 : pixels);
  return decoded + frame + kFrameOverhead;
}

// The header's size against the limits and against what the compressed data can hold.
Status CheckIhdrSize(const spng_ihdr& ihdr, const ChunkSurvey& survey) {
  if (ihdr.width < 1 || ihdr.height < 1 || ihdr.width > kMaxSide || ihdr.height > kMaxSide) {
    return Status::Fail(FormatError::kBadDimensions);
  }
  // The inflated image holds at least every pixel's bits; the compressed data cannot code more
  // than kMaxInflateRatio times its size.
  const std::uint64_t bitsPerPixel = std::uint64_t{Channels(ihdr.color_type)} * ihdr.bit_depth;
  // Each row is rounded up to whole bytes. 1000 × 1000 RGBA at 8 bits makes 4000000 bytes, so at
  // least 3812 IDAT bytes are needed: 1032 × (3812 + 64) = 4000032.
  const std::uint64_t rawBytes = (std::uint64_t{ihdr.width} * bitsPerPixel + 7) / 8 * ihdr.height;
  if (rawBytes > kMaxInflateRatio * (survey.idatBytes + kInflateSlack)) {
    return Status::Fail(FormatError::kImageTooLarge);
  }
  return Status::Ok();
}

Status CheckIhdr(const spng_ihdr& ihdr, const ChunkSurvey& survey, std::uint64_t fileSize) {
  // The sides are checked first, so DecodeNeed multiplies bounded numbers.
  if (Status s = CheckIhdrSize(ihdr, survey); !s) return s;
  return CheckMemoryNeed(DecodeNeed(ihdr), fileSize);
}

// The encoder's settings, spelt out so that the same frame gives the same bytes whatever
// libspng's defaults become.
Ctx NewEncoder() {
  // Null when memory runs out; callers test for that before using the context.
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return ctx;
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 6);
  return ctx;
}

Status Finish(spng_ctx* ctx, std::span<const std::uint8_t> image, std::vector<std::uint8_t>& out) {
  // libspng takes a non-const pointer but only reads the rows.
  void* rows = const_cast<std::uint8_t*>(image.data());
  // The rows must already have the layout set in the header, without padding, and image.size()
  // must match it exactly. SPNG_ENCODE_FINALIZE also writes the end of the file, so the buffer is
  // complete.
  if (const int e = spng_encode_image(ctx, rows, image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
      e != SPNG_OK) {
    return e == SPNG_EMEM ? Status::Fail(FormatError::kOutOfMemory)
                          : Status::Fail(FormatError::kUnsupportedFrame);
  }
  std::size_t length = 0;
  int error = 0;
  // The buffer now belongs to this function and has to be released with std::free on each way out.
  void* png = spng_get_png_buffer(ctx, &length, &error);
  if (png == nullptr || error != SPNG_OK) {
    std::free(png);
    return Status::Fail(FormatError::kOutOfMemory);
  }
  // Caught here and not left to the callers' handlers, because the raw buffer would leak as the
  // exception passed through.
  try {
    const auto* begin = static_cast<const std::uint8_t*>(png);
    out.assign(begin, begin + length);
  } catch (const std::bad_alloc&) {
    std::free(png);
    return Status::Fail(FormatError::kOutOfMemory);
  }
  std::free(png);
  return Status::Ok();
}

Status EncodeIndexed(const SpriteFrame& frame, std::vector<std::uint8_t>& out) {
  const auto width = static_cast<std::size_t>(frame.infoHeader.biWidth);
  const auto height = static_cast<std::size_t>(frame.infoHeader.biHeight);
  const auto stride = static_cast<std::size_t>(RowStride(8, frame.infoHeader.biWidth));
  std::vector<std::uint8_t> rows(width * height);
  for (std::size_t top = 0; top < height; ++top) {
    std::memcpy(rows.data() + top * width, frame.pixels.data() + (height - 1 - top) * stride,
                width);
  }
  Ctx ctx = NewEncoder();
  if (!ctx) return Status::Fail(FormatError::kOutOfMemory);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_set_ihdr(ctx.get(), &ihdr);
  spng_plte plte{};
  plte.n_entries = 256;
  std::array<std::uint8_t, 256> fourth{};
  // All 256 entries are written, used or not, so the indices need no renumbering.
  for (std::size_t i = 0; i < 256; ++i) {
    const PaletteEntry& p = frame.palette[i];
    plte.entries[i] = {p.red, p.green, p.blue, 0};
    fourth[i] = p.fourth;
  }
  spng_set_plte(ctx.get(), &plte);
  // Marks index 0 as transparent, so DecodePng reports marksBackground for this file and
  // MoveTransparentToZero finds nothing to move.
  spng_trns trns{};
  trns.n_type3_entries = 1;  // entries past the end of tRNS are opaque
  trns.type3_alpha[0] = 0;
  spng_set_trns(ctx.get(), &trns);
  // Declared outside the if, like `fourth`, so that both are still alive when Finish encodes.
  spng_unknown_chunk chunk{};
  // When all are zero the chunk is left out; DecodeIndexed fills in zeros without it, so the
  // palette reads back the same.
  if (std::any_of(fourth.begin(), fourth.end(), [](std::uint8_t b) { return b != 0; })) {
    std::memcpy(chunk.type, kFourthBytesChunk.data(), 4);
    chunk.length = fourth.size();
    chunk.data = fourth.data();
    chunk.location = SPNG_AFTER_PLTE;
    spng_set_unknown_chunks(ctx.get(), &chunk, 1);
  }
  return Finish(ctx.get(), rows, out);
}

// `rows` holds the top row first, unpadded, with 4 bytes a pixel in RGBA order when withAlpha is
// set and 3 in RGB order otherwise.
Status EncodeTrueColour(std::uint32_t width, std::uint32_t height, bool withAlpha,
                        std::span<const std::uint8_t> rows, std::vector<std::uint8_t>& out) {
  Ctx ctx = NewEncoder();
  if (!ctx) return Status::Fail(FormatError::kOutOfMemory);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = withAlpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx.get(), &ihdr);
  return Finish(ctx.get(), rows, out);
}

Status EncodeRgbFrame(const SpriteFrame& frame, std::vector<std::uint8_t>& out) {
  const auto width = static_cast<std::size_t>(frame.infoHeader.biWidth);
  const auto height = static_cast<std::size_t>(frame.infoHeader.biHeight);
  const auto stride = static_cast<std::size_t>(RowStride(24, frame.infoHeader.biWidth));
  const bool withAlpha = !frame.alpha.empty();
  const std::size_t channels = withAlpha ? 4 : 3;
  std::vector<std::uint8_t> rows(width * height * channels);
  std::uint8_t* dst = rows.data();
  for (std::size_t top = 0; top < height; ++top) {
    const std::size_t y = height - 1 - top;
    const std::uint8_t* src = frame.pixels.data() + y * stride;
    for (std::size_t x = 0; x < width; ++x, src += 3, dst += channels) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (withAlpha) dst[3] = frame.alpha[y * width + x];
    }
  }
  return EncodeTrueColour(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                          withAlpha, rows, out);
}

// Guards the copies in EncodeIndexed and EncodeRgbFrame, which trust the header's sizes and do not
// check the arrays themselves.
bool Encodable(const SpriteFrame& frame) {
  const BitmapInfoHeader& info = frame.infoHeader;
  if (info.biBitCount != 8 && info.biBitCount != 24) return false;
  if (info.biCompression != 0) return false;
  // A negative biHeight, BMP's mark for top-down rows, is refused too: cast to size_t it would
  // become a huge row count.
  if (info.biWidth < 1 || info.biHeight < 1) return false;
  const std::int64_t rows = RowStride(info.biBitCount, info.biWidth) * info.biHeight;
  if (static_cast<std::int64_t>(frame.pixels.size()) < rows) return false;
  const std::int64_t pixelCount = std::int64_t{info.biWidth} * info.biHeight;
  // EncodeIndexed does not read alpha, so its size matters only at 24 bits.
  return frame.alpha.empty() || info.biBitCount != 24 ||
         static_cast<std::int64_t>(frame.alpha.size()) >= pixelCount;
}

}  // namespace

bool HasPngSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

namespace {

// A decoder over `bytes` with the limits set, and the file's header read into `ihdr`.
Status OpenPng(std::span<const std::uint8_t> bytes, Ctx& ctx, spng_ihdr& ihdr) {
  if (!HasPngSignature(bytes)) return Status::Fail(FormatError::kNotPng);
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  // Mutated inputs almost never keep their checksums: without this the fuzzer stops at them.
  ctx.reset(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (ctx) spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
#else
  ctx.reset(spng_ctx_new(0));
#endif
  if (!ctx) return Status::Fail(FormatError::kOutOfMemory);
  // Set before the header is read, so that spng_get_ihdr itself refuses larger sides; FromSpng
  // turns that into kBadDimensions.
  spng_set_image_limits(ctx.get(), kMaxSide, kMaxSide);
  // No chunk can be longer than the file; the cache bounds what ancillary chunks may hold.
  spng_set_chunk_limits(ctx.get(), std::max<std::size_t>(bytes.size(), 1), kChunkCacheLimit);
  if (const int e = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()); e != SPNG_OK) {
    return FromSpng(e, FormatError::kTruncatedHeader);
  }
  if (const int e = spng_get_ihdr(ctx.get(), &ihdr); e != SPNG_OK) {
    return FromSpng(e, FormatError::kTruncatedHeader);
  }
  return Status::Ok();
}

}  // namespace

// Works out the memory a decode would take without decoding pixels or applying the memory limit.
// `need` is written only on success.
Status MeasurePng(std::span<const std::uint8_t> bytes, std::uint64_t& need) {
  Ctx ctx;
  spng_ihdr ihdr{};
  if (Status s = OpenPng(bytes, ctx, ihdr); !s) return s;
  if (Status s = CheckIhdrSize(ihdr, SurveyChunks(bytes)); !s) return s;
  need = DecodeNeed(ihdr);
  return Status::Ok();
}

Status DecodePng(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable) {
  bool marksBackground = false;
  return DecodePng(bytes, out, hasColourTable, marksBackground);
}

Status DecodePng(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable,
                 bool& marksBackground) {
  Ctx ctx;
  spng_ihdr ihdr{};
  if (Status s = OpenPng(bytes, ctx, ihdr); !s) return s;
  const ChunkSurvey survey = SurveyChunks(bytes);
  if (Status s = CheckIhdr(ihdr, survey, bytes.size()); !s) return s;
  const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  // Built in a local and moved out at the end, so a failure leaves all the caller's outputs as
  // they were.
  SpriteFrame frame;
  bool marked = false;
  try {
    const Status s = indexed ? DecodeIndexed(ctx.get(), ihdr, survey, frame, marked)
                             : DecodeTrueColour(ctx.get(), ihdr, frame);
    if (!s) return s;
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
  out = std::move(frame);
  hasColourTable = indexed;
  marksBackground = marked;
  return Status::Ok();
}

Status EncodeFramePng(const SpriteFrame& frame, std::vector<std::uint8_t>& out) {
  if (!Encodable(frame)) return Status::Fail(FormatError::kUnsupportedFrame);
  try {
    return frame.infoHeader.biBitCount == 8 ? EncodeIndexed(frame, out)
                                            : EncodeRgbFrame(frame, out);
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
}

Status EncodeRgbaPng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                     std::vector<std::uint8_t>& out) {
  // The rows go to the encoder unconverted, so the size must match exactly: 2 × 3 pixels need 24
  // bytes.
  if (width == 0 || height == 0 || std::uint64_t{width} * height * 4 != rgba.size()) {
    return Status::Fail(FormatError::kBadDimensions);
  }
  try {
    return EncodeTrueColour(width, height, true, rgba, out);
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
}

}  // namespace tessel
