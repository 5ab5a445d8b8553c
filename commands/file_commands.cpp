// The file menu: SPR files, numbered BMP runs and palette files.
#include "commands/main_commands.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/bmp.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/spr.h"
#include "frames/sprite_frame.h"

namespace tessel {
namespace {

constexpr std::u16string_view kSprSuffix = u".spr";
constexpr std::u16string_view kRunSuffix = u"_000.bmp";
constexpr std::u16string_view kPalSuffix = u".pal";

}  // namespace

void CMainCommands::LoadSprFrom(const std::u16string& path) {
  const auto file = NativePath(path);
  const std::int32_t count = file ? LoadSpr(*file) : -1;
  if (count > 0) {
    m_baseName = BaseName(path, kSprSuffix.size());
    window_.SetStatusText(messages::kLoaded);
    window_.SetFrameCount(count, 0);
  } else if (count == 0) {
    window_.SetStatusText(messages::kNoImages);
    window_.SetFrameCount(0, 0);
  } else {
    // The reader keeps the frames it had when it fails, so they stay on show.
    window_.SetStatusText(messages::kLoadFailedColours);
    window_.SetFrameCount(HeldFrames(), m_current);
  }
}

void CMainCommands::LoadBmpSequenceFrom(const std::u16string& path) {
  const auto file = NativePath(path);
  const std::int32_t count = file ? LoadBmpSequence(*file) : 0;
  if (count > 0) {
    m_baseName = BaseName(path, kRunSuffix.size());
    window_.SetStatusText(messages::kLoaded);
    window_.SetFrameCount(count, 0);
  } else {
    window_.SetStatusText(messages::kLoadFailedColours);
    window_.SetFrameCount(HeldFrames(), m_current);
  }
}

void CMainCommands::LoadPaletteFrom(const std::u16string& path, bool approximate) {
  const auto file = NativePath(path);
  if (file && LoadPalette(*file, approximate)) {
    window_.SetStatusText(messages::kLoaded);
    window_.ShowFrame(m_current);
  } else {
    window_.SetStatusText(messages::kLoadFailedFormat);
  }
}

void CMainCommands::OnLoadSpr() {
  const auto path = AskForFile(FileRequestKind::kOpen, u"spr", filters::kSpr, {});
  if (!path) return;
  LoadSprFrom(*path);
}

void CMainCommands::OnSaveSpr() {
  std::u16string initial = m_baseName.empty() ? u"new.spr" : BaseNameWith(kSprSuffix);
  const auto path = AskForFile(FileRequestKind::kSave, u"spr", filters::kSpr, std::move(initial));
  if (!path) return;
  const auto file = NativePath(*path);
  if (file && SaveSpr(*file)) {
    m_baseName = BaseName(*path, kSprSuffix.size());
    window_.SetStatusText(messages::kSaved);
  } else {
    window_.SetStatusText(messages::kSaveFailed);
  }
}

void CMainCommands::OnLoadBmpSequence() {
  const auto path = AskForFile(FileRequestKind::kOpen, u"bmp", filters::kBmp, {});
  if (!path) return;
  if (!HasSuffixIgnoringAsciiCase(std::u16string_view(*path), kRunSuffix)) {
    window_.SetStatusText(messages::kLoadFailedFirstFile);
    return;
  }
  LoadBmpSequenceFrom(*path);
}

void CMainCommands::OnSaveBmpSequence() {
  std::u16string initial = m_baseName.empty() ? u"new_000.bmp" : BaseNameWith(kRunSuffix);
  const auto path = AskForFile(FileRequestKind::kSave, u"bmp", filters::kBmp, std::move(initial));
  if (!path) return;
  if (!HasSuffixIgnoringAsciiCase(std::u16string_view(*path), kRunSuffix)) {
    window_.SetStatusText(messages::kSaveFailedFirstFile);
    return;
  }
  const auto file = NativePath(*path);
  if (file && SaveBmpSequence(*file)) {
    m_baseName = BaseName(*path, kRunSuffix.size());
    window_.SetStatusText(messages::kSaved);
  } else {
    window_.SetStatusText(messages::kSaveFailed);
  }
}

void CMainCommands::OnLoadPalette() {
  const auto path =
      AskForFile(FileRequestKind::kOpen, u"pal", filters::kPal, BaseNameWith(kPalSuffix));
  if (!path) return;
  LoadPaletteFrom(*path, false);
}

void CMainCommands::OnApproximateToPalette() {
  const auto path =
      AskForFile(FileRequestKind::kOpen, u"pal", filters::kPal, BaseNameWith(kPalSuffix));
  if (!path) return;
  LoadPaletteFrom(*path, true);
}

void CMainCommands::SavePaletteTo(std::u16string_view filter, bool edge) {
  const auto path = AskForFile(FileRequestKind::kSave, u"pal", filter, BaseNameWith(kPalSuffix));
  if (!path) return;
  const auto file = NativePath(*path);
  window_.SetStatusText(file && SavePalette(*file, edge) ? messages::kSaved
                                                         : messages::kSaveFailed);
}

void CMainCommands::OnSavePalette() {
  SavePaletteTo(filters::kRagnarokPal, false);
}

void CMainCommands::OnSaveEdgePalette() {
  SavePaletteTo(filters::kEdgePal, true);
}

}  // namespace tessel
