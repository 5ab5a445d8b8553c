#include "cli/convert_job.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/interrupt.h"
#include "formats/bmp.h"
#include "formats/error.h"
#include "formats/file_io.h"
#include "formats/image_formats.h"
#include "formats/image_run.h"
#include "formats/limits.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/palette_match.h"
#include "formats/spr.h"
#include "formats/true_colour.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

bool MakeParent(const fs::path& file, std::string& reason) {
  const fs::path parent = file.parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    reason = "cannot create the folder " + Display(parent) + ": " + ec.message();
    return false;
  }
  return true;
}

// The first output of `outputs` that is in the way, or an empty path. A folder's `listing`
// answers for the paths it covers.
fs::path FirstExisting(const std::vector<fs::path>& outputs,
                       const FolderListing* listing = nullptr) {
  for (const fs::path& p : outputs) {
    if (p.empty()) continue;
    const bool listed = listing != nullptr && listing->Covers(p);
    if (listed ? listing->MayExist(p) : PathExists(p)) return p;
  }
  return {};
}

MatchReport ApplyChosenPalette(FrameSequence& frames, const ConvertSettings& settings) {
  if (!settings.palette) return {};
  return ApplyPalette(frames, *settings.palette, settings.approximate);
}

// "frames 3, 7" (at most ten numbers, then how many more).
std::string FrameList(const std::vector<std::int32_t>& frames) {
  std::string text = frames.size() == 1 ? "frame " : "frames ";
  for (std::size_t i = 0; i < frames.size() && i < 10; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(frames[i]);
  }
  if (frames.size() > 10) text += " and " + std::to_string(frames.size() - 10) + " more";
  return text;
}

// "12 colours approximated, largest difference 7.5 (OKLab, black to white 100), 340 pixels"
std::string Approximation(const MatchReport& report) {
  char difference[32];
  std::snprintf(difference, sizeof difference, "%.1f",
                static_cast<double>(report.largestDifference));
  const std::uint32_t n = report.coloursApproximated;
  return std::to_string(n) + (n == 1 ? " colour" : " colours") +
         " approximated, largest difference " + difference + " (OKLab, black to white 100), " +
         std::to_string(report.pixelsApproximated) +
         (report.pixelsApproximated == 1 ? " pixel" : " pixels");
}

std::string NoPaletteReason() {
  return Describe(Status::Fail(FormatError::kNoIndexedPalette)) + " (--palette FILE gives one)";
}

// Converts the true-colour frames of an SPR file when asked; an empty string on success.
std::string ConvertTrueColour(FrameSequence& frames, const ConvertSettings& settings,
                              MatchReport& report) {
  if (!settings.indexed) return {};
  const Palette* onto = nullptr;
  if (settings.palette) {
    onto = &*settings.palette;
  } else {
    for (const SpriteFrame& f : frames) {
      if (f.infoHeader.biBitCount == 8) {
        onto = &f.palette;
        break;
      }
    }
  }
  const bool anyTrueColour = std::any_of(frames.begin(), frames.end(), [](const SpriteFrame& f) {
    return f.infoHeader.biBitCount == 24;
  });
  if (!anyTrueColour) return {};
  if (onto == nullptr) return NoPaletteReason();
  const Palette palette = *onto;
  std::vector<std::int32_t> converted;
  const Status s = ConvertTrueColourFrames(frames, palette, settings.background, report, converted);
  return s.ok() ? std::string() : Describe(s);
}

// What the matching did, as warnings, or as the failure --strict makes of it.
bool ReportApproximation(const MatchReport& report, const ConvertSettings& settings,
                         ConvertResult& result) {
  if (!report.approximated()) return true;
  if (settings.strict) {
    result = ConvertResult::Fail(Approximation(report) + "; --strict: nothing written");
    return false;
  }
  result.warnings.push_back(Approximation(report));
  return true;
}

