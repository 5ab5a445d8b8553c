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
constexpr std::uint32_t kAlphaLayoutOffset = kFileHeaderSize + kV4HeaderSize;
constexpr std::uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'

void PutPalette(ByteWriter& w, const Palette& palette) {
  for (const PaletteEntry& e : palette) {
    w.PutU8(e.blue);
    w.PutU8(e.green);
    w.PutU8(e.red);
    w.PutU8(e.fourth);
  }
}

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
  const auto width = static_cast<std::size_t>(std::max(i.biWidth, 0));
  const auto height = static_cast<std::size_t>(std::max(i.biHeight, 0));
  const std::size_t n = width * height * 4;
  std::vector<std::uint8_t> head;
  head.reserve(kAlphaLayoutOffset);
  ByteWriter w(head);
  PutFileHeader(w, frame.fileHeader, static_cast<std::uint32_t>(kAlphaLayoutOffset + n),
                kAlphaLayoutOffset);
  BitmapInfoHeader v4 = i;
  v4.biSize = kV4HeaderSize;
  v4.biPlanes = 1;
  v4.biBitCount = 32;
  v4.biCompression = 3;  // bit fields
  v4.biSizeImage = static_cast<std::uint32_t>(n);
  v4.biClrUsed = 0;
  v4.biClrImportant = 0;
  PutInfoHeader(w, v4);
  w.PutU32(0x00FF0000);  // red
  w.PutU32(0x0000FF00);  // green
  w.PutU32(0x000000FF);  // blue
  w.PutU32(0xFF000000);  // alpha
  w.PutU32(kLcsSrgb);
  for (int k = 0; k < 9 + 3; ++k)
    w.PutU32(0);  // endpoints and gamma, unused with sRGB
  if (Status s = sink.Write(head); !s) return s;
  const auto stride = static_cast<std::size_t>(RowStride(24, static_cast<std::int64_t>(width)));
  std::vector<std::uint8_t> row(4 * width);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t at = y * stride + 3 * x;
      const std::size_t a = y * width + x;
      for (std::size_t c = 0; c < 3; ++c) {
        row[4 * x + c] = at + c < frame.pixels.size() ? frame.pixels[at + c] : 0;
      }
      row[4 * x + 3] = a < frame.alpha.size() ? frame.alpha[a] : 255;
    }
    if (Status s = sink.Write(row); !s) return s;
  }
  return Status::Ok();
}

Status WriteFrameBmp(const SpriteFrame& frame, OutputSink& sink) {
  if (frame.infoHeader.biBitCount == 24 && !frame.alpha.empty()) {
    return WriteAlphaLayout(frame, sink);
  }
  return WriteFrameLayout(frame, sink);
}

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

// The files of an old run past the new run's last file, under either spelling the reader
// accepts, up to the first number that has neither: the reader stops there too.
}  // namespace

std::vector<std::uint8_t> EncodeFrameBmp(const SpriteFrame& frame) {
  std::vector<std::uint8_t> out;
  VectorSink sink(out);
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
    s = pending.Add(path, [&frame](OutputSink& sink) { return WriteFrameBmp(frame, sink); });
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

}  // namespace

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
    std::vector<std::uint8_t> bytes;
    if (Status s = ReadBmpFile(path, bytes, frame, hasColourTable); !s) return fail(s);
  }
  const JoinKind kind = index < frames.size() ? JoinKind::kInsert : JoinKind::kAppend;
  JoinPlan plan;
  if (Status s = PlanJoin(frames, index, kind, std::move(frame), hasColourTable, options, plan);
      !s) {
    return fail(s);
  }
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
  options.approximate = approximate;
  return LoadBmpFrame(frames, index, path, options, why, nullptr);
}

