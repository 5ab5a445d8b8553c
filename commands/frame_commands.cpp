// The frame menu's file commands, deleting a frame, and files dropped on the window.
#include <cstdint>

#include "commands/main_commands.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/bmp.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "frames/sprite_frame.h"

namespace tessel {
namespace {

// Frame indices cross into the formats library as unsigned; an index that is not a frame (there
// is none below zero) must stay one rather than wrap onto a real frame.
std::uint32_t FrameIndex(int index) {
  return index < 0 ? UINT32_MAX : static_cast<std::uint32_t>(index);
}

}  // namespace

std::optional<std::int32_t> CMainCommands::AskAndLoadBmpFrame(int suggestedNumber,
                                                              std::uint32_t index) {
  const auto path =
      AskForFile(FileRequestKind::kOpen, u"bmp", filters::kBmp, NumberedBmpName(suggestedNumber));
  if (!path) return std::nullopt;
  const auto file = NativePath(*path);
  if (!file) return -1;
  return LoadBmpFrame(index, *file, m_approximate != 0);
}

void CMainCommands::OnReplaceFrame() {
  const std::uint32_t index = FrameIndex(m_current);
  const auto count = AskAndLoadBmpFrame(m_current, index);
  if (!count) return;
  if (*count > 0) {
    // The new frame stands before the one it replaces.
    if (index != UINT32_MAX) DeleteFrame(index + 1);
    window_.SetStatusText(messages::kReplaced);
    window_.ShowFrame(m_current);
  } else {
    window_.SetStatusText(messages::kReplaceFailed);
  }
}

void CMainCommands::OnInsertFrame() {
  const auto count = AskAndLoadBmpFrame(m_current, FrameIndex(m_current));
  if (!count) return;
  if (*count > 0) {
    window_.SetStatusText(messages::kInserted);
    window_.SetFrameCount(*count, m_current);
  } else {
    window_.SetStatusText(messages::kInsertFailed);
  }
}

void CMainCommands::OnSaveFrame() {
  const auto path =
      AskForFile(FileRequestKind::kSave, u"bmp", filters::kBmp, NumberedBmpName(m_current, u"new"));
  if (!path) return;
  const auto file = NativePath(*path);
  window_.SetStatusText(file && SaveFrameBmp(FrameIndex(m_current), *file) ? messages::kSaved
                                                                           : messages::kSaveFailed);
}

void CMainCommands::OnAppendFrame() {
  // The scroll bar's upper end is -1 while no frame is shown, so an empty list suggests 000.
  const auto count = AskAndLoadBmpFrame(window_.FrameScrollMax() + 1, UINT32_MAX);
  if (!count) return;
  if (*count > 0) {
    window_.SetStatusText(messages::kAppended);
    window_.SetFrameCount(*count, m_current);
  } else {
    window_.SetStatusText(messages::kAppendFailed);
  }
}

void CMainCommands::OnDeleteFrame() {
  const std::int32_t count = DeleteFrame(FrameIndex(m_current));
  window_.SetStatusText(messages::kDeleted);
  window_.SetFrameCount(count, m_current);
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
  } else if (HasSuffixIgnoringAsciiCase(name, u".pal")) {
    // A palette is taken only once something has been loaded or saved under a name.
    if (!m_baseName.empty()) LoadPaletteFrom(path, false);
  }
}

}  // namespace tessel