// The newest modification time of `files` (those that exist).
std::optional<fs::file_time_type> Newest(const std::vector<fs::path>& files) {
  std::optional<fs::file_time_type> newest;
  for (const fs::path& f : files) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(f, ec);
    if (!ec && (!newest || t > *newest)) newest = t;
  }
  return newest;
}

// Why the conversion is not to be done (the output in the way), or empty when it is: without
// --force a complete output stays, unless --update finds the inputs newer than it.
fs::path InTheWay(const std::vector<fs::path>& inputs, const std::vector<fs::path>& outputs,
                  const ConvertSettings& settings, const FolderListing* listing) {
  if (settings.force) return {};
  fs::path existing = FirstExisting(outputs, listing);
  if (existing.empty() || !settings.update) return existing;
  std::error_code ec;
  const fs::file_time_type outputTime = fs::last_write_time(existing, ec);
  const auto inputTime = Newest(inputs);
  if (!ec && inputTime && *inputTime > outputTime) return {};
  return existing;
}

// The converter's own refusal for a conversion that would need more than the limit.
ConvertResult TooMuch(std::uint64_t need, std::uint64_t inputSize) {
  return ConvertResult::Fail(Describe(CheckMemoryNeed(need, inputSize)) + ", --max-memory");
}

// Holds `need` bytes of the budget for the rest of the conversion; false when a stop came first.
bool Reserve(MemoryBudget* budget, std::uint64_t need, MemoryBudget::Hold& hold) {
  if (budget == nullptr) return true;
  hold = budget->Acquire(need, StopRequested);
  return hold.held();
}

ConvertResult Stopped() {
  return {Outcome::kStopped, {}, 0, {}};
}

// An action file where the palette is to go ("walk.act" beside walk.spr shares the Photoshop
// palettes' suffix): never replaced, even with --force. The reason, or empty when the path is
// free or holds something else.
std::string ActionFileInTheWay(const fs::path& palette) {
  if (palette.empty() || !PathExists(palette)) return {};
  std::vector<std::uint8_t> bytes;
  if (const Status s = ReadWholeFile(palette, bytes); !s) {
    // What cannot be read cannot be told from an action file.
    if (s.error == FormatError::kNotRegularFile) return {};
    return "palette " + Display(palette) + ": " + Describe(s) +
           " (it might be an action file, so it is not replaced)";
  }
  if (bytes.size() < 2 || bytes[0] != 'A' || bytes[1] != 'C') return {};
  return "palette " + Display(palette) +
         ": an action file is there, which a palette never replaces (even with --force); "
         "choose another name";
}

// The palette that --save-palette writes: the first 8-bit frame's; null for a sprite without
// 8-bit frames, which has none.
const Palette* PaletteToSave(const FrameSequence& frames) {
  for (const SpriteFrame& f : frames) {
    if (f.infoHeader.biBitCount == 8) return &f.palette;
  }
  return nullptr;
}

// Whether the palette that was asked for can be written; an empty string when it can, else why.
// Checked before anything is written.
std::string CheckPaletteWrite(const FrameSequence& frames, const ConvertSettings& settings) {
  if (settings.savePalette.empty()) return {};
  if (PaletteToSave(frames) == nullptr) {
    return "palette " + Display(settings.savePalette) +
           ": the sprite has no palette to save (it has no 8-bit images)";
  }
  return ActionFileInTheWay(settings.savePalette);
}

// Writes the palette file that was asked for, in the layout its name asks for; an empty string on
// success, else the reason.
std::string WritePaletteIfAsked(const FrameSequence& frames, const ConvertSettings& settings) {
  if (settings.savePalette.empty()) return {};
  if (std::string why_not = CheckPaletteWrite(frames, settings); !why_not.empty()) return why_not;
  std::string reason;
  if (!MakeParent(settings.savePalette, reason)) return reason;
  const std::vector<std::uint8_t> bytes =
      EncodePalette(*PaletteToSave(frames), SavePaletteKind(settings.savePalette, settings.edge),
                    Utf8(settings.savePalette.stem()));
  if (const Status why = WriteFileAtomically(settings.savePalette, bytes); !why) {
    return "palette " + Display(settings.savePalette) + ": " + Describe(why);
  }
  return {};
}

