/*
 * Loads and saves numbered runs of image files, and single frames within a sequence. The run
 * functions first take the format from the first file's name through RunFormat, then hand the work
 * to the shared run code with a reader or writer that fits the format. A single frame is read,
 * planned with PlanJoin and only then applied with ApplyJoin, so `frames` stays untouched until
 * the earlier steps have succeeded.
 */
#include "formats/image_run.h"

#include <new>
#include <utility>
#include <vector>

#include "formats/bmp.h"
#include "formats/file_io.h"

namespace tessel {
namespace {

// One file of a run, read by its content; a file that matches no format but whose suffix names
// one gets that format's own refusal, as ReadImageFile gives it.
Status ReadRunFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   SpriteFrame& frame, bool& hasColourTable, bool& marksBackground) {
  if (Status s = ReadWholeFile(path, bytes); !s) return s;
  if (ImageFormatForContent(bytes) == nullptr) {
    if (const ImageFormat* named = ImageFormatForSuffix(path); named != nullptr) {
      return named->decode(bytes, frame, hasColourTable, marksBackground);
    }
  }
  // Content decides here too: a PNG stored under a .bmp name within a run is decoded as PNG.
  return DecodeImage(bytes, frame, hasColourTable, nullptr, &marksBackground);
}

// Stores success as well as failure, so `why` does not keep an older error, and returns the
// outcome so callers can report and return in one statement.
bool Report(Status* why, const Status& s) {
  if (why != nullptr) *why = s;
  return s.ok();
}

// A frame encoded whole in `format`, for the formats that are not streamed.
RunFileWriter WholeFileWriter(const ImageFormat& format) {
  // The lambda holds a reference, so `format` must outlive it; the callers pass entries of the
  // constant format table. The sink receives nothing unless the whole frame was encoded.
  return [&format](const SpriteFrame& frame, OutputSink& sink) {
    std::vector<std::uint8_t> bytes;
    if (Status s = format.encode(frame, bytes); !s) return s;
    return sink.Write(bytes);
  };
}

}  // namespace

std::int32_t LoadImageRun(FrameSequence& frames, const std::filesystem::path& first,
                          const RunOptions& options, Status* why, RunReport* report) {
  const ImageFormat* format = RunFormat(first);
  if (format == nullptr) {
    Report(why, Status::Fail(FormatError::kUnknownImageSuffix));
    // A name that is not a run's first file loads no frames and leaves `frames` as it was; the
    // reason is in `why`.
    return 0;
  }
  // The suffix serves to name the run's files; ReadRunFile settles how each one is decoded.
  return LoadRun(frames, first, format->suffix(), ReadRunFile, options, why, report);
}

bool SaveImageRun(const FrameSequence& frames, const std::filesystem::path& first, Status* why) {
  const ImageFormat* format = RunFormat(first);
  if (format == nullptr) return Report(why, Status::Fail(FormatError::kUnknownImageSuffix));
  // BMP files are streamed a row at a time; the other formats encode a frame whole.
  if (format->id == ImageFormatId::kBmp) return SaveBmpSequence(frames, first, why);
  return Report(why, SaveRun(frames, first, format->suffix(), WholeFileWriter(*format)));
}

Status WriteImageRun(const FrameSequence& frames, const std::filesystem::path& first,
                     PendingOutputs& pending) {
  const ImageFormat* format = RunFormat(first);
  if (format == nullptr) return Status::Fail(FormatError::kUnknownImageSuffix);
  if (format->id == ImageFormatId::kBmp) return WriteBmpRun(frames, first, pending);
  return WriteRun(frames, first, format->suffix(), WholeFileWriter(*format), pending);
}

std::vector<std::filesystem::path> StaleRunTail(const std::filesystem::path& first,
                                                std::size_t count, const FolderListing* listing) {
  const ImageFormat* format = RunFormat(first);
  // A name that starts no run has no tail, so the list is empty.
  if (format == nullptr) return {};
  // Calls the overload that takes a suffix, not this function again.
  return StaleRunTail(first, format->suffix(), count, listing);
}

// Returns the new frame count, or -1 on failure: with three frames held, an insert or append gives
// 4 and a replace gives 3.
std::int32_t LoadFrameFile(FrameSequence& frames, std::uint32_t index, JoinKind kind,
                           const std::filesystem::path& path, const JoinOptions& options,
                           Status* why, JoinReport* report) {
  auto fail = [why](Status s) {
    Report(why, s);
    return -1;
  };
  try {
    SpriteFrame frame;
    bool hasColourTable = false;
    // A copy, because what the file says about its background replaces the caller's
    // `fileMarksBackground`.
    JoinOptions join = options;
    if (Status s = ReadImageFile(path, frame, hasColourTable, nullptr, &join.fileMarksBackground);
        !s) {
      return fail(s);
    }
    JoinPlan plan;
    if (Status s = PlanJoin(frames, index, kind, std::move(frame), hasColourTable, join, plan);
        !s) {
      return fail(s);
    }
    // Copied out before the plan is moved away, and handed to the caller only after ApplyJoin has
    // returned, so a failed join leaves `report` unwritten.
    const JoinReport joined = plan.report;
    ApplyJoin(frames, index, kind, std::move(plan));
    if (report != nullptr) *report = joined;
  } catch (const std::bad_alloc&) {
    return fail(Status::Fail(FormatError::kOutOfMemory));
  }
  Report(why, Status::Ok());
  return static_cast<std::int32_t>(frames.size());
}

bool SaveFrameFile(const FrameSequence& frames, std::uint32_t index,
                   const std::filesystem::path& path, Status* why) {
  // Also covers an empty sequence, where every index is out of range.
  if (index >= frames.size()) {
    return Report(why,
                  Status::Fail(FormatError::kIndexOutOfRange, static_cast<std::int32_t>(index)));
  }
  return Report(why, WriteFrameFile(frames[index], path));
}

}  // namespace tessel
