/*
 * Writes sprite frames as BMP files and brings BMP files into a frame sequence, singly or as
 * numbered runs. Saving goes through WriteFrameBmp, which picks one of two layouts and sends it
 * piece by piece to an OutputSink, so the same code serves memory, single files and runs. Loading
 * reads and decodes a file, plans how the frame joins the sequence, and only then applies the
 * plan. Runs are left to LoadRun, WriteRun and SaveRun, which get the BMP reader or writer as a
 * callback.
 */
#include "formats/bmp.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "formats/byte_writer.h"
#include "formats/file_io.h"
#include "formats/frame_join.h"
#include "formats/true_colour.h"

namespace tessel {
namespace {

constexpr std::uint32_t kFrameLayoutOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteBytes;
constexpr std::uint32_t kV4HeaderSize = 108;
// No colour table in between: 14 + 108 puts the pixels at byte 122.
constexpr std::uint32_t kAlphaLayoutOffset = kFileHeaderSize + kV4HeaderSize;
constexpr std::uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'

// Blue first is the order of a BMP colour table; the fourth byte goes out as the frame holds it.
void PutPalette(ByteWriter& w, const Palette& palette) {
  for (const PaletteEntry& e : palette) {
    w.PutU8(e.blue);
    w.PutU8(e.green);
    w.PutU8(e.red);
    w.PutU8(e.fourth);
  }
}

// Writes 40 bytes whatever biSize says. For a larger header the caller adds the rest, as
// WriteAlphaLayout does.
void PutInfoHeader(ByteWriter& w, const BitmapInfoHeader& i) {
  w.PutU32(i.biSize);
  w.PutI32(i.biWidth);
  w.PutI32(i.biHeight);
  w.PutU16(i.biPlanes);
  w.PutU16(i.biBitCount);
  w.PutU32(i.biCompression);
  w.PutU32(i.biSizeImage);
  w.PutI32(i.biXPelsPerMeter);
  w.PutI32(i.biYPelsPerMeter);
  w.PutU32(i.biClrUsed);
  w.PutU32(i.biClrImportant);
}

// Size and offset come from the caller, since the frame's own values need not fit the layout being
// written; the other fields are the frame's.
void PutFileHeader(ByteWriter& w, const BitmapFileHeader& f, std::uint32_t size,
                   std::uint32_t offset) {
  w.PutU16(f.bfType);
  w.PutU32(size);
  w.PutU16(f.bfReserved1);
  w.PutU16(f.bfReserved2);
  w.PutU32(offset);
}

// Zero bytes for padding, written a block at a time.
Status PutZeros(OutputSink& sink, std::size_t count) {
  static constexpr std::uint8_t kZeros[4096] = {};
  while (count > 0) {
    // A count of 10000 goes out as 4096, 4096 and 1808 bytes; a count of zero writes nothing.
    const std::size_t n = std::min(count, sizeof kZeros);
    if (Status s = sink.Write(std::span(kZeros, n)); !s) return s;
    count -= n;
  }
  return Status::Ok();
}

// The frame as it stands: its own headers, palette and the n pixel bytes of the size rule. The
// pixels go out straight from the frame.
Status WriteFrameLayout(const SpriteFrame& frame, OutputSink& sink) {
  const auto n = static_cast<std::size_t>(PixelArraySize(frame.infoHeader));
  std::vector<std::uint8_t> head;
  head.reserve(kFrameLayoutOffset);
  ByteWriter w(head);
  PutFileHeader(w, frame.fileHeader, static_cast<std::uint32_t>(kFrameLayoutOffset + n),
                kFrameLayoutOffset);
  PutInfoHeader(w, frame.infoHeader);
  PutPalette(w, frame.palette);
  if (Status s = sink.Write(head); !s) return s;
  // If the rule asks for 1000 bytes and the frame has 900, those 900 are followed by 100 zeros.
  // Bytes beyond n are left out, so the file has the length its header states.
  const std::size_t have = std::min(n, frame.pixels.size());
  if (Status s = sink.Write(std::span(frame.pixels).first(have)); !s) return s;
  return PutZeros(sink, n - have);  // never past the array, even if it is short
}

// A 24-bit frame with alpha as 32-bit BGRA behind a 108-byte header whose masks name the alpha
// byte, which is what image editors need to keep it. No colour table: readers that check one
// against the depth (GNOME's among them) refuse a 256-entry table in a 32-bit file. Written a row
// at a time.
Status WriteAlphaLayout(const SpriteFrame& frame, OutputSink& sink) {
  const BitmapInfoHeader& i = frame.infoHeader;
  // A negative size counts as zero, so the loops below write no pixels.
  const auto width = static_cast<std::size_t>(std::max(i.biWidth, 0));
  const auto height = static_cast<std::size_t>(std::max(i.biHeight, 0));
  const std::size_t n = width * height * 4;
  std::vector<std::uint8_t> head;
  head.reserve(kAlphaLayoutOffset);
  ByteWriter w(head);
  PutFileHeader(w, frame.fileHeader, static_cast<std::uint32_t>(kAlphaLayoutOffset + n),
                kAlphaLayoutOffset);
  // Starts from the frame's own header to keep its width, height and resolution; the fields that
  // depend on depth and layout are replaced.
  BitmapInfoHeader v4 = i;
  v4.biSize = kV4HeaderSize;
  v4.biPlanes = 1;
  v4.biBitCount = 32;
  v4.biCompression = 3;  // bit fields
  v4.biSizeImage = static_cast<std::uint32_t>(n);
  v4.biClrUsed = 0;
  v4.biClrImportant = 0;
  PutInfoHeader(w, v4);
  // The masks apply to a little-endian 32-bit pixel, so they describe the byte order blue, green,
  // red, alpha that the row loop produces.
  w.PutU32(0x00FF0000);  // red
  w.PutU32(0x0000FF00);  // green
  w.PutU32(0x000000FF);  // blue
  w.PutU32(0xFF000000);  // alpha
  w.PutU32(kLcsSrgb);
  // Nine endpoint values and three gammas take 48 bytes. With the 40 of the info header, 16 of
  // masks and 4 of colour space this makes the 108 declared.
  for (int k = 0; k < 9 + 3; ++k)
    w.PutU32(0);  // endpoints and gamma, unused with sRGB
  if (Status s = sink.Write(head); !s) return s;
  // Source rows may end in padding, so they are found by stride. The output needs none, as 4 bytes
  // per pixel already end on a multiple of 4.
  const auto stride = static_cast<std::size_t>(RowStride(24, static_cast<std::int64_t>(width)));
  std::vector<std::uint8_t> row(4 * width);
  // Rows keep their stored order, which matches the height copied into the header; no flipping is
  // needed.
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t at = y * stride + 3 * x;
      // Alpha has one byte per pixel and no row padding: at width 5, pixel x = 1 of row 2 is byte
      // 11.
      const std::size_t a = y * width + x;
      for (std::size_t c = 0; c < 3; ++c) {
        // Where the arrays are too short, missing colour becomes 0 and missing alpha 255, fully
        // opaque.
        row[4 * x + c] = at + c < frame.pixels.size() ? frame.pixels[at + c] : 0;
      }
      row[4 * x + 3] = a < frame.alpha.size() ? frame.alpha[a] : 255;
    }
    if (Status s = sink.Write(row); !s) return s;
  }
  return Status::Ok();
}