namespace {

std::int32_t ReadRun(FrameSequence& frames, const std::filesystem::path& first,
                     const RunOptions& options, Status* why, RunReport* report) {
  FrameSequence run;
  RunReport result;
  IndexSet held;  // what the frames read so far use, kept up to date instead of rescanned
  std::vector<std::uint8_t> bytes;
  JoinOptions join;
  join.approximate = true;
  join.heldIndices = &held;
  for (int k = 0; k < kMaxSequenceFiles; ++k) {
    std::filesystem::path name = SequenceFileName(first, k);
    std::error_code ec;
    if (k > 0 && !std::filesystem::exists(name, ec)) name = SequenceFileNameKeepingCase(first, k);
    SpriteFrame frame;
    bool hasColourTable = false;
    JoinPlan plan;
    Status s = ReadBmpFile(name, bytes, frame, hasColourTable);
    if (s) {
      s = PlanJoin(run, static_cast<std::uint32_t>(-1), JoinKind::kAppend, std::move(frame),
                   hasColourTable, join, plan);
    }
    if (!s) {
      if (k == 0 && why != nullptr) *why = s;
      break;
    }
    if (plan.report.match.approximated()) result.approximated.push_back(k);
    result.match += plan.report.match;
    held |= UsedIndices(plan.frame);
    ApplyJoin(run, static_cast<std::uint32_t>(-1), JoinKind::kAppend, std::move(plan));
  }
  if (run.empty()) return 0;

  // True-colour files, converted onto the sprite's palette once the whole run is known (the
  // first 8-bit file may come after them), or reported where the SPR layout moves them.
  const bool hasIndexed = std::any_of(
      run.begin(), run.end(), [](const SpriteFrame& f) { return f.infoHeader.biBitCount == 8; });
  const bool hasTrueColour = std::any_of(
      run.begin(), run.end(), [](const SpriteFrame& f) { return f.infoHeader.biBitCount == 24; });
  if (options.indexed) {
    if (hasTrueColour) {
      const Palette* onto = options.palette != nullptr ? options.palette
                            : hasIndexed               ? SpritePalette(run)
                                                       : nullptr;
      if (onto == nullptr) {
        if (why != nullptr) *why = Status::Fail(FormatError::kNoIndexedPalette);
        return 0;
      }
      MatchReport converted;
      if (Status s =
              ConvertTrueColourFrames(run, *onto, options.background, converted, result.converted);
          !s) {
        if (why != nullptr) *why = s;
        return 0;
      }
      result.match += converted;
      if (converted.approximated()) {
        result.approximated.insert(result.approximated.end(), result.converted.begin(),
                                   result.converted.end());
      }
    }
    std::sort(result.approximated.begin(), result.approximated.end());
    result.approximated.erase(std::unique(result.approximated.begin(), result.approximated.end()),
                              result.approximated.end());
  } else {
    bool indexedAfter = false;
    for (std::size_t k = run.size(); k-- > 0;) {
      if (run[k].infoHeader.biBitCount == 8)
        indexedAfter = true;
      else if (indexedAfter)
        result.movedToTrueColourGroup.push_back(static_cast<std::int32_t>(k));
    }
    std::reverse(result.movedToTrueColourGroup.begin(), result.movedToTrueColourGroup.end());
  }

  frames.swap(run);
  if (why != nullptr) *why = Status::Ok();
  if (report != nullptr) *report = std::move(result);
  return static_cast<std::int32_t>(frames.size());
}

}  // namespace

std::int32_t LoadBmpSequence(FrameSequence& frames, const std::filesystem::path& first,
                             const RunOptions& options, Status* why, RunReport* report) {
  try {
    return ReadRun(frames, first, options, why, report);
  } catch (const std::bad_alloc&) {
    // The run read so far is dropped rather than kept as a shorter sprite.
    if (why != nullptr) *why = Status::Fail(FormatError::kOutOfMemory);
    return 0;
  }
}

std::int32_t LoadBmpSequence(FrameSequence& frames, const std::filesystem::path& first,
                             Status* why) {
  return LoadBmpSequence(frames, first, RunOptions{}, why, nullptr);
}

std::vector<std::filesystem::path> StaleRunTail(const std::filesystem::path& first,
                                                std::size_t count, const FolderListing* listing) {
  std::vector<std::filesystem::path> tail;
  for (int k = static_cast<int>(count); k > 0 && k < kMaxSequenceFiles; ++k) {
    bool found = false;
    for (std::filesystem::path name :
         {SequenceFileName(first, k), SequenceFileNameKeepingCase(first, k)}) {
      if (listing != nullptr && listing->Covers(name)) {
        if (!listing->MayExist(name)) continue;
      } else {
        std::error_code ec;
        const auto type = std::filesystem::symlink_status(name, ec).type();
        if (type == std::filesystem::file_type::not_found ||
            type == std::filesystem::file_type::none)
          continue;
      }
      if (std::find(tail.begin(), tail.end(), name) == tail.end()) tail.push_back(std::move(name));
      found = true;
    }
    if (!found) break;
  }
  return tail;
}

Status WriteBmpRun(const FrameSequence& frames, const std::filesystem::path& first,
                   PendingOutputs& pending) {
  // Refused before writing anything: the first 1000 files alone would pass for the whole sprite.
  if (frames.size() > static_cast<std::size_t>(kMaxSequenceFiles)) {
    return Status::Fail(FormatError::kSequenceTooLong);
  }
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const SpriteFrame& frame = frames[k];
    Status s = pending.Add(SequenceFileName(first, static_cast<int>(k)),
                           [&frame](OutputSink& sink) { return WriteFrameBmp(frame, sink); });
    if (!s) {
      s.item = static_cast<std::int32_t>(k);
      return s;
    }
  }
  return Status::Ok();
}

bool SaveBmpSequence(const FrameSequence& frames, const std::filesystem::path& first, Status* why) {
  auto report = [why](Status s) {
    if (why != nullptr) *why = s;
    return s.ok();
  };
  if (frames.empty()) return report(Status::Ok());
  // Every file is written and flushed as a temporary before the run on disk changes at all.
  PendingOutputs pending;
  if (Status s = WriteBmpRun(frames, first, pending); !s) return report(s);
  return report(pending.CommitRun(StaleRunTail(first, frames.size())));
}

}  // namespace tessel
