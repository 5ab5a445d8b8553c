/*
 * Ties each image format to the functions that recognise, decode, measure and encode it, in one
 * constant table that the lookups below walk from the front. Reading goes from the bytes to the
 * entry whose signature matches and on to its decode function; writing goes from the path's suffix
 * to an entry's encode function and then to an atomic file write. The pointers and references
 * handed out point into the table, so callers neither own nor free them.
 */
#include "formats/image_formats.h"

#include <array>
#include <new>

#include "formats/bmp.h"
#include "formats/file_io.h"
#include "formats/names.h"
#include "formats/png/png.h"

namespace tessel {
namespace {

// The size test comes first, so an empty or one-byte file is a plain mismatch and is not indexed
// past its end.
bool MatchesBmp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

Status EncodeBmp(const SpriteFrame& frame, std::vector<std::uint8_t>& out) {
  try {
    // The assignment happens only once the encoder has returned, so when it throws, `out` keeps
    // its old contents.
    out = EncodeFrameBmp(frame);
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
  return Status::Ok();
}

// A BMP has no transparent entry: its background is wherever its colour is.
Status DecodeBmpFile(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable,
                     bool& marksBackground) {
  if (Status s = DecodeBmp(bytes, out, hasColourTable); !s) return s;
  // Set after the decode has succeeded, so a refused file leaves the caller's flag as it was.
  marksBackground = false;
  return Status::Ok();
}

Status DecodePngFile(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable,
                     bool& marksBackground) {
  return DecodePng(bytes, out, hasColourTable, marksBackground);
}

constexpr std::array<std::u16string_view, 1> kBmpSuffixes = {u".bmp"};
constexpr std::array<std::u16string_view, 1> kPngSuffixes = {u".png"};

// Order matters: the first match wins in each lookup, and GetImageFormat falls back to the front
// entry. The two flags are `indexed` and `alpha`, in that order. Suffixes are held as spans, so
// the arrays they view must live as long as the table.
const std::array<ImageFormat, 2> kFormats = {{
    {ImageFormatId::kBmp, "BMP", kBmpSuffixes, true, true, MatchesBmp, DecodeBmpFile, MeasureBmp,
     EncodeBmp},
    {ImageFormatId::kPng, "PNG", kPngSuffixes, true, true, HasPngSignature, DecodePngFile,
     MeasurePng, EncodeFramePng},
}};

// Changes only A to Z ('P', 80, becomes 'p', 112), so the result does not depend on the locale.
char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::span<const ImageFormat> ImageFormats() {
  return kFormats;
}

const ImageFormat& GetImageFormat(ImageFormatId id) {
  for (const ImageFormat& f : kFormats) {
    if (f.id == id) return f;
  }
  // A reference cannot be null, so an id without an entry gets the first one.
  return kFormats.front();
}

const ImageFormat* ImageFormatForSuffix(const std::filesystem::path& path) {
  for (const ImageFormat& f : kFormats) {
    for (std::u16string_view suffix : f.suffixes) {
      if (HasSuffixIgnoringAsciiCase(path, suffix)) return &f;
    }
  }
  return nullptr;
}

const ImageFormat* ImageFormatForName(std::string_view name) {
  for (const ImageFormat& f : kFormats) {
    // Equal lengths keep the index below within both names, and stop a prefix such as "PN" from
    // matching "PNG".
    if (f.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = FoldAscii(f.name[i]) == FoldAscii(name[i]);
    if (same) return &f;
  }
  return nullptr;
}

const ImageFormat* ImageFormatForContent(std::span<const std::uint8_t> bytes) {
  for (const ImageFormat& f : kFormats) {
    if (f.matches(bytes)) return &f;
  }
  return nullptr;
}

const ImageFormat* RunFormat(const std::filesystem::path& path) {
  const ImageFormat* format = ImageFormatForSuffix(path);
  if (format == nullptr) return nullptr;
  for (std::u16string_view suffix : format->suffixes) {
    // For "walk_000.png" the suffix picks PNG and the ending tested is "_000.png"; "walk_001.png"
    // also picks PNG but fails this test.
    std::u16string run = u"_000";
    run += suffix;
    if (HasSuffixIgnoringAsciiCase(path.filename(), run)) return format;
  }
  return nullptr;
}

Status DecodeImage(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable,
                   const ImageFormat** format, bool* marksBackground) {
  const ImageFormat* f = ImageFormatForContent(bytes);
  if (f == nullptr) return Status::Fail(FormatError::kUnknownImageFormat);
  // Decoding into a local lets callers pass null for `marksBackground`, and delays the write to
  // theirs until success.
  bool marked = false;
  if (Status s = f->decode(bytes, out, hasColourTable, marked); !s) return s;
  if (format != nullptr) *format = f;
  if (marksBackground != nullptr) *marksBackground = marked;
  return Status::Ok();
}

Status MeasureImage(std::span<const std::uint8_t> bytes, std::uint64_t& need) {
  const ImageFormat* f = ImageFormatForContent(bytes);
  if (f == nullptr) return Status::Fail(FormatError::kUnknownImageFormat);
  return f->measure(bytes, need);
}

Status ReadImageFile(const std::filesystem::path& path, SpriteFrame& out, bool& hasColourTable,
                     const ImageFormat** format, bool* marksBackground) {
  std::vector<std::uint8_t> bytes;
  if (Status s = ReadWholeFile(path, bytes); !s) return s;
  // A file with neither a known signature nor a known suffix drops through to DecodeImage, which
  // fails it with kUnknownImageFormat.
  if (ImageFormatForContent(bytes) == nullptr) {
    if (const ImageFormat* named = ImageFormatForSuffix(path); named != nullptr) {
      bool marked = false;
      return named->decode(bytes, out, hasColourTable, marked);
    }
  }
  return DecodeImage(bytes, out, hasColourTable, format, marksBackground);
}

Status EncodeFrameForSuffix(const SpriteFrame& frame, const std::filesystem::path& path,
                            std::vector<std::uint8_t>& out) {
  const ImageFormat* f = ImageFormatForSuffix(path);
  if (f == nullptr) return Status::Fail(FormatError::kUnknownImageSuffix);
  return f->encode(frame, out);
}

Status WriteFrameFile(const SpriteFrame& frame, const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  // Encoding finishes in memory before the path is touched, so a frame that cannot be encoded
  // leaves an existing file alone.
  if (Status s = EncodeFrameForSuffix(frame, path, bytes); !s) return s;
  return WriteFileAtomically(path, bytes);
}

}  // namespace tessel
