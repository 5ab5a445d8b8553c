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
  kDepthMismatch,           // the file's depth differs from the frame it was to join
  kSequenceTooLong,         // more than 1000 frames for a numbered run
  // Palettes
  kPaletteTooShort,  // shorter than its layout
  // Frame sequence
  kNoFrames,         // the operation needs at least one frame
  kIndexOutOfRange,  // no frame at that index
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
  // Windows: the system's error code (GetLastError) behind a file failure, 0 elsewhere. When
  // set, Describe() gives the system's own message for it rather than the errno text.
  std::uint32_t windowsError = 0;

  bool ok() const { return error == FormatError::kNone; }
  explicit operator bool() const { return ok(); }

  static Status Ok() { return {}; }
  static Status Fail(FormatError e, std::int32_t item = -1) { return {e, item, 0, 0, 0, 0}; }
};

// Plain English for logs and the command line: "truncated image 3", "not an SPR file",
// "cannot write the file: No space left on device".
std::string Describe(const Status& status);

// A byte count for people: "912 bytes", "4.2 GiB", "528 MiB".
std::string ByteSize(std::uint64_t bytes);

}  // namespace tessel
