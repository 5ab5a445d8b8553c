#include "formats/palette_file.h"

#include <algorithm>
#include <array>

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/file_io.h"
#include "formats/palette_match.h"

namespace tessel {
namespace {

// "EDGE PAL" and its terminating zero. Only these nine bytes identify the layout; the byte after
// them is written as 0 and ignored on reading.
constexpr std::array<std::uint8_t, 9> kEdgeSignature = {'E', 'D', 'G', 'E', ' ',
                                                        'P', 'A', 'L', '\0'};
constexpr std::size_t kEdgeHeaderSize = 10;

bool HasEdgeSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kEdgeSignature.size() &&
         std::equal(kEdgeSignature.begin(), kEdgeSignature.end(), bytes.begin());
}

void Report(Status* why, const Status& status) {
  if (why != nullptr) *why = status;
}

}  // namespace

Status DecodePalette(std::span<const std::uint8_t> bytes, Palette& out) {
  const bool edge = HasEdgeSignature(bytes);
  ByteReader reader(bytes);
  if (edge ? !reader.has(kEdgeHeaderSize + 256 * 3) : !reader.has(kRawPaletteFileSize)) {
    return Status::Fail(FormatError::kPaletteTooShort);
  }
  Palette palette{};
  if (edge) {
    reader.Skip(kEdgeHeaderSize);
    for (PaletteEntry& entry : palette) {
      reader.ReadU8(entry.red);
      reader.ReadU8(entry.green);
      reader.ReadU8(entry.blue);
      entry.fourth = 0;
    }
  } else {
    // Anything beyond the 256 entries (the game ships 1028-byte files) is not palette data.
    for (PaletteEntry& entry : palette) {
      reader.ReadU8(entry.red);
      reader.ReadU8(entry.green);
      reader.ReadU8(entry.blue);
      reader.ReadU8(entry.fourth);
    }
  }
  out = palette;
  return Status::Ok();
}

std::vector<std::uint8_t> EncodePalette(const Palette& palette, bool edge) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(edge ? kEdgePaletteFileSize : kRawPaletteFileSize);
  ByteWriter writer(bytes);
  if (edge) {
    writer.PutBytes(kEdgeSignature);
    writer.PutU8(0);
  }
  for (const PaletteEntry& entry : palette) {
    writer.PutU8(entry.red);
    writer.PutU8(entry.green);
    writer.PutU8(entry.blue);
    if (!edge) writer.PutU8(entry.fourth);
  }
  return bytes;
}

void ApplyPalette(FrameSequence& frames, const Palette& palette, bool approximate) {
  for (SpriteFrame& frame : frames) {
    if (approximate) {
      MatchPalette(palette, frame);  // frames that are not 8-bit stay as they are
    } else {
      frame.palette = palette;
    }
  }
}

bool LoadPalette(FrameSequence& frames, const std::filesystem::path& path, bool approximate,
                 Status* why) {
  if (frames.empty()) {
    Report(why, Status::Fail(FormatError::kNoFrames));
    return false;
  }
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(path, bytes, kMaxPaletteFileSize);
  Palette palette{};
  if (status.ok()) status = DecodePalette(bytes, palette);
  Report(why, status);
  if (!status.ok()) return false;
  ApplyPalette(frames, palette, approximate);
  return true;
}

bool LoadPalette(const std::filesystem::path& path, bool approximate) {
  return LoadPalette(g_frames, path, approximate);
}

bool SavePalette(const FrameSequence& frames, const std::filesystem::path& path, bool edge,
                 Status* why) {
  if (frames.empty()) {
    Report(why, Status::Fail(FormatError::kNoFrames));
    return false;
  }
  const std::vector<std::uint8_t> bytes = EncodePalette(frames.front().palette, edge);
  const Status status = WriteFileAtomically(path, bytes);
  Report(why, status);
  return status.ok();
}

bool SavePalette(const std::filesystem::path& path, bool edge) {
  return SavePalette(g_frames, path, edge);
}

}  // namespace tessel