// The names under which the reader looks for file k of a run: the run's own, and for k > 0 the
// one with the extension spelt as in `first` (a program that saved "Walk_001.BMP").
std::vector<fs::path> RunFileNames(const fs::path& first, int k) {
  const ImageFormat* format = RunFormatOf(first);
  std::vector<fs::path> names = {
      SequenceFileName(first, k, format != nullptr ? format->suffix() : u".bmp")};
  if (k > 0) {
    fs::path other = SequenceFileNameKeepingCase(first, k);
    if (other != names.front()) names.push_back(std::move(other));
  }
  return names;
}

// Why a file of a run that exists could not be read as a frame.
std::string WhyUnreadable(const fs::path& file) {
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(file, bytes);
  if (status.ok()) {
    SpriteFrame frame;
    bool hasColourTable = false;
    status = DecodeImage(bytes, frame, hasColourTable);
  }
  return Display(file.filename()) + ": " + (status.ok() ? "could not be read" : Describe(status));
}

// The outputs' temporaries, written without flushing for a group commit.
std::unique_ptr<PendingOutputs> Staging(const StagedOutputs& staged) {
  return std::make_unique<PendingOutputs>(FlushMode::kDeferred, staged.listing);
}

ConvertResult SprToRun(const fs::path& input, const fs::path& first,
                       const ConvertSettings& settings, MemoryBudget* budget,
                       StagedOutputs* staged) {
  if (std::string reason = ActionFileInTheWay(settings.savePalette); !reason.empty()) {
    return ConvertResult::Fail(reason);
  }
  const FolderListing* listing = staged != nullptr ? staged->listing : nullptr;
  // Checked before reading so that a rerun over converted sprites costs almost nothing. A run
  // counts as there only with its first file.
  if (fs::path in_the_way = InTheWay({input}, {first, settings.savePalette}, settings, listing);
      !in_the_way.empty()) {
    return ConvertResult::Skip(in_the_way);
  }
  // The file's bytes are held from the start: the share for them is taken before reading.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(input, ec);
  MemoryBudget::Hold hold;
  if (!Reserve(budget, ec ? 0 : size, hold)) return Stopped();
  std::vector<std::uint8_t> bytes;
  Status why = ReadWholeFile(input, bytes);
  if (!why) return ConvertResult::Fail(Describe(why));
  // The header's image counts alone can refuse a sprite that no run can hold.
  if (bytes.size() >= 8 && bytes[0] == 'S' && bytes[1] == 'P' &&
      (bytes[4] | bytes[5] << 8) + (bytes[6] | bytes[7] << 8) > kMaxSequenceFiles) {
    return ConvertResult::Fail(Describe(Status::Fail(FormatError::kSequenceTooLong)));
  }
  // The file's bytes and its frames are held together while decoding. A BMP run is written from
  // the frames a row at a time; other formats encode a frame whole, which takes at most about
  // twice its pixels beside the frames (its rows as the encoder wants them, the compressed file)
  // and the compressor's state. That is the writer's, so only the decoding is held to the limit.
  const std::uint64_t decodeNeed = bytes.size() + SprMemoryNeed(bytes);
  if (!CheckMemoryNeed(decodeNeed, bytes.size())) return TooMuch(decodeNeed, bytes.size());
  const ImageFormat* format = RunFormatOf(first);
  const bool streamed = format == nullptr || format->id == ImageFormatId::kBmp;
  const std::uint64_t need =
      streamed ? decodeNeed : decodeNeed + 2 * (decodeNeed - bytes.size()) + (1 << 20);
  if (budget != nullptr && need > hold.bytes()) {
    // Waiting for the larger share while holding the bytes would keep them out of the count:
    // they are let go and read again (from the page cache) once the share is there.
    bytes = std::vector<std::uint8_t>();  // released, not just emptied
    hold = {};
    if (!Reserve(budget, need, hold)) return Stopped();
    if (why = ReadWholeFile(input, bytes); !why) return ConvertResult::Fail(Describe(why));
  }
  FrameSequence frames;
  if (why = DecodeSpr(bytes, frames); !why) return ConvertResult::Fail(Describe(why));
  bytes = std::vector<std::uint8_t>();  // released, not just emptied
  const auto count = static_cast<std::int32_t>(frames.size());
  if (count == 0) return ConvertResult::Fail("no images to convert");
  // Refused before writing anything rather than leaving the first 1000 files behind.
  if (count > kMaxSequenceFiles)
    return ConvertResult::Fail(Describe(Status::Fail(FormatError::kSequenceTooLong)));
  MatchReport matched;
  if (std::string why_not = ConvertTrueColour(frames, settings, matched); !why_not.empty()) {
    return ConvertResult::Fail(why_not);
  }
  matched += ApplyChosenPalette(frames, settings);
  ConvertResult done = ConvertResult::Done(count);
  if (!ReportApproximation(matched, settings, done)) return done;
  std::string reason = CheckPaletteWrite(frames, settings);
  if (!reason.empty()) return ConvertResult::Fail(reason);

  if (!MakeParent(first, reason)) return ConvertResult::Fail(reason);
  if (staged != nullptr) {
    // The run in the format its first file names, put in place by the batch's group commit.
    std::unique_ptr<PendingOutputs> pending = Staging(*staged);
    if (why = WriteImageRun(frames, first, *pending); !why)
      return ConvertResult::Fail(Describe(why));
    staged->staleTail = StaleRunTail(first, frames.size(), listing);
    staged->outputs = std::move(pending);
    staged->run = true;
  } else if (!SaveImageRun(frames, first, &why)) {
    // Replaces whatever is there whole, the files of a longer run included; on failure the old
    // run is as it was or has no first file.
    return ConvertResult::Fail(Describe(why));
  }
  if (reason = WritePaletteIfAsked(frames, settings); !reason.empty())
    return ConvertResult::Fail(reason);
  return done;
}

