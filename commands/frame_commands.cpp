// The frame menu's file commands, deleting a frame, and files dropped on the window.
#include <cstdint>
#include <new>

#include "commands/join_edit.h"
#include "commands/main_commands.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/bmp.h"
#include "formats/file_io.h"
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

std::optional<bool> CMainCommands::AskAndJoinBmpFrame(int suggestedNumber, std::uint32_t index,
                                                      JoinKind kind) {
  const auto path =
      AskForFile(FileRequestKind::kOpen, u"bmp", filters::kBmp, NumberedBmpName(suggestedNumber));
  if (!path) return std::nullopt;
  const auto file = NativePath(*path);
  if (!file) return false;
  SpriteFrame frame;
  bool hasColourTable = false;
  try {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(*file, bytes) || !DecodeBmp(bytes, frame, hasColourTable)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::unique_ptr<Edit> edit;
  JoinOptions options;
  options.approximate = m_approximate != 0;
  const Status joined = JoinFrameEdit(m_document.frames, index, kind, std::move(frame),
                                      hasColourTable, options, edit);
  if (!joined) return false;
  Record(std::move(edit));
  return true;
}

void CMainCommands::OnReplaceFrame() {
  const FrameChangeProbe probe = ProbeFrames(FrameChangeKind::kReplace, FrameIndex(m_current));
  const auto joined = AskAndJoinBmpFrame(m_current, FrameIndex(m_current), JoinKind::kReplace);
  if (!joined) return;
  if (*joined) {
    window_.SetStatusText(messages::kReplaced);
    window_.ShowFrame(m_current);
    CheckActionFile(probe, messages::kReplaced);
  } else {
    window_.SetStatusText(messages::kReplaceFailed);
  }
}

void CMainCommands::OnInsertFrame() {
  // An index past the last frame appends, as the frame reader always has.
  const std::uint32_t index = FrameIndex(m_current);
  const JoinKind kind = index < m_document.frames.size() ? JoinKind::kInsert : JoinKind::kAppend;
  const FrameChangeProbe probe = ProbeFrames(
      kind == JoinKind::kInsert ? FrameChangeKind::kInsert : FrameChangeKind::kAppend, index);
  const auto joined = AskAndJoinBmpFrame(m_current, index, kind);
  if (!joined) return;
  if (*joined) {
    window_.SetStatusText(messages::kInserted);
    window_.SetFrameCount(HeldFrames(), m_current);
    CheckActionFile(probe, messages::kInserted);
  } else {
    window_.SetStatusText(messages::kInsertFailed);
  }
}

void CMainCommands::OnSaveFrame() {
  const auto path =
      AskForFile(FileRequestKind::kSave, u"bmp", filters::kBmp, NumberedBmpName(m_current, u"new"));
  if (!path) return;
  const auto file = NativePath(*path);
  window_.SetStatusText(file && SaveFrameBmp(m_document.frames, FrameIndex(m_current), *file)
                            ? messages::kSaved
                            : messages::kSaveFailed);
}

void CMainCommands::OnAppendFrame() {
  // The number the new frame will have: 000 for an empty list.
  const FrameChangeProbe probe = ProbeFrames(FrameChangeKind::kAppend, UINT32_MAX);
  const auto joined = AskAndJoinBmpFrame(HeldFrames(), UINT32_MAX, JoinKind::kAppend);
  if (!joined) return;
  if (*joined) {
    window_.SetStatusText(messages::kAppended);
    window_.SetFrameCount(HeldFrames(), m_current);
    CheckActionFile(probe, messages::kAppended);
  } else {
    window_.SetStatusText(messages::kAppendFailed);
  }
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
  CheckActionFile(probe, messages::kDeleted);
}

void CMainCommands::OnDropFiles(const std::vector<std::u16string>& paths) {
  if (paths.empty()) return;
  const std::u16string& path = paths.front();
  const std::u16string_view name(path);
  if (HasSuffixIgnoringAsciiCase(name, u".spr")) {
    LoadSprFrom(path);
  } else if (HasSuffixIgnoringAsciiCase(name, u"_000.bmp")) {
    LoadBmpSequenceFrom(path);
  } else if (HasSuffixIgnoringAsciiCase(name, u".bmp")) {
    window_.SetStatusText(messages::kLoadFailedFirstFile);
  } else if (HasSuffixIgnoringAsciiCase(name, u".act")) {
    LoadActionFileFrom(path);
  } else if (HasSuffixIgnoringAsciiCase(name, u".pal")) {
    // A palette is taken only once something has been loaded or saved under a name.
    if (!m_baseName.empty()) LoadPaletteFrom(path, false);
  }
}

}  // namespace tessel
