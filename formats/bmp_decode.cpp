// Reading BMP files as they come from image editors: every header size in use, indexed, RLE and
// true-colour pixels, either row order. Whatever the file holds ends as an uncompressed,
// bottom-up 8-bit or 24-bit frame (plus an alpha plane for 32-bit files that use their alpha).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "formats/bmp.h"
#include "formats/byte_reader.h"
#include "formats/limits.h"

namespace tessel {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr std::int64_t kMaxDimension = 65535;

// One colour channel described by a bit mask: its value scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down: the largest raw value

  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (max == 0) return 0;
    // Truncating, as other readers do: 5-bit 24 gives 197, not 198.
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(v * 255 / max);
  }
};

struct Headers {
  BitmapFileHeader file;
  BitmapInfoHeader info;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
  std::size_t tableStart = 0;  // first byte after the info header and any separate masks
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, always positive
  bool topDown = false;
};

bool IsKnownHeaderSize(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

Status ReadHeaders(ByteReader& in, Headers& h) {
  BitmapFileHeader& f = h.file;
  BitmapInfoHeader& i = h.info;
  if (!in.ReadU16(f.bfType) || f.bfType != kBitmapSignature)
    return Status::Fail(FormatError::kNotBmp);
  if (!in.ReadU32(f.bfSize) || !in.ReadU16(f.bfReserved1) || !in.ReadU16(f.bfReserved2) ||
      !in.ReadU32(f.bfOffBits) || !in.ReadU32(i.biSize)) {
    return Status::Fail(FormatError::kTruncatedHeader);
  }
  if (!IsKnownHeaderSize(i.biSize)) return Status::Fail(FormatError::kUnsupportedHeader);
  if (!in.ReadI32(i.biWidth) || !in.ReadI32(i.biHeight) || !in.ReadU16(i.biPlanes) ||
      !in.ReadU16(i.biBitCount) || !in.ReadU32(i.biCompression) || !in.ReadU32(i.biSizeImage) ||
      !in.ReadI32(i.biXPelsPerMeter) || !in.ReadI32(i.biYPelsPerMeter) ||
      !in.ReadU32(i.biClrUsed) || !in.ReadU32(i.biClrImportant)) {
    return Status::Fail(FormatError::kTruncatedHeader);
  }
  // Masks live inside the longer headers, or right after a 40-byte one when the compression says
  // so. Either way they only mean something for bit-field compression.
  const bool bitfields = i.biCompression == kBiBitfields || i.biCompression == kBiAlphaBitfields;
  std::size_t maskCount = 0;
  if (i.biSize >= 56) {
    maskCount = 4;
  } else if (i.biSize == 52) {
    maskCount = 3;
  } else if (bitfields) {
    maskCount = i.biCompression == kBiAlphaBitfields ? 4 : 3;
  }
  std::uint32_t masks[4] = {0, 0, 0, 0};
  for (std::size_t m = 0; m < maskCount; ++m) {
    if (!in.ReadU32(masks[m])) return Status::Fail(FormatError::kTruncatedHeader);
  }
  if (bitfields) {
    h.redMask = masks[0];
    h.greenMask = masks[1];
    h.blueMask = masks[2];
    h.alphaMask = masks[3];
  }
  h.tableStart = kFileHeaderSize + (i.biSize == 40 ? 40 + 4 * maskCount : i.biSize);
  if (!in.Seek(h.tableStart)) return Status::Fail(FormatError::kTruncatedHeader);
  return Status::Ok();
}

// Everything about the headers that can be judged before touching the pixels.
Status CheckHeaders(Headers& h) {
  const BitmapInfoHeader& i = h.info;
  if (i.biWidth < 1 || i.biWidth > kMaxDimension) return Status::Fail(FormatError::kBadDimensions);
  if (i.biHeight == 0 || i.biHeight < -kMaxDimension || i.biHeight > kMaxDimension) {
    return Status::Fail(FormatError::kBadDimensions);
  }
  h.width = i.biWidth;
  h.topDown = i.biHeight < 0;
  h.height = h.topDown ? -static_cast<std::int64_t>(i.biHeight) : i.biHeight;
  const std::uint16_t bits = i.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Status::Fail(FormatError::kUnsupportedDepth);
  }
  switch (i.biCompression) {
    case kBiRgb:
      break;
    case kBiRle8:
      if (bits != 8) return Status::Fail(FormatError::kUnsupportedCompression);
      break;
    case kBiRle4:
      if (bits != 4) return Status::Fail(FormatError::kUnsupportedCompression);
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bits != 16 && bits != 32) return Status::Fail(FormatError::kUnsupportedCompression);
      break;
    default:
      return Status::Fail(FormatError::kUnsupportedCompression);
  }
  if (h.file.bfOffBits < h.tableStart) return Status::Fail(FormatError::kTruncatedHeader);
  return Status::Ok();
}

