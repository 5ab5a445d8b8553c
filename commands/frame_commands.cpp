// The frame menu's file commands, deleting a frame, and files dropped on the window.
#include <cstdint>
#include <new>

#include "commands/details.h"
#include "commands/join_edit.h"
#include "commands/main_commands.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/bmp.h"
#include "formats/file_io.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "frames/sprite_frame.h"

namespace tessel {
namespace {

// Frame indices cross into the formats library as unsigned; an index that is not a frame (there
// is none below zero) must stay one rather than wrap onto a real frame.
std::uint32_t FrameIndex(int index) {
  return index < 0 ? UINT32_MAX : static_cast<std::uint32_t>(index);
}

}  // namespace

std::optional<CMainCommands::JoinOutcome> CMainCommands::AskAndJoinFrame(int suggestedNumber,
                                                                         std::uint32_t index,
                                                                         JoinKind kind) {
  const auto path = AskForImageFile(FileRequestKind::kOpen, NumberedImageName(suggestedNumber));
  if (!path) return std::nullopt;
  JoinOutcome outcome;
  const auto file = NativePath(*path);
  if (!file) {
    outcome.status = Status::Fail(FormatError::kOpenFailed);
    return outcome;
  }
  SpriteFrame frame;
  bool hasColourTable = false;
  bool marksBackground = false;
  try {
    outcome.status = ReadImageFile(*file, frame, hasColourTable, nullptr, &marksBackground);
  } catch (const std::bad_alloc&) {
    outcome.status = Status::Fail(FormatError::kOutOfMemory);
  }
  if (!outcome.status) return outcome;
  const bool trueColour = frame.infoHeader.biBitCount == 24;
  outcome.fileBits = trueColour && !frame.alpha.empty() ? 32 : frame.infoHeader.biBitCount;

  const FrameSequence& frames = m_document.frames;
  JoinOptions options;
  options.approximate = m_approximate != 0;
  options.fileMarksBackground = marksBackground;
  const bool positional = kind != JoinKind::kAppend;
  const std::size_t skip = kind == JoinKind::kReplace ? index : frames.size();
  IndexSet held;
  try {
    held = UsedIndices(frames, skip);
  } catch (const std::bad_alloc&) {
    outcome.status = Status::Fail(FormatError::kOutOfMemory);
    return outcome;
  }
  options.heldIndices = &held;
  // A true-colour file meeting 8-bit frames: with approximation on, the user chooses between
  // its nearest colours on the sprite's palette and (appending) a 32-bit image. With it off,
  // PlanJoin refuses it at an 8-bit frame and appends it as a 32-bit image, as it always has.
  bool meetsIndexed = false;
  if (positional) {
    meetsIndexed = index < frames.size() && frames[index].infoHeader.biBitCount == 8;
  } else {
    for (const SpriteFrame& f : frames)
      meetsIndexed = meetsIndexed || f.infoHeader.biBitCount == 8;
  }
  if (trueColour && meetsIndexed && options.approximate) {
    const TrueColourAnswer answer =
        window_.AskTrueColour({.fileBits = outcome.fileBits, .mayKeep = !positional});
    switch (answer.choice) {
      case TrueColourChoice::kConvert:
        options.trueColour = TrueColourPolicy::kConvert;
        options.background = answer.background;
        break;
      case TrueColourChoice::kKeep:
        if (positional) return std::nullopt;  // not offered: treated as a cancel
        options.trueColour = TrueColourPolicy::kKeep;
        break;
      case TrueColourChoice::kCancel:
        return std::nullopt;
    }
  }
  std::unique_ptr<Edit> edit;
  outcome.status = JoinFrameEdit(m_document.frames, index, kind, std::move(frame), hasColourTable,
                                 options, edit, &outcome.report);
  if (outcome.status) Record(std::move(edit));
  return outcome;
}

StatusPieces CMainCommands::ShowJoin(const JoinOutcome& outcome, std::u16string_view done,
                                     std::u16string_view failed) {
  StatusPieces line{{outcome.status ? done : failed, {}}};
  if (outcome.status) {
    AddJoinDetail(line, outcome.report, outcome.fileBits);
  } else {
    AddFailureDetail(line, outcome.status);
  }
  window_.SetStatusPieces(line);
  return line;
}

void CMainCommands::OnReplaceFrame() {
  const FrameChangeProbe probe = ProbeFrames(FrameChangeKind::kReplace, FrameIndex(m_current));
  const auto joined = AskAndJoinFrame(m_current, FrameIndex(m_current), JoinKind::kReplace);
  if (!joined) return;
  const StatusPieces said = ShowJoin(*joined, messages::kReplaced, messages::kReplaceFailed);
  if (!joined->status) return;
  window_.ShowFrame(m_current);
  CheckActionFile(probe, said);
}

void CMainCommands::OnInsertFrame() {
  // An index past the last frame appends, as the frame reader always has.
  const std::uint32_t index = FrameIndex(m_current);
  const JoinKind kind = index < m_document.frames.size() ? JoinKind::kInsert : JoinKind::kAppend;
  const FrameChangeProbe probe = ProbeFrames(
      kind == JoinKind::kInsert ? FrameChangeKind::kInsert : FrameChangeKind::kAppend, index);
  const auto joined = AskAndJoinFrame(m_current, index, kind);
  if (!joined) return;
  const StatusPieces said = ShowJoin(*joined, messages::kInserted, messages::kInsertFailed);
  if (!joined->status) return;
  window_.SetFrameCount(HeldFrames(), m_current);
  CheckActionFile(probe, said);
}

void CMainCommands::OnSaveFrame() {
  const auto path = AskForImageFile(FileRequestKind::kSave, NumberedImageName(m_current, u"new"));
  if (!path) return;
  const auto file = NativePath(*path);
  window_.SetStatusText(
      file && SaveFrameFile(m_document.frames, FrameIndex(m_current), *file, nullptr)
          ? messages::kSaved
          : messages::kSaveFailed);
}

void CMainCommands::OnAppendFrame() {
  // The number the new frame will have: 000 for an empty list.
  const FrameChangeProbe probe = ProbeFrames(FrameChangeKind::kAppend, UINT32_MAX);
  const auto joined = AskAndJoinFrame(HeldFrames(), UINT32_MAX, JoinKind::kAppend);
  if (!joined) return;
  const StatusPieces said = ShowJoin(*joined, messages::kAppended, messages::kAppendFailed);
  if (!joined->status) return;
  window_.SetFrameCount(HeldFrames(), m_current);
  CheckActionFile(probe, said);
}

void CMainCommands::OnDeleteFrame() {
  const FrameChangeProbe probe = ProbeFrames(FrameChangeKind::kDelete, FrameIndex(m_current));
  // Without memory for the record of the step, nothing is deleted.
  try {
    Record(DeleteFrameEdit(m_document.frames, FrameIndex(m_current)));
  } catch (const std::bad_alloc&) {
  }
  window_.SetStatusText(messages::kDeleted);
  window_.SetFrameCount(HeldFrames(), m_current);
  CheckActionFile(probe, {{messages::kDeleted, {}}});
}

void CMainCommands::OnDropFiles(const std::vector<std::u16string>& paths) {
  if (paths.empty()) return;
  const std::u16string& path = paths.front();
  const std::u16string_view name(path);
  const auto file = NativePath(path);
  if (HasSuffixIgnoringAsciiCase(name, u".spr")) {
    LoadSprFrom(path);
  } else if (file && RunFormat(*file) != nullptr) {
    LoadBmpSequenceFrom(path);
  } else if (file && ImageFormatForSuffix(*file) != nullptr) {
    // A single image file is no run: the run is opened from its first file.
    window_.SetStatusText(messages::kLoadFailedFirstFile);
  } else if (HasSuffixIgnoringAsciiCase(name, u".act")) {
    LoadActionFileFrom(path);
  } else if (HasSuffixIgnoringAsciiCase(name, u".pal")) {
    // A palette is taken only once something has been loaded or saved under a name.
    if (!m_baseName.empty()) LoadPaletteFrom(path, false);
  }
}

}  // namespace tessel
