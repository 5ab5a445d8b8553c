/*
 * Turns a Status into one line of English text. Describe starts from the fixed text of the error
 * code and appends what the other fields add, in this order: the bit depths of a refused
 * true-colour file, the item number, and the system's own message. A refusal for memory is worded
 * apart, from its two byte counts, which ByteSize makes readable. TrueColourRefusalDetail gives a
 * longer wording of the depth refusal on its own, and shares its test with Describe so that both
 * recognise the same cases. Nothing here keeps state between calls.
 */
#include "formats/error.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace tessel {

#ifdef _WIN32
namespace detail {
// error_win.cpp: the system's message for a Windows error code, as UTF-8.
std::string WindowsMessage(std::uint32_t code);
}  // namespace detail
#endif

namespace {

// The views point at string literals, so they stay valid for the whole run of the program.
// Describe examines the wording of the image errors, so rewording those can change how the item
// number is attached.
std::string_view Text(FormatError e) {
  switch (e) {
    case FormatError::kNone:
      return "ok";
    case FormatError::kOpenFailed:
      return "cannot open the file";
    case FormatError::kFileTooLarge:
      return "file too large";
    case FormatError::kCreateFailed:
      return "cannot create the file";
    case FormatError::kWriteFailed:
      return "cannot write the file";
    case FormatError::kRenameFailed:
      return "cannot replace the file";
    case FormatError::kNotRegularFile:
      return "not a regular file";
    case FormatError::kOutOfMemory:
      return "out of memory";
    case FormatError::kNeedsTooMuchMemory:
      return "needs too much memory to decode";
    case FormatError::kNotSpr:
      return "not an SPR file";
    case FormatError::kTruncatedHeader:
      return "truncated header";
    case FormatError::kTruncatedImage:
      return "truncated image";
    case FormatError::kImageTooLarge:
      return "image larger than the file can hold";
    case FormatError::kUnsupportedFrame:
      return "frame the format cannot hold";
    case FormatError::kNotBmp:
      return "not a BMP file";
    case FormatError::kUnsupportedHeader:
      return "unknown BMP header size";
    case FormatError::kBadDimensions:
      return "bad image dimensions";
    case FormatError::kUnsupportedCompression:
      return "unsupported BMP compression";
    case FormatError::kUnsupportedDepth:
      return "unsupported bit depth";
    case FormatError::kTruncatedPixels:
      return "truncated pixel data";
    case FormatError::kBadImageSize:
      return "image size field too small";
    case FormatError::kBadRle:
      return "run-length data outside the image";
    case FormatError::kDepthMismatch:
      return "bit depth differs from the frame";
    case FormatError::kSequenceTooLong:
      return "more than 1000 frames for a numbered run";
    case FormatError::kNotPng:
      return "not a PNG file";
    case FormatError::kBadPngData:
      return "damaged PNG data";
    case FormatError::kUnknownImageFormat:
      return "not an image file of a known format";
    case FormatError::kUnknownImageSuffix:
      return "no image format for that file name";
    case FormatError::kPaletteTooShort:
      return "palette file too short";
    case FormatError::kBadPalette:
      return "damaged palette file";
    case FormatError::kTooManyColours:
      return "palette file with more than 256 colours";
    case FormatError::kNoIndexedPalette:
      return "no 8-bit frame or palette to convert the true-colour frames onto";
    case FormatError::kNoFrames:
      return "no frames";
    case FormatError::kIndexOutOfRange:
      return "no frame at that index";
    case FormatError::kNotAct:
      return "not an action file";
    case FormatError::kUnsupportedActVersion:
      return "unsupported action file version";
    case FormatError::kTruncatedAct:
      return "truncated action file";
    case FormatError::kTrailingBytes:
      return "unexpected bytes after the end";
    case FormatError::kCanvasTooLarge:
      return "drawing too large";
  }
  // Reached only by a value that has no case above. Without a default label, compilers that check
  // switches over enums can warn when a new enumerator lacks a text.
  return "unknown error";
}

// Errors whose item names an image of a sprite file rather than a frame.
bool AboutImage(FormatError e) {
  // An error in neither this group nor AboutAction has its item called a frame by Describe, so a
  // new error that counts something else needs a place in one of them.
  return e == FormatError::kTruncatedImage || e == FormatError::kImageTooLarge;
}

// Errors whose item names an action of an action file.
bool AboutAction(FormatError e) {
  return e == FormatError::kTruncatedAct || e == FormatError::kCanvasTooLarge;
}

}  // namespace

// Counts below 1024 are printed exactly; larger ones are divided by 1024 until they fit a unit.
std::string ByteSize(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The second condition stops at the last unit, so 2^50 bytes come out as "1024 TiB" and the
  // index stays inside kUnits.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // One decimal below 10, none from there on: 1536 gives "1.5 KiB", 10240 gives "10 KiB".
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

namespace {

// Only a 24- or 32-bit file against 8-bit frames counts; the opposite mismatch keeps the plain
// text.
bool IsTrueColourRefusal(const Status& status) {
  return status.error == FormatError::kDepthMismatch && status.frameBits == 8 &&
         (status.fileBits == 24 || status.fileBits == 32);
}

}  // namespace

// Returns an empty string for any other status, so a caller can use the result itself as the test.
std::string TrueColourRefusalDetail(const Status& status) {
  if (!IsTrueColourRefusal(status)) return {};
  return "(" + std::to_string(status.fileBits) +
         "-bit file; this sprite's frames are 8-bit: convert it or turn approximation on)";
}

std::string Describe(const Status& status) {
  // Returns early, so no system message is ever added to this text.
  if (status.error == FormatError::kNeedsTooMuchMemory) {
    // "needs 4.2 GiB to decode; the limit is 528 MiB"
    std::string text =
        "needs " + ByteSize(status.needed) + " to decode; the limit is " + ByteSize(status.limit);
    if (status.item >= 0) text += " (image " + std::to_string(status.item) + ")";
    return text;
  }
  std::string text(Text(status.error));
  if (IsTrueColourRefusal(status)) {
    text += " (" + std::to_string(status.fileBits) + "-bit file; the frames are 8-bit)";
  }
  // A negative item means that the error concerns no particular one; 0 is a real index and is
  // printed.
  if (status.item >= 0) {
    if (AboutImage(status.error)) {
      // "truncated image 3" rather than "truncated image (image 3)"
      const auto space = text.find(' ');
      // True when "image" is the second and last word: in "truncated image" the space is at 9 and
      // the size is 15, which is 9 + 6. "image larger than the file can hold" fails the comparison
      // and gets the bracketed form.
      if (text.compare(space + 1, 5, "image") == 0 && text.size() == space + 6) {
        text += " " + std::to_string(status.item);
      } else {
        text += " (image " + std::to_string(status.item) + ")";
      }
    } else if (AboutAction(status.error)) {
      text += " (action " + std::to_string(status.item) + ")";
    } else {
      text += " (frame " + std::to_string(status.item) + ")";
    }
  }
#ifdef _WIN32
  // A Windows code takes precedence: with both codes set, systemError is left out.
  if (status.windowsError != 0) {
    text += ": ";
    text += detail::WindowsMessage(status.windowsError);
    return text;
  }
#endif
  // Zero means that no system call's error was recorded, and the text ends without a colon.
  if (status.systemError != 0) {
    text += ": ";
    text += std::strerror(status.systemError);
  }
  return text;
}

}  // namespace tessel