// The colour table between the headers and the pixels. A gap of exactly 1024 bytes is a full
// table whatever biClrUsed says: that is the layout this program writes at every depth.
Status ReadColourTable(std::span<const std::uint8_t> bytes, const Headers& h, Palette& palette,
                       std::size_t& entries) {
  const BitmapInfoHeader& i = h.info;
  const std::size_t gap = h.file.bfOffBits - h.tableStart;
  std::size_t count = 0;
  if (gap == kPaletteBytes) {
    count = 256;
  } else if (i.biClrUsed != 0) {
    count = std::min<std::uint32_t>(i.biClrUsed, 256);
  } else if (i.biBitCount <= 8) {
    count = std::size_t{1} << i.biBitCount;
  }
  // A table that would run into the pixels is cut where the pixels begin.
  count = std::min(count, gap / 4);
  ByteReader in(bytes);
  if (!in.Seek(h.tableStart)) return Status::Fail(FormatError::kTruncatedHeader);
  palette = Palette{};
  for (std::size_t e = 0; e < count; ++e) {
    PaletteEntry& p = palette[e];
    if (!in.ReadU8(p.blue) || !in.ReadU8(p.green) || !in.ReadU8(p.red) || !in.ReadU8(p.fourth)) {
      return Status::Fail(FormatError::kTruncatedHeader);
    }
  }
  entries = count;
  return Status::Ok();
}

// Frame row that file row r lands in: frames are bottom-up.
std::size_t FrameRow(const Headers& h, std::int64_t r) {
  return static_cast<std::size_t>(h.topDown ? h.height - 1 - r : r);
}

std::int64_t FileStride(std::int64_t bits, std::int64_t width) {
  return (bits * width + 31) / 32 * 4;
}

// The uncompressed pixel rows, checked against biSizeImage and the end of the file.
Status UncompressedRows(std::span<const std::uint8_t> bytes, const Headers& h,
                        std::span<const std::uint8_t>& rows) {
  const std::int64_t need = FileStride(h.info.biBitCount, h.width) * h.height;
  if (h.info.biSizeImage != 0 && h.info.biSizeImage < need) {
    return Status::Fail(FormatError::kBadImageSize);
  }
  ByteReader in(bytes);
  if (!in.Seek(h.file.bfOffBits) || !in.Take(static_cast<std::size_t>(need), rows)) {
    return Status::Fail(FormatError::kTruncatedPixels);
  }
  return Status::Ok();
}

void UnpackIndexed(std::span<const std::uint8_t> rows, const Headers& h, SpriteFrame& out) {
  const auto fileStride = static_cast<std::size_t>(FileStride(h.info.biBitCount, h.width));
  const auto stride = static_cast<std::size_t>(RowStride(8, h.width));
  const unsigned bits = h.info.biBitCount;
  const unsigned perByte = 8 / bits;
  const unsigned valueMask = (1u << bits) - 1;
  for (std::int64_t r = 0; r < h.height; ++r) {
    const std::uint8_t* src = rows.data() + static_cast<std::size_t>(r) * fileStride;
    std::uint8_t* dst = out.pixels.data() + FrameRow(h, r) * stride;
    for (std::int64_t x = 0; x < h.width; ++x) {
      const unsigned byte = src[static_cast<std::size_t>(x) / perByte];
      const unsigned shift = 8 - bits * (static_cast<unsigned>(x) % perByte + 1);
      dst[x] = static_cast<std::uint8_t>(byte >> shift & valueMask);
    }
  }
}

