// The image formats a frame can be read from and written to, as one table: what each is called,
// the suffixes its files have, what it can hold, and how it reads and writes. Frame files, runs
// (walk_000.png), dialog filters, drop rules and the converter's kinds all choose from it, so a
// new format is one more entry here and nothing else.
//
// Files are read by content (their signature), never by suffix; files are written in the format
// their name's suffix names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "formats/error.h"
#include "frames/sprite_frame.h"

namespace tessel {

enum class ImageFormatId : std::uint8_t { kBmp, kPng };

struct ImageFormat {
  ImageFormatId id;
  std::string_view name;  // "BMP": for filters, messages and the converter's --to (lower case)
  // Lower-case suffixes with their dot; the first is the one new files get.
  std::span<const std::u16string_view> suffixes;
  bool indexed;  // holds an 8-bit frame with its palette, and gives it back unchanged
  bool alpha;    // holds a 24-bit frame's alpha plane
  // Whether the bytes start like a file of this format.
  bool (*matches)(std::span<const std::uint8_t> bytes);
  // Parses one file held in memory, as DecodeBmp does: `hasColourTable` tells whether the file
  // brought a palette, `marksBackground` whether it said which entry is transparent (a PNG's
  // tRNS; that entry is then index 0); nothing is written on failure.
  Status (*decode)(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable,
                   bool& marksBackground);
  // What `decode` would allocate for the file at most, from its headers alone (for budgets that
  // are settled before a whole run is read); fails as `decode` does for headers it refuses.
  Status (*measure)(std::span<const std::uint8_t> bytes, std::uint64_t& need);
  // The bytes of a frame as a file of this format; `out` is only written on success.
  Status (*encode)(const SpriteFrame& frame, std::vector<std::uint8_t>& out);

  std::u16string_view suffix() const { return suffixes.front(); }
};

// Every format, BMP first: it is the default wherever nothing else is chosen.
std::span<const ImageFormat> ImageFormats();
const ImageFormat& GetImageFormat(ImageFormatId id);

// The format whose suffix ends the file name, ASCII case ignored ("Walk_000.PNG" is PNG); null
// when none does.
const ImageFormat* ImageFormatForSuffix(const std::filesystem::path& path);
// The format named so, ASCII case ignored ("png", "BMP"); null when none is.
const ImageFormat* ImageFormatForName(std::string_view name);
// The format whose signature the bytes start with; null when none matches.
const ImageFormat* ImageFormatForContent(std::span<const std::uint8_t> bytes);

// The format of the run whose first file `path` names: "_000" and a suffix from the table at the
// end of the name ("walk_000.png"); null when the name is not a run's first file. File k of the
// run is SequenceFileName(path, k, format->suffix()).
const ImageFormat* RunFormat(const std::filesystem::path& path);

// What decoding the file would allocate at most, as the format its content matches measures it;
// kUnknownImageFormat for bytes that match none.
Status MeasureImage(std::span<const std::uint8_t> bytes, std::uint64_t& need);

// Reads any image file in the table, by content. `format`, when given, receives the format that
// read it, and `marksBackground` whether the file said which entry is transparent (see
// ImageFormat::decode). Bytes that match no format fail with kUnknownImageFormat; `out`,
// `hasColourTable` and `marksBackground` are only written on success.
Status DecodeImage(std::span<const std::uint8_t> bytes, SpriteFrame& out, bool& hasColourTable,
                   const ImageFormat** format = nullptr, bool* marksBackground = nullptr);
// The same from a file. A file whose content matches no format but whose suffix names one gets
// that format's own refusal (kNotBmp for a .bmp file that is not one), so messages stay specific.
Status ReadImageFile(const std::filesystem::path& path, SpriteFrame& out, bool& hasColourTable,
                     const ImageFormat** format = nullptr, bool* marksBackground = nullptr);

// The bytes of `frame` in the format that `path`'s suffix names; kUnknownImageSuffix when it
// names none. `out` is only written on success.
Status EncodeFrameForSuffix(const SpriteFrame& frame, const std::filesystem::path& path,
                            std::vector<std::uint8_t>& out);
// Encodes as above and writes the file atomically.
Status WriteFrameFile(const SpriteFrame& frame, const std::filesystem::path& path);

}  // namespace tessel