// The files of the run that `first` names, as the reader finds them.
std::vector<fs::path> RunFiles(const fs::path& first) {
  std::vector<fs::path> files;
  for (int k = 0; k < kMaxSequenceFiles; ++k) {
    fs::path found = FirstExisting(RunFileNames(first, k));
    if (found.empty()) break;
    files.push_back(std::move(found));
  }
  return files;
}

// What reading the run and writing it as an SPR file holds at most: every file's frame, the
// largest file's bytes while it is read, and the SPR writer's buffers, which stay within twice
// the frames plus twice the largest frame. Files that fail to measure end the run there, as
// they end the reader.
std::uint64_t RunToSprNeed(const std::vector<fs::path>& files, std::uint64_t& inputSize) {
  std::uint64_t frames = 0;
  std::uint64_t largestFrame = 0;
  std::uint64_t largestFile = 0;
  inputSize = 0;
  for (const fs::path& file : files) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t need = 0;
    if (!ReadWholeFile(file, bytes) || !MeasureImage(bytes, need)) break;
    frames += need;
    largestFrame = std::max(largestFrame, need);
    largestFile = std::max<std::uint64_t>(largestFile, bytes.size());
    inputSize += bytes.size();
  }
  return 3 * frames + 2 * largestFrame + largestFile;
}