// RLE8 and RLE4: runs and absolute blocks, with end-of-line, end-of-bitmap and delta escapes.
// Every run is checked against the rest of the input and against the image's edges.
Status DecodeRle(std::span<const std::uint8_t> data, const Headers& h, SpriteFrame& out) {
  const bool four = h.info.biCompression == kBiRle4;
  const auto stride = static_cast<std::size_t>(RowStride(8, h.width));
  // Some encoders also code the pad pixels that fill a row to its 32-bit boundary; those are
  // accepted and dropped. Anything further right is outside the image.
  const std::int64_t rowEnd = FileStride(h.info.biBitCount, h.width) * 8 / h.info.biBitCount;
  ByteReader in(data);
  std::int64_t x = 0;
  std::int64_t r = 0;
  auto put = [&](std::int64_t count, auto&& value) -> bool {
    if (r >= h.height || count > rowEnd - x) return false;
    std::uint8_t* dst = out.pixels.data() + FrameRow(h, r) * stride;
    const std::int64_t inside = std::min(count, std::max<std::int64_t>(h.width - x, 0));
    for (std::int64_t k = 0; k < inside; ++k)
      dst[x + k] = value(k);
    x += count;
    return true;
  };
  for (;;) {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    if (!in.ReadU8(first) || !in.ReadU8(second)) {
      // A stream may end without its end-of-bitmap mark once every row is done.
      return r >= h.height ? Status::Ok() : Status::Fail(FormatError::kTruncatedPixels);
    }
    if (first > 0) {
      const std::uint8_t hi = four ? second >> 4 : second;
      const std::uint8_t lo = four ? second & 0x0F : second;
      if (!put(first, [&](std::int64_t k) { return k % 2 == 0 ? hi : lo; })) {
        return Status::Fail(FormatError::kBadRle);
      }
      continue;
    }
    if (second == 0) {  // end of line
      x = 0;
      ++r;
    } else if (second == 1) {  // end of bitmap
      return Status::Ok();
    } else if (second == 2) {  // delta
      std::uint8_t dx = 0;
      std::uint8_t dy = 0;
      if (!in.ReadU8(dx) || !in.ReadU8(dy)) return Status::Fail(FormatError::kTruncatedPixels);
      x += dx;
      r += dy;
      if (x > rowEnd || r > h.height) return Status::Fail(FormatError::kBadRle);
    } else {  // absolute block of `second` pixels, padded to a 16-bit boundary
      const std::size_t count = second;
      const std::size_t size = four ? (count + 1) / 2 : count;
      std::span<const std::uint8_t> block;
      if (!in.Take(size, block) || !in.Skip(size % 2)) {
        return Status::Fail(FormatError::kTruncatedPixels);
      }
      const bool ok = put(static_cast<std::int64_t>(count), [&](std::int64_t k) {
        if (!four) return block[static_cast<std::size_t>(k)];
        const std::uint8_t b = block[static_cast<std::size_t>(k) / 2];
        return static_cast<std::uint8_t>(k % 2 == 0 ? b >> 4 : b & 0x0F);
      });
      if (!ok) return Status::Fail(FormatError::kBadRle);
    }
  }
}

