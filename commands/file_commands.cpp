// The file menu: SPR files, numbered runs of image files and palette files.
#include <array>
#include <new>
#include <string>

#include "commands/details.h"
#include "commands/edit_history.h"
#include "commands/main_commands.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/bmp.h"
#include "formats/file_io.h"
#include "formats/image_run.h"
#include "formats/names.h"
#include "formats/palette_file.h"
#include "formats/spr.h"
#include "frames/sprite_frame.h"

namespace tessel {
namespace {

constexpr std::u16string_view kSprSuffix = u".spr";
constexpr std::u16string_view kPalSuffix = u".pal";

// The format of the run whose first file `path` names (walk_000.bmp, walk_000.png), or null.
const ImageFormat* RunFormatOf(std::u16string_view path) {
  const auto file = NativePath(path);
  return file ? RunFormat(*file) : nullptr;
}

// The characters a run's first-file name has beyond its base name: "_000" and the suffix.
std::size_t RunSuffixLength(const ImageFormat& format) {
  // For walk_000.bmp this is 4 + 4 = 8, which leaves "walk".
  return 4 + format.suffix().size();
}

// Reads a palette file of any layout, recognised by its content.
Status ReadPaletteFile(const std::filesystem::path& path, Palette& palette) {
  std::vector<std::uint8_t> bytes;
  // The size limit keeps a large file picked by mistake from being read whole.
  if (Status s = ReadWholeFile(path, bytes, kMaxPaletteFileSize); !s) return s;
  return DecodePalette(bytes, palette);
}

// The palette filters in the order the dialogs offer them, each with the layout it writes.
struct PaletteFilter {
  std::u16string_view filter;
  PaletteKind kind;
};
// SavePaletteTo reorders these, so the filter index a dialog returns counts in its `offered` list,
// not in this one.
constexpr std::array kPaletteSaveFilters = {
    PaletteFilter{filters::kRagnarokPal, PaletteKind::kRaw},
    PaletteFilter{filters::kEdgePal, PaletteKind::kEdge},
    PaletteFilter{filters::kJascPal, PaletteKind::kJasc},
    PaletteFilter{filters::kGimpPal, PaletteKind::kGimp},
    PaletteFilter{filters::kPhotoshopPal, PaletteKind::kAct},
    PaletteFilter{filters::kRiffPal, PaletteKind::kRiff},
};

// Every layout a palette can be read from, after the "PALファイル" filter.
std::vector<std::u16string> PaletteOpenFilters() {
  // The chosen filter does not affect the reading: the load commands pass on the path alone, and
  // DecodePalette goes by content.
  return {std::u16string(filters::kPalettes), std::u16string(filters::kJascPal),
          std::u16string(filters::kGimpPal), std::u16string(filters::kPhotoshopPal),
          std::u16string(filters::kRiffPal)};
}

// The name a GIMP palette carries: the file name without its folder and suffix, as UTF-8.
std::string PaletteName(const std::filesystem::path& path) {
  const std::u8string stem = path.stem().u8string();
  // The bytes are copied one by one from char8_t to char, so the text stays UTF-8; a path without
  // a stem gets the fixed name.
  return stem.empty() ? std::string("Tessel") : std::string(stem.begin(), stem.end());
}

}  // namespace

// `text` stands alone when AddFailureDetail has nothing to add for `why`.
void CMainCommands::ShowLoadFailure(std::u16string_view text, const Status& why) {
  StatusPieces line{{text, {}}};
  AddFailureDetail(line, why);
  window_.SetStatusPieces(line);
}

void CMainCommands::LoadSprFrom(const std::u16string& path) {
  const auto file = NativePath(path);
  // Read aside first: a file that fails leaves the work alone without a question.
  FrameSequence loaded;
  Status why;
  // A path that gives no native file takes the same way out as a failed read.
  const std::int32_t count = file ? LoadSpr(loaded, *file, &why) : -1;
  if (count < 0) {
    ShowLoadFailure(messages::kLoadFailedColours, why);
    window_.SetFrameCount(HeldFrames(), m_current);
    return;
  }
  // On a refusal the command ends here, before name and location are changed to those of the new
  // file.
  if (!TakeLoadedFrames(loaded)) return;
  // Zero images is not a failure: the empty sequence has been taken, and the window is told of 0
  // frames.
  if (count > 0) {
    m_baseName = BaseName(path, kSprSuffix.size());
    m_document.location = path;
    // Document::TakeFrames clears the action slot, so an action file can only be read once the
    // frames have been taken.
    SayLoadedWithActionFile(path, messages::kLoaded);
    window_.SetFrameCount(count, 0);
  } else {
    window_.SetStatusText(messages::kNoImages);
    window_.SetFrameCount(0, 0);
  }
}

void CMainCommands::LoadBmpSequenceFrom(const std::u16string& path) {
  const auto file = NativePath(path);
  const ImageFormat* format = file ? RunFormat(*file) : nullptr;
  FrameSequence loaded;
  Status why;
  RunReport report;
  // Zero counts as a failure here, unlike in LoadSprFrom, and also stands for a name that is not
  // the first file of a run.
  const std::int32_t count =
      format != nullptr ? LoadImageRun(loaded, *file, RunOptions{}, &why, &report) : 0;
  if (count <= 0) {
    ShowLoadFailure(messages::kLoadFailedColours, why);
    window_.SetFrameCount(HeldFrames(), m_current);
    return;
  }
  if (!TakeLoadedFrames(loaded)) return;
  // `format` cannot be null here, since a null one left `count` at 0.
  m_baseName = BaseName(path, RunSuffixLength(*format));
  m_document.location = path;
  StatusPieces line{{messages::kLoaded, {}}};
  AddMatchDetail(line, report.match);
  window_.SetStatusPieces(line);
  window_.SetFrameCount(count, 0);
}

// Reads the palette completely before any frame changes, then either remaps the pixels onto it or
// puts it in place of the old palettes, as one undoable edit.
void CMainCommands::LoadPaletteFrom(const std::u16string& path, bool approximate) {
  const auto file = NativePath(path);
  Palette palette{};
  Status why = Status::Fail(FormatError::kOpenFailed);
  // The order matters: `*file` is used only once `file` is known to hold a path, and without
  // frames or a path `why` keeps kOpenFailed.
  if (m_document.frames.empty() || !file || !(why = ReadPaletteFile(*file, palette))) {
    ShowLoadFailure(messages::kLoadFailedFormat, why);
    return;
  }
  StatusPieces line{{messages::kLoaded, {}}};
  try {
    if (approximate) {
      MatchReport report;
      // The edit function has changed the frames by the time Record receives the edit, which is
      // null when nothing changed.
      Record(ApproximatePaletteEdit(m_document.frames, palette, &report));
      AddMatchDetail(line, report);
    } else {
      std::uint32_t recoloured = 0;
      Record(ImposePaletteEdit(m_document.frames, palette, &recoloured));
      if (recoloured > 0) line.push_back({messages::kDetailRecoloured, {NumberText(recoloured)}});
    }
  } catch (const std::bad_alloc&) {
    // The edit functions throw with the frames unchanged, so there is nothing to redraw.
    window_.SetStatusText(messages::kLoadFailedFormat);
    return;
  }
  window_.SetStatusPieces(line);
  // Neither edit adds or removes frames, so drawing the current one again is enough.
  window_.ShowFrame(m_current);
}

// Loads the frames from `copy` but names the document after `location`, so that a later save
// offers the name of the work and not that of the copy.
bool CMainCommands::RestoreRecoveryCopy(const std::filesystem::path& copy,
                                        const std::u16string& location) {
  FrameSequence loaded;
  // A copy without images is turned down as well, before the open document is touched.
  if (LoadSpr(loaded, copy) <= 0) return false;
  if (!TakeLoadedFrames(loaded)) return false;
  // Must follow the taking of the frames, which starts a history that counts as saved.
  m_document.history.Forget();  // not saved where it belongs yet
  m_document.location = location;
  const ImageFormat* run = RunFormatOf(location);
  if (!location.empty()) {
    // A run loses its number and suffix, a sprite its suffix only: walk_000.bmp and walk.spr both
    // give "walk".
    m_baseName = BaseName(location, run != nullptr ? RunSuffixLength(*run) : kSprSuffix.size());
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

// Returns true only when the sprite and its action file have both been dealt with; a cancelled
// dialog gives false, just as a failed write does, so a caller can stop what it was about to do.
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
  // The sprite is on disk by now and the document carries its name, but the history is not marked
  // saved until this succeeds too.
  if (!SaveActionFileBeside(*file)) return false;
  m_document.history.MarkSaved();
  window_.SetStatusText(messages::kSaved);
  ShowModified();
  return true;
}

void CMainCommands::OnSaveSpr() {
  // The result is for callers that go on after saving; the menu item has nothing more to do.
  SaveSprAsked();
}

void CMainCommands::OnLoadBmpSequence() {
  const auto path = AskForImageFile(FileRequestKind::kOpen, {});
  if (!path) return;
  // Checked here to give the user a message about the first file; LoadBmpSequenceFrom would report
  // the same name as a general load failure.
  if (RunFormatOf(*path) == nullptr) {
    window_.SetStatusText(messages::kLoadFailedFirstFile);
    return;
  }
  LoadBmpSequenceFrom(*path);
}

void CMainCommands::OnSaveBmpSequence() {
  // The suggested name already ends like a run's first file, so accepting it passes the check
  // below.
  const std::u16string suffix = u"_000" + ImageSuffix();
  std::u16string initial = m_baseName.empty() ? u"new" + suffix : BaseNameWith(suffix);
  const auto path = AskForImageFile(FileRequestKind::kSave, std::move(initial));
  if (!path) return;
  const ImageFormat* format = RunFormatOf(*path);
  // The name typed decides the format, and one that is not a run's first file is turned down
  // before anything is written.
  if (format == nullptr) {
    window_.SetStatusText(messages::kSaveFailedFirstFile);
    return;
  }
  const auto file = NativePath(*path);
  if (file && SaveImageRun(m_document.frames, *file, nullptr)) {
    m_baseName = BaseName(*path, RunSuffixLength(*format));
    m_document.location = *path;
    // The run holds the whole document as it stands.
    m_document.history.MarkSaved();
    window_.SetStatusText(messages::kSaved);
    // A run does not include the action file, so Document::Modified can still be true after this.
    ShowModified();
  } else {
    window_.SetStatusText(messages::kSaveFailed);
  }
}

void CMainCommands::OnLoadPalette() {
  const auto choice = AskForFile(FileRequestKind::kOpen, u"pal", filters::kPal,
                                 PaletteOpenFilters(), BaseNameWith(kPalSuffix));
  if (!choice) return;
  // With false the pixels keep their indices and show the new palette's colours.
  LoadPaletteFrom(choice->path, false);
}

void CMainCommands::OnApproximateToPalette() {
  const auto choice = AskForFile(FileRequestKind::kOpen, u"pal", filters::kPal,
                                 PaletteOpenFilters(), BaseNameWith(kPalSuffix));
  if (!choice) return;
  // With true the pixels of 8-bit frames are remapped to keep their colours as near as the palette
  // allows.
  LoadPaletteFrom(choice->path, true);
}

// Offers every layout with `first` at the front, then writes the first frame's palette in the
// layout that the suffix or else the chosen filter settles.
void CMainCommands::SavePaletteTo(PaletteKind first) {
  // The layout the menu item names comes first; the others follow in their usual order.
  std::vector<PaletteFilter> offered;
  for (const PaletteFilter& f : kPaletteSaveFilters) {
    // For kEdge the order becomes kEdge, kRaw, kJasc, kGimp, kAct, kRiff.
    if (f.kind == first)
      offered.insert(offered.begin(), f);
    else
      offered.push_back(f);
  }
  std::vector<std::u16string> more;
  // Starts at 1 because the front filter is passed to the dialog separately.
  for (std::size_t k = 1; k < offered.size(); ++k)
    more.emplace_back(offered[k].filter);
  const auto choice = AskForFile(FileRequestKind::kSave, u"pal", offered.front().filter,
                                 std::move(more), BaseNameWith(kPalSuffix));
  if (!choice) return;
  const auto file = NativePath(choice->path);
  bool saved = false;
  // Without frames there is no palette to write, and `saved` stays false. The chosen index counts
  // in `offered`; one beyond its end falls back to the front layout.
  if (file && !m_document.frames.empty()) {
    // A suffix that names one layout (.gpl, .act) decides; .pal files take the chosen filter's.
    PaletteKind kind = offered[choice->filter < offered.size() ? choice->filter : 0].kind;
    // A result of kRaw does not override the filter, so such a name can still be written in the
    // layout chosen in the dialog.
    if (const auto named = PaletteKindForSuffix(*file); named && *named != PaletteKind::kRaw) {
      kind = *named;
    }
    try {
      // Encoding allocates and can throw, which is reported like a failed write.
      const std::vector<std::uint8_t> bytes =
          EncodePalette(m_document.frames.front().palette, kind, PaletteName(*file));
      saved = WriteFileAtomically(*file, bytes).ok();
    } catch (const std::bad_alloc&) {
      saved = false;
    }
  }
  window_.SetStatusText(saved ? messages::kSaved : messages::kSaveFailed);
}

void CMainCommands::OnSavePalette() {
  SavePaletteTo(PaletteKind::kRaw);
}

void CMainCommands::OnSaveEdgePalette() {
  SavePaletteTo(PaletteKind::kEdge);
}

}  // namespace tessel
