#include "formats/run_io.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "formats/frame_join.h"
#include "formats/names.h"

namespace tessel {
namespace {

// One file of a run as read, before it joins the others.
struct RunFile {
  SpriteFrame frame;
  bool hasColourTable = false;
  bool marksBackground = false;
};

// The palette most of the run's 8-bit files bring (all four bytes of every entry; ties: the
// earliest of them), so that a file whose colour map another program compacted or reordered is
// matched onto the palette the rest share rather than imposing its own. Null when no 8-bit file
// brings one.
const Palette* SharedPalette(const std::vector<RunFile>& files) {
  struct Seen {
    const Palette* palette;
    std::size_t hash;
    std::size_t count;
  };
  std::vector<Seen> distinct;  // in the order the palettes first appear
  for (const RunFile& f : files) {
    if (f.frame.infoHeader.biBitCount != 8 || !f.hasColourTable) continue;
    const Palette& p = f.frame.palette;
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(p.data()), sizeof p));
    auto same = std::find_if(distinct.begin(), distinct.end(),
                             [&](const Seen& d) { return d.hash == hash && *d.palette == p; });
    if (same != distinct.end())
      ++same->count;
    else
      distinct.push_back({&p, hash, 1});
  }
  const Seen* best = nullptr;
  for (const Seen& d : distinct) {
    if (best == nullptr || d.count > best->count) best = &d;
  }
  return best != nullptr ? best->palette : nullptr;
}

std::int32_t ReadRun(FrameSequence& frames, const std::filesystem::path& first,
                     std::u16string_view suffix, RunFileReader read, const RunOptions& options,
                     Status* why, RunReport* report) {
  // Every file is decoded before any joins (the run holds them all anyway): the run's palette
  // depends on all of its 8-bit files.
  std::vector<RunFile> files;
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < kMaxSequenceFiles; ++k) {
    std::filesystem::path name = SequenceFileName(first, k, suffix);
    std::error_code ec;
    if (k > 0 && !std::filesystem::exists(name, ec)) name = SequenceFileNameKeepingCase(first, k);
    RunFile file;
    if (Status s = read(name, bytes, file.frame, file.hasColourTable, file.marksBackground); !s) {
      if (k == 0 && why != nullptr) *why = s;
      break;
    }
    files.push_back(std::move(file));
  }
  std::vector<std::uint8_t>().swap(bytes);
  const Palette* shared = SharedPalette(files);
  const Palette sharedPalette = shared != nullptr ? *shared : Palette{};

  FrameSequence run;
  RunReport result;
  IndexSet held;  // what the frames read so far use, kept up to date instead of rescanned
  JoinOptions join;
  join.approximate = true;
  join.heldIndices = &held;
  bool joinedIndexed = false;
  for (std::size_t k = 0; k < files.size(); ++k) {
    RunFile& file = files[k];
    SpriteFrame& frame = file.frame;
    const bool indexed = frame.infoHeader.biBitCount == 8;
    const FileBackground background =
        file.marksBackground ? FileBackground::kIndexZero : FileBackground::kFollowsColour;
    MatchReport matchedFirst;
    // The first 8-bit file finds no 8-bit frame to match onto: it goes onto the shared palette
    // here, and every later one onto the palette as the files before it left it.
    if (indexed && !joinedIndexed && file.hasColourTable && shared != nullptr &&
        frame.palette != sharedPalette) {
      MatchPalette(sharedPalette, frame, held, &matchedFirst, background);
    }
    join.fileMarksBackground = file.marksBackground;
    JoinPlan plan;
    if (Status s = PlanJoin(run, static_cast<std::uint32_t>(-1), JoinKind::kAppend,
                            std::move(frame), file.hasColourTable, join, plan);
        !s) {
      if (k == 0 && why != nullptr) *why = s;
      break;
    }
    plan.report.match += matchedFirst;
    if (plan.report.match.approximated())
      result.approximated.push_back(static_cast<std::int32_t>(k));
    result.match += plan.report.match;
    held |= UsedIndices(plan.frame);
    joinedIndexed = joinedIndexed || indexed;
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

std::int32_t LoadRun(FrameSequence& frames, const std::filesystem::path& first,
                     std::u16string_view suffix, RunFileReader read, const RunOptions& options,
                     Status* why, RunReport* report) {
  try {
    return ReadRun(frames, first, suffix, read, options, why, report);
  } catch (const std::bad_alloc&) {
    // The run read so far is dropped rather than kept as a shorter sprite.
    if (why != nullptr) *why = Status::Fail(FormatError::kOutOfMemory);
    return 0;
  }
}

std::vector<std::filesystem::path> StaleRunTail(const std::filesystem::path& first,
                                                std::u16string_view suffix, std::size_t count,
                                                const FolderListing* listing) {
  std::vector<std::filesystem::path> tail;
  for (int k = static_cast<int>(count); k > 0 && k < kMaxSequenceFiles; ++k) {
    bool found = false;
    for (std::filesystem::path name :
         {SequenceFileName(first, k, suffix), SequenceFileNameKeepingCase(first, k)}) {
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

Status WriteRun(const FrameSequence& frames, const std::filesystem::path& first,
                std::u16string_view suffix, const RunFileWriter& write, PendingOutputs& pending) {
  // Refused before writing anything: the first 1000 files alone would pass for the whole sprite.
  if (frames.size() > static_cast<std::size_t>(kMaxSequenceFiles)) {
    return Status::Fail(FormatError::kSequenceTooLong);
  }
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const SpriteFrame& frame = frames[k];
    Status s = pending.Add(SequenceFileName(first, static_cast<int>(k), suffix),
                           [&frame, &write](OutputSink& sink) { return write(frame, sink); });
    if (!s) {
      s.item = static_cast<std::int32_t>(k);
      return s;
    }
  }
  return Status::Ok();
}

Status SaveRun(const FrameSequence& frames, const std::filesystem::path& first,
               std::u16string_view suffix, const RunFileWriter& write) {
  if (frames.empty()) return Status::Ok();
  // Every file is written and flushed as a temporary before the run on disk changes at all.
  PendingOutputs pending;
  if (Status s = WriteRun(frames, first, suffix, write, pending); !s) return s;
  return pending.CommitRun(StaleRunTail(first, suffix, frames.size()));
}

}  // namespace tessel