// 16-, 24- and 32-bit pixels into 24-bit rows; 32-bit alpha into the alpha plane.
void UnpackTrueColour(std::span<const std::uint8_t> rows, const Headers& h, SpriteFrame& out) {
  const unsigned bits = h.info.biBitCount;
  const bool masked = h.info.biCompression != kBiRgb;
  Channel red, green, blue, alpha;
  if (masked) {
    red = Channel(h.redMask);
    green = Channel(h.greenMask);
    blue = Channel(h.blueMask);
    alpha = Channel(bits == 32 ? h.alphaMask : 0);
  } else if (bits == 16) {
    red = Channel(0x7C00);
    green = Channel(0x03E0);
    blue = Channel(0x001F);
  } else {
    red = Channel(0x00FF0000);
    green = Channel(0x0000FF00);
    blue = Channel(0x000000FF);
    alpha = Channel(bits == 32 ? 0xFF000000 : 0);
  }
  const bool hasAlpha = alpha.mask != 0;
  if (hasAlpha) out.alpha.assign(static_cast<std::size_t>(h.width * h.height), 0);
  const auto fileStride = static_cast<std::size_t>(FileStride(bits, h.width));
  const auto stride = static_cast<std::size_t>(RowStride(24, h.width));
  const std::size_t bytesPerPixel = bits / 8;
  const auto width = static_cast<std::size_t>(h.width);
  for (std::int64_t r = 0; r < h.height; ++r) {
    const std::uint8_t* src = rows.data() + static_cast<std::size_t>(r) * fileStride;
    const std::size_t y = FrameRow(h, r);
    std::uint8_t* dst = out.pixels.data() + y * stride;
    for (std::size_t x = 0; x < width; ++x, src += bytesPerPixel) {
      std::uint32_t p = 0;
      for (std::size_t b = 0; b < bytesPerPixel; ++b)
        p |= static_cast<std::uint32_t>(src[b]) << (8 * b);
      dst[3 * x] = blue(p);
      dst[3 * x + 1] = green(p);
      dst[3 * x + 2] = red(p);
      if (hasAlpha) out.alpha[y * width + x] = alpha(p);
    }
  }
  // An alpha byte that is 0 everywhere is an unused fourth byte; 255 everywhere is opaque.
  if (hasAlpha) {
    const std::uint8_t a0 = out.alpha.front();
    const bool uniform =
        std::all_of(out.alpha.begin(), out.alpha.end(), [a0](std::uint8_t a) { return a == a0; });
    if (uniform && (a0 == 0 || a0 == 255)) out.alpha = std::vector<std::uint8_t>();
  }
}

// Files in the frame layout itself keep their headers as they stand; n pixel bytes of the size
// rule are taken from bfOffBits.
bool KeepsHeaders(const Headers& h) {
  const BitmapInfoHeader& i = h.info;
  return i.biSize == 40 && i.biCompression == kBiRgb && !h.topDown &&
         (i.biBitCount == 8 || i.biBitCount == 24);
}

Status DecodeKept(std::span<const std::uint8_t> bytes, const Headers& h, std::size_t entries,
                  SpriteFrame& frame) {
  const std::int64_t padded = RowStride(h.info.biBitCount, h.width) * h.height;
  if (h.info.biSizeImage != 0 && h.info.biSizeImage < padded) {
    return Status::Fail(FormatError::kBadImageSize);
  }
  const std::int64_t n = h.info.biSizeImage != 0 ? h.info.biSizeImage : padded;
  ByteReader in(bytes);
  std::span<const std::uint8_t> pixels;
  if (!in.Seek(h.file.bfOffBits) || !in.Take(static_cast<std::size_t>(n), pixels)) {
    return Status::Fail(FormatError::kTruncatedPixels);
  }
  frame.fileHeader = h.file;
  frame.infoHeader = h.info;
  // The frame now holds 256 entries, so a count of fewer would hide the rest from other programs
  // once the palette is changed and the frame saved.
  if (h.info.biBitCount == 8 && entries < 256) frame.infoHeader.biClrUsed = 0;
  frame.pixels.assign(pixels.begin(), pixels.end());
  return Status::Ok();
}

