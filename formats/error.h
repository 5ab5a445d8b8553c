// Why a read or a write failed. The formats library never shows anything: it returns a Status,
// and the layer that talks to the user picks the words (the editor's status messages, the batch
// converter's lines on stderr via Describe()).
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

enum class FormatError : std::uint8_t {
  kNone,
  // Files
  kOpenFailed,          // the file could not be opened or read
  kFileTooLarge,        // larger than any input we accept
  kCreateFailed,        // the temporary output file could not be created
  kWriteFailed,         // a write, flush or close failed (full disk, I/O error)
  kRenameFailed,        // the finished file could not be moved over the target
  kNotRegularFile,      // a folder, FIFO, device or socket where a file was expected
  kOutOfMemory,         // an allocation failed while reading or writing
  kNeedsTooMuchMemory,  // decoding would need more memory than the limit (see `needed`, `limit`)
  // SPR
  kNotSpr,            // no "SP" signature
  kTruncatedHeader,   // the file ends inside a fixed-size header
  kTruncatedImage,    // an image record or its pixels run past the end of the file
  kImageTooLarge,     // an image's announced size cannot come from the bytes the file holds
  kUnsupportedFrame,  // a frame the target layout cannot hold (depth, size, compression)
  // BMP
  kNotBmp,                  // no "BM" signature
  kUnsupportedHeader,       // unknown info header size
  kBadDimensions,           // width or height out of range
  kUnsupportedCompression,  // JPEG, PNG or another unknown compression
  kUnsupportedDepth,        // bits per pixel not 1, 4, 8, 16, 24 or 32
  kTruncatedPixels,         // the pixel data the headers promise is not in the file
  kBadImageSize,            // a non-zero biSizeImage smaller than the rows need
  kBadRle,                  // run-length data that runs outside the image
  kDepthMismatch,           // the file's depth differs from the frame it was to join (see
                            // `fileBits`, `frameBits`)
  kSequenceTooLong,         // more than 1000 frames for a numbered run
  // PNG
  kNotPng,      // no PNG signature
  kBadPngData,  // a damaged or invalid chunk, checksum or compressed stream
  // Image files of any kind
  kUnknownImageFormat,  // the content matches none of the image formats this program reads
  kUnknownImageSuffix,  // the file name's suffix names none of the image formats it writes
  // Palettes
  kPaletteTooShort,   // shorter than its layout
  kBadPalette,        // a palette file whose text or chunks do not follow its layout
  kTooManyColours,    // a palette file with more than 256 colours
  kNoIndexedPalette,  // true-colour frames to convert, but no 8-bit frame or palette to take
  // Frame sequence
  kNoFrames,         // the operation needs at least one frame
  kIndexOutOfRange,  // no frame at that index
  // Action files
  kNotAct,                 // no "AC" signature
  kUnsupportedActVersion,  // a version other than 1.x and 2.0-2.5
  kTruncatedAct,           // a count or record runs past the end (item: the action, or -1)
  kTrailingBytes,          // bytes follow the last record
  // Drawing
  kCanvasTooLarge,  // an action's frames cover more than the largest picture we draw
};

struct Status {
  FormatError error = FormatError::kNone;
  // The image or frame concerned (counted from 0), or -1 when the failure is about the file.
  std::int32_t item = -1;
  // errno for file failures, 0 otherwise. On Windows it is the nearest errno to the system's
  // own code, so that callers can test for ENOENT and the like on every platform.
  int systemError = 0;
  // kNeedsTooMuchMemory: what decoding the file would need, and the limit in force, in bytes.
  std::uint64_t needed = 0;
  std::uint64_t limit = 0;
  // kDepthMismatch: the depth of the file (24 or 32 for true-colour files, 32 being 24-bit with
  // alpha) and of the frames it was to join.
  std::uint16_t fileBits = 0;
  std::uint16_t frameBits = 0;
  // Windows: the system's error code (GetLastError) behind a file failure, 0 elsewhere. When
  // set, Describe() gives the system's own message for it rather than the errno text.
  std::uint32_t windowsError = 0;

  bool ok() const { return error == FormatError::kNone; }
  explicit operator bool() const { return ok(); }

  static Status Ok() { return {}; }
  static Status Fail(FormatError e, std::int32_t item = -1) {
    Status s;
    s.error = e;
    s.item = item;
    return s;
  }
};

// Plain English for logs and the command line: "truncated image 3", "not an SPR file",
// "cannot write the file: No space left on device".
std::string Describe(const Status& status);

// The detail the editor adds after its own text when a true-colour file is refused by 8-bit
// frames: "(24-bit file; this sprite's frames are 8-bit: convert it or turn approximation on)",
// with 32 for a file with alpha. Empty for every other status.
std::string TrueColourRefusalDetail(const Status& status);

// A byte count for people: "912 bytes", "4.2 GiB", "528 MiB".
std::string ByteSize(std::uint64_t bytes);

}  // namespace tessel