ConvertResult RunToSpr(const fs::path& first, const fs::path& output,
                       const ConvertSettings& settings, MemoryBudget* budget,
                       StagedOutputs* staged) {
  if (std::string reason = ActionFileInTheWay(settings.savePalette); !reason.empty()) {
    return ConvertResult::Fail(reason);
  }
  const std::vector<fs::path> files = RunFiles(first);
  const FolderListing* listing = staged != nullptr ? staged->listing : nullptr;
  if (fs::path in_the_way = InTheWay(files, {output, settings.savePalette}, settings, listing);
      !in_the_way.empty()) {
    return ConvertResult::Skip(in_the_way);
  }
  std::uint64_t inputSize = 0;
  const std::uint64_t need = RunToSprNeed(files, inputSize);
  if (!CheckMemoryNeed(need, inputSize)) return TooMuch(need, inputSize);
  MemoryBudget::Hold hold;
  if (!Reserve(budget, need, hold)) return Stopped();
  FrameSequence frames;
  Status why;
  RunOptions options;
  options.indexed = settings.indexed;
  options.palette = settings.palette ? &*settings.palette : nullptr;
  options.background = settings.background;
  RunReport run;
  const std::int32_t count = LoadImageRun(frames, first, options, &why, &run);
  if (count <= 0) {
    return ConvertResult::Fail(why.error == FormatError::kNoIndexedPalette ? NoPaletteReason()
                                                                           : Describe(why));
  }
  // A run ends at its first missing file. One that is there but unreadable would otherwise cut
  // the sprite short without a word.
  if (count < kMaxSequenceFiles) {
    if (fs::path next = FirstExisting(RunFileNames(first, count)); !next.empty()) {
      return ConvertResult::Fail(WhyUnreadable(next));
    }
  }
  run.match += ApplyChosenPalette(frames, settings);
  ConvertResult done = ConvertResult::Done(count);
  if (!ReportApproximation(run.match, settings, done)) return done;
  if (!run.movedToTrueColourGroup.empty()) {
    const bool one = run.movedToTrueColourGroup.size() == 1;
    done.warnings.push_back(FrameList(run.movedToTrueColourGroup) +
                            (one ? " is true-colour and moves" : " are true-colour and move") +
                            " behind the 8-bit frames in the SPR file (--indexed converts " +
                            (one ? "it" : "them") + " onto the palette)");
  }

  std::string reason = CheckPaletteWrite(frames, settings);
  if (!reason.empty()) return ConvertResult::Fail(reason);
  if (!MakeParent(output, reason)) return ConvertResult::Fail(reason);
  if (staged != nullptr) {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<PendingOutputs> pending = Staging(*staged);
    if (why = EncodeSpr(frames, bytes); why) why = pending->Add(output, bytes);
    if (!why) return ConvertResult::Fail(Describe(why));
    staged->outputs = std::move(pending);
    staged->run = false;
  } else if (!SaveSpr(frames, output, &why)) {
    return ConvertResult::Fail(Describe(why));
  }
  if (reason = WritePaletteIfAsked(frames, settings); !reason.empty())
    return ConvertResult::Fail(reason);
  return done;
}

}  // namespace

PaletteKind SavePaletteKind(const fs::path& path, bool edge) {
  const std::optional<PaletteKind> named = PaletteKindForSuffix(path);
  if (named == PaletteKind::kGimp || named == PaletteKind::kAct) return *named;
  return edge ? PaletteKind::kEdge : PaletteKind::kRaw;
}

ConvertResult ConvertFile(const fs::path& input, InputKind kind, const fs::path& output,
                          const ConvertSettings& settings, MemoryBudget* budget,
                          StagedOutputs* staged) {
  try {
    switch (kind) {
      case InputKind::kSpr:
        return SprToRun(input, output, settings, budget, staged);
      case InputKind::kRun:
        return RunToSpr(input, output, settings, budget, staged);
      case InputKind::kUnknown:
        break;
    }
    return ConvertResult::Fail("neither an SPR file nor the first file of a run");
  } catch (const std::bad_alloc&) {
    return ConvertResult::Fail("out of memory");
  } catch (const std::exception& e) {
    return ConvertResult::Fail(e.what());
  }
}

}  // namespace tessel::cli