Status DecodeConverted(std::span<const std::uint8_t> bytes, const Headers& h, SpriteFrame& frame) {
  const std::uint16_t bits = h.info.biBitCount;
  const bool indexed = bits <= 8;
  const bool rle = h.info.biCompression == kBiRle8 || h.info.biCompression == kBiRle4;
  std::span<const std::uint8_t> rows;
  if (rle) {
    ByteReader in(bytes);
    if (!in.Seek(h.file.bfOffBits) || in.remaining() == 0) {
      return Status::Fail(FormatError::kTruncatedPixels);
    }
    rows = in.rest();
    // Two bytes expand to at most 255 pixels by runs; only escapes can skip further, and a file
    // that is nearly all skips is not a sprite.
    if (static_cast<std::uint64_t>(h.width * h.height) > std::uint64_t{rows.size()} * 255) {
      return Status::Fail(FormatError::kImageTooLarge);
    }
  } else if (Status s = UncompressedRows(bytes, h, rows); !s) {
    return s;
  }
  const Palette keep = frame.palette;
  frame = MakeFrame(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                    indexed ? 8 : 24, keep);
  frame.infoHeader.biXPelsPerMeter = h.info.biXPelsPerMeter;
  frame.infoHeader.biYPelsPerMeter = h.info.biYPelsPerMeter;
  if (rle) return DecodeRle(rows, h, frame);
  if (indexed) {
    UnpackIndexed(rows, h, frame);
  } else {
    UnpackTrueColour(rows, h, frame);
  }
  return Status::Ok();
}

// What decoding allocates for the pixels, from the headers: the frame's rows (and alpha plane),
// counted only when the bytes that code them are there. A file that lacks them fails before
// anything is allocated, with its own error.
std::uint64_t PixelNeed(std::span<const std::uint8_t> bytes, const Headers& h) {
  const std::uint64_t available =
      bytes.size() > h.file.bfOffBits ? bytes.size() - h.file.bfOffBits : 0;
  const std::uint16_t bits = h.info.biBitCount;
  if (KeepsHeaders(h)) {
    const auto padded = static_cast<std::uint64_t>(RowStride(bits, h.width) * h.height);
    const std::uint64_t n = h.info.biSizeImage != 0 ? h.info.biSizeImage : padded;
    return n <= available ? n : 0;
  }
  const bool rle = h.info.biCompression == kBiRle8 || h.info.biCompression == kBiRle4;
  const auto pixels = static_cast<std::uint64_t>(h.width * h.height);
  if (rle ? available == 0 || pixels > available * 255
          : static_cast<std::uint64_t>(FileStride(bits, h.width) * h.height) > available) {
    return 0;
  }
  std::uint64_t need = static_cast<std::uint64_t>(RowStride(bits <= 8 ? 8 : 24, h.width)) *
                       static_cast<std::uint64_t>(h.height);
  const bool alpha = bits == 32 && (h.info.biCompression == kBiRgb || h.alphaMask != 0);
  if (alpha) need += pixels;
  return need;
}

}  // namespace

Status MeasureBmp(std::span<const std::uint8_t> bytes, std::uint64_t& need) {
  Headers h;
  ByteReader in(bytes);
  if (Status s = ReadHeaders(in, h); !s) return s;
  if (Status s = CheckHeaders(h); !s) return s;
  need = kFrameOverhead + PixelNeed(bytes, h);
  return Status::Ok();
}

Status DecodeBmp(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable) {
  Headers h;
  ByteReader in(bytes);
  if (Status s = ReadHeaders(in, h); !s) return s;
  if (Status s = CheckHeaders(h); !s) return s;
  if (Status s = CheckMemoryNeed(kFrameOverhead + PixelNeed(bytes, h), bytes.size()); !s) {
    return s;
  }
  SpriteFrame frame;
  std::size_t entries = 0;
  if (Status s = ReadColourTable(bytes, h, frame.palette, entries); !s) return s;
  try {
    const Status s =
        KeepsHeaders(h) ? DecodeKept(bytes, h, entries, frame) : DecodeConverted(bytes, h, frame);
    if (!s) return s;
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
  out = std::move(frame);
  hasColourTable = entries > 0;
  return Status::Ok();
}

}  // namespace tessel
