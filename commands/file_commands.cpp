// The file menu: SPR files, numbered BMP runs and palette files.
#include <new>

#include "commands/edit_history.h"
#include "commands/main_commands.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/bmp.h"
#include "formats/file_io.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/spr.h"
#include "frames/sprite_frame.h"

namespace tessel {
namespace {

constexpr std::u16string_view kSprSuffix = u".spr";
constexpr std::u16string_view kRunSuffix = u"_000.bmp";
constexpr std::u16string_view kPalSuffix = u".pal";

// Reads a palette file of either layout.
bool ReadPaletteFile(const std::filesystem::path& path, Palette& palette) {
  std::vector<std::uint8_t> bytes;
  return ReadWholeFile(path, bytes).ok() && DecodePalette(bytes, palette).ok();
}

}  // namespace

void CMainCommands::LoadSprFrom(const std::u16string& path) {
  const auto file = NativePath(path);
  // Read aside first: a file that fails leaves the work alone without a question.
  FrameSequence loaded;
  const std::int32_t count = file ? LoadSpr(loaded, *file) : -1;
  if (count < 0) {
    window_.SetStatusText(messages::kLoadFailedColours);
    window_.SetFrameCount(HeldFrames(), m_current);
    return;
  }
  if (!TakeLoadedFrames(loaded)) return;
  if (count > 0) {
    m_baseName = BaseName(path, kSprSuffix.size());
    m_document.location = path;
    SayLoadedWithActionFile(path, messages::kLoaded);
    window_.SetFrameCount(count, 0);
  } else {
    window_.SetStatusText(messages::kNoImages);
    window_.SetFrameCount(0, 0);
  }
}

void CMainCommands::LoadBmpSequenceFrom(const std::u16string& path) {
  const auto file = NativePath(path);
  FrameSequence loaded;
  const std::int32_t count = file ? LoadBmpSequence(loaded, *file) : 0;
  if (count <= 0) {
    window_.SetStatusText(messages::kLoadFailedColours);
    window_.SetFrameCount(HeldFrames(), m_current);
    return;
  }
  if (!TakeLoadedFrames(loaded)) return;
  m_baseName = BaseName(path, kRunSuffix.size());
  m_document.location = path;
  window_.SetStatusText(messages::kLoaded);
  window_.SetFrameCount(count, 0);
}

void CMainCommands::LoadPaletteFrom(const std::u16string& path, bool approximate) {
  const auto file = NativePath(path);
  Palette palette{};
  if (m_document.frames.empty() || !file || !ReadPaletteFile(*file, palette)) {
    window_.SetStatusText(messages::kLoadFailedFormat);
    return;
  }
  try {
    Record(approximate ? ApproximatePaletteEdit(m_document.frames, palette)
                       : ImposePaletteEdit(m_document.frames, palette));
  } catch (const std::bad_alloc&) {
    window_.SetStatusText(messages::kLoadFailedFormat);
    return;
  }
  window_.SetStatusText(messages::kLoaded);
  window_.ShowFrame(m_current);
}

bool CMainCommands::RestoreRecoveryCopy(const std::filesystem::path& copy,
                                        const std::u16string& location) {
  FrameSequence loaded;
  if (LoadSpr(loaded, copy) <= 0) return false;
  if (!TakeLoadedFrames(loaded)) return false;
  m_document.history.Forget();  // not saved where it belongs yet
  m_document.location = location;
  const bool run = HasSuffixIgnoringAsciiCase(std::u16string_view(location), kRunSuffix);
  if (!location.empty()) {
    m_baseName = BaseName(location, run ? kRunSuffix.size() : kSprSuffix.size());
  }
  window_.SetStatusText(messages::kRestored);
  window_.SetFrameCount(HeldFrames(), 0);
  ShowModified();
  return true;
}

void CMainCommands::OnLoadSpr() {
  const auto path = AskForFile(FileRequestKind::kOpen, u"spr", filters::kSpr, {});
  if (!path) return;
  LoadSprFrom(*path);
}

bool CMainCommands::SaveSprAsked() {
  std::u16string initial = m_baseName.empty() ? u"new.spr" : BaseNameWith(kSprSuffix);
  const auto path = AskForFile(FileRequestKind::kSave, u"spr", filters::kSpr, std::move(initial));
  if (!path) return false;
  const auto file = NativePath(*path);
  if (!file || !SaveSpr(m_document.frames, *file)) {
    window_.SetStatusText(messages::kSaveFailed);
    return false;
  }
  m_baseName = BaseName(*path, kSprSuffix.size());
  m_document.location = *path;
  if (!SaveActionFileBeside(*file)) return false;
  m_document.history.MarkSaved();
  window_.SetStatusText(messages::kSaved);
  ShowModified();
  return true;
}

void CMainCommands::OnSaveSpr() {
  SaveSprAsked();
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
  if (file && SaveBmpSequence(m_document.frames, *file)) {
    m_baseName = BaseName(*path, kRunSuffix.size());
    m_document.location = *path;
    // The run holds the whole document as it stands.
    m_document.history.MarkSaved();
    window_.SetStatusText(messages::kSaved);
    ShowModified();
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
  window_.SetStatusText(file && SavePalette(m_document.frames, *file, edge)
                            ? messages::kSaved
                            : messages::kSaveFailed);
}

void CMainCommands::OnSavePalette() {
  SavePaletteTo(filters::kRagnarokPal, false);
}

void CMainCommands::OnSaveEdgePalette() {
  SavePaletteTo(filters::kEdgePal, true);
}

}  // namespace tessel