Status WriteFrameBmp(const SpriteFrame& frame, OutputSink& sink) {
  // Both conditions matter: an 8-bit frame keeps its palette layout even if it has alpha, and a
  // 24-bit frame without alpha stays 24-bit.
  if (frame.infoHeader.biBitCount == 24 && !frame.alpha.empty()) {
    return WriteAlphaLayout(frame, sink);
  }
  return WriteFrameLayout(frame, sink);
}

// Appends to a vector it does not own, which has to outlive the sink.
class VectorSink final : public OutputSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
  Status Write(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return Status::Ok();
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace

std::vector<std::uint8_t> EncodeFrameBmp(const SpriteFrame& frame) {
  std::vector<std::uint8_t> out;
  VectorSink sink(out);
  // The status can be dropped: WriteFrameBmp fails only when the sink does, and VectorSink reports
  // no failure. Running out of memory shows as an exception.
  WriteFrameBmp(frame, sink);
  return out;
}

bool SaveFrameBmp(const FrameSequence& frames, std::uint32_t index,
                  const std::filesystem::path& path, Status* why) {
  Status s;
  if (index >= frames.size()) {
    s = Status::Fail(FormatError::kIndexOutOfRange, static_cast<std::int32_t>(index));
  } else {
    const SpriteFrame& frame = frames[index];
    PendingOutputs pending;
    // The writer holds a reference into `frames`, which outlives `pending`.
    s = pending.Add(path, [&frame](OutputSink& sink) { return WriteFrameBmp(frame, sink); });
    // Commit runs only if Add succeeded.
    if (s) s = pending.Commit();
  }
  if (why != nullptr) *why = s;
  return s.ok();
}

namespace {

// Reads and decodes one file; `bytes` is the caller's buffer, reused from file to file.
Status ReadBmpFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   SpriteFrame& frame, bool& hasColourTable) {
  if (Status s = ReadWholeFile(path, bytes); !s) return s;
  return DecodeBmp(bytes, frame, hasColourTable);
}

// A BMP has no transparent entry.
Status ReadBmpRunFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                      SpriteFrame& frame, bool& hasColourTable, bool& marksBackground) {
  if (Status s = ReadBmpFile(path, bytes, frame, hasColourTable); !s) return s;
  // Set on success only; after a failed read the flag keeps the caller's value.
  marksBackground = false;
  return Status::Ok();
}

}  // namespace

// Returns the new number of frames, or -1 with the reason in `why`. `report` is filled on success
// only; both pointers may be null.
std::int32_t LoadBmpFrame(FrameSequence& frames, std::uint32_t index,
                          const std::filesystem::path& path, const JoinOptions& options,
                          Status* why, JoinReport* report) {
  auto fail = [why](Status s) {
    if (why != nullptr) *why = s;
    return -1;
  };
  SpriteFrame frame;
  bool hasColourTable = false;
  {
    // The inner block frees the file's bytes before the join, so they do not take up memory beside
    // the decoded frame.
    std::vector<std::uint8_t> bytes;
    if (Status s = ReadBmpFile(path, bytes, frame, hasColourTable); !s) return fail(s);
  }
  // An index at or past the end appends instead of failing: with 3 frames, 3 and 10 both append.
  const JoinKind kind = index < frames.size() ? JoinKind::kInsert : JoinKind::kAppend;
  JoinPlan plan;
  if (Status s = PlanJoin(frames, index, kind, std::move(frame), hasColourTable, options, plan);
      !s) {
    return fail(s);
  }
  // Copied now because the plan is moved into ApplyJoin below.
  const JoinReport joined = plan.report;
  try {
    ApplyJoin(frames, index, kind, std::move(plan));
  } catch (const std::bad_alloc&) {
    return fail(Status::Fail(FormatError::kOutOfMemory));
  }
  if (why != nullptr) *why = Status::Ok();
  if (report != nullptr) *report = joined;
  return static_cast<std::int32_t>(frames.size());
}

std::int32_t LoadBmpFrame(FrameSequence& frames, std::uint32_t index,
                          const std::filesystem::path& path, bool approximate, Status* why) {
  JoinOptions options;
  // The other join options keep their defaults, and the report is dropped.
  options.approximate = approximate;
  return LoadBmpFrame(frames, index, path, options, why, nullptr);
}

std::int32_t LoadBmpSequence(FrameSequence& frames, const std::filesystem::path& first,
                             const RunOptions& options, Status* why, RunReport* report) {
  // ReadBmpRunFile serves as the reader here because LoadRun also wants to know whether a file
  // marks its background.
  return LoadRun(frames, first, u".bmp", ReadBmpRunFile, options, why, report);
}

std::int32_t LoadBmpSequence(FrameSequence& frames, const std::filesystem::path& first,
                             Status* why) {
  return LoadBmpSequence(frames, first, RunOptions{}, why, nullptr);
}

// Works with the caller's PendingOutputs and does not call Commit itself.
Status WriteBmpRun(const FrameSequence& frames, const std::filesystem::path& first,
                   PendingOutputs& pending) {
  return WriteRun(frames, first, u".bmp", WriteFrameBmp, pending);
}

bool SaveBmpSequence(const FrameSequence& frames, const std::filesystem::path& first, Status* why) {
  const Status s = SaveRun(frames, first, u".bmp", WriteFrameBmp);
  if (why != nullptr) *why = s;
  return s.ok();
}

}  // namespace tessel
