/*
 * Defines the menus, finds and runs the command behind an id, and supplies the steps that command
 * handlers share: asking for a file, proposing a name, recording an edit and asking about unsaved
 * changes. RunCommand searches the same tables that MainMenu returns, so an item and its handler
 * are tied together in one place. A handler that has changed the frames passes its edit to Record,
 * which updates the history and then the window's modified mark. Undo and redo take their step
 * from that history and report it through ShowStep.
 */
#include "commands/main_commands.h"

#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

#include "commands/messages.h"
#include "commands/native_path.h"
#include "commands/text.h"
#include "formats/image_formats.h"
#include "frames/sprite_frame.h"

namespace tessel {
namespace {

using C = CMainCommands;

// Each entry ties an id and text to the rule for its state, the member function to run and its
// shortcut, if it has one. RunCommand finds handlers only through these tables, so a new command
// needs an entry here to be reachable by id.
constexpr std::array kFileItems = {
    MenuItem{command_id::kLoadSpr, TESSEL_TEXT("commands", "SPRの読み込み(&L)"),
             UpdateRule::kAlways, &C::OnLoadSpr, u"Ctrl+O"},
    MenuItem{command_id::kSaveSpr, TESSEL_TEXT("commands", "SPR形式で保存(&S)"),
             UpdateRule::kNeedFrame, &C::OnSaveSpr, u"Ctrl+S"},
    MenuItem{},
    MenuItem{command_id::kLoadBmpSequence,
             TESSEL_TEXT("commands", "連番BMPの読み込み(&R)"),
             UpdateRule::kAlways,
             &C::OnLoadBmpSequence,
             {}},
    MenuItem{command_id::kSaveBmpSequence,
             TESSEL_TEXT("commands", "連番BMPで保存(&W)"),
             UpdateRule::kNeedFrame,
             &C::OnSaveBmpSequence,
             {}},
    MenuItem{},
    MenuItem{command_id::kLoadPalette,
             TESSEL_TEXT("commands", "パレットの読み込み(&G)"),
             UpdateRule::kNeedFrame,
             &C::OnLoadPalette,
             {}},
    MenuItem{command_id::kApproximateToPalette,
             TESSEL_TEXT("commands", "パレットへの近似化(&O)"),
             UpdateRule::kNeedFrame,
             &C::OnApproximateToPalette,
             {}},
    MenuItem{command_id::kSavePalette,
             TESSEL_TEXT("commands", "パレットの保存(&P)"),
             UpdateRule::kNeedFrame,
             &C::OnSavePalette,
             {}},
    MenuItem{command_id::kSaveEdgePalette,
             TESSEL_TEXT("commands", "EDGEパレットの保存(&E)"),
             UpdateRule::kNeedFrame,
             &C::OnSaveEdgePalette,
             {}},
    MenuItem{},
    MenuItem{command_id::kExit,
             TESSEL_TEXT("commands", "終了(&X)"),
             UpdateRule::kAlways,
             &C::OnCancel,
             {}},
};

// Replacing, inserting, saving and deleting work on the current frame and so need one. Appending
// does not: it can give an empty list its first frame.
constexpr std::array kFrameItems = {
    MenuItem{command_id::kReplaceFrame,
             TESSEL_TEXT("commands", "このフレームにBMPを読み込む(&L)"),
             UpdateRule::kNeedFrame,
             &C::OnReplaceFrame,
             {}},
    MenuItem{command_id::kInsertFrame,
             TESSEL_TEXT("commands", "このフレームにBMPを挿入(&I)"),
             UpdateRule::kNeedFrame,
             &C::OnInsertFrame,
             {}},
    MenuItem{command_id::kSaveFrame,
             TESSEL_TEXT("commands", "このフレームをBMPで保存(&S)"),
             UpdateRule::kNeedFrame,
             &C::OnSaveFrame,
             {}},
    MenuItem{command_id::kAppendFrame,
             TESSEL_TEXT("commands", "フレームの最後にBMPを追加(&A)"),
             UpdateRule::kAlways,
             &C::OnAppendFrame,
             {}},
    MenuItem{},
    MenuItem{command_id::kDeleteFrame, TESSEL_TEXT("commands", "このフレームを削除(&D)"),
             UpdateRule::kNeedFrame, &C::OnDeleteFrame, u"Del"},
    MenuItem{},
    MenuItem{command_id::kToggleApproximate,
             TESSEL_TEXT("commands", "パレットの近似化(&O)"),
             UpdateRule::kCheckApproximate,
             &C::OnToggleApproximate,
             {}},
    MenuItem{command_id::kToggleZoom,
             TESSEL_TEXT("commands", "拡大表示(&Z)"),
             UpdateRule::kCheckZoom,
             &C::OnToggleZoom,
             {}},
};

// The texts name their keys themselves, so the menu shows them as written.
constexpr std::array kEditItems = {
    MenuItem{command_id::kUndo, TESSEL_TEXT("commands", "元に戻す(&U)\tCtrl+Z"),
             UpdateRule::kNeedUndo, &C::OnUndo, u"Ctrl+Z"},
    MenuItem{command_id::kRedo, TESSEL_TEXT("commands", "やり直し(&R)\tCtrl+Y"),
             UpdateRule::kNeedRedo, &C::OnRedo, u"Ctrl+Y; Ctrl+Shift+Z"},
};

constexpr std::array kMenuBar = {
    MenuPopup{TESSEL_TEXT("commands", "ファイル(&F)"), kFileItems},
    MenuPopup{TESSEL_TEXT("commands", "編集(&E)"), kEditItems},
    MenuPopup{TESSEL_TEXT("commands", "フレーム(&R)"), kFrameItems},
};

}  // namespace

// The span points at a constant with static storage, so callers may keep it.
std::span<const MenuPopup> MainMenu() {
  return kMenuBar;
}

// Takes the last path component and cuts removeCount characters off its end. With 4,
// "art/hero.spr" gives "hero"; with 8, "hero_000.bmp" gives "hero" too. Both kinds of slash count
// as separators on every platform.
std::u16string BaseName(std::u16string_view path, std::size_t removeCount) {
  const std::size_t separator = path.find_last_of(u"/\\");
  std::u16string_view name =
      separator == std::u16string_view::npos ? path : path.substr(separator + 1);
  // Nothing would be left of the name, as with ".spr" and 4; the test also keeps the subtraction
  // below from wrapping.
  if (name.size() <= removeCount) return {};
  return std::u16string(name.substr(0, name.size() - removeCount));
}

// Building the path may convert the text to the platform's own encoding, and text that cannot be
// converted makes it throw. Callers get an empty optional instead, which AskAndJoinFrame reports
// as a file that failed to open.
std::optional<std::filesystem::path> NativePath(std::u16string_view text) {
  try {
    return std::filesystem::path(std::u16string(text));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

CMainCommands::CMainCommands(WindowPort& window) : window_(window) {}

// The rules that need something set only the enabled state, and the two toggles set only the check
// mark; whatever is not named keeps the default of MenuItemState.
MenuItemState CMainCommands::ItemState(UpdateRule rule) const {
  switch (rule) {
    case UpdateRule::kAlways:
      return {};
    case UpdateRule::kNeedFrame:
      return {.enabled = !m_document.frames.empty()};
    case UpdateRule::kNeedUndo:
      return {.enabled = m_document.history.CanUndo()};
    case UpdateRule::kNeedRedo:
      return {.enabled = m_document.history.CanRedo()};
    case UpdateRule::kCheckZoom:
      return {.checked = m_zoom != 0};
    case UpdateRule::kCheckApproximate:
      return {.checked = m_approximate != 0};
  }
  return {};
}

// True means that a handler was called, not that it succeeded: handlers return nothing and report
// through the window. The item's UpdateRule is not consulted here.
bool CMainCommands::RunCommand(int id) {
  if (id == 0) return false;
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuItem& item : popup.items) {
      if (item.id == id && item.handler != nullptr) {
        (this->*item.handler)();
        return true;
      }
    }
  }
  return false;
}

void CMainCommands::OnToggleApproximate() {
  // JoinOptions takes this setting at the next join; frames already held are not converted by the
  // switch.
  m_approximate = m_approximate == 0 ? 1 : 0;
  window_.ShowFrame(m_current);
}

void CMainCommands::OnToggleZoom() {
  m_zoom = m_zoom == 0 ? 1 : 0;
  window_.ShowFrame(m_current);
}

std::optional<std::u16string> CMainCommands::AskForFile(FileRequestKind kind,
                                                        std::u16string_view extension,
                                                        std::u16string_view filter,
                                                        std::u16string initialName) {
  FileRequest request;
  request.kind = kind;
  request.defaultExtension = extension;
  request.filter = filter;
  request.initialName = std::move(initialName);
  // The flags follow from the kind, so a caller cannot pair an open request with the flags for
  // saving.
  request.flags = kind == FileRequestKind::kOpen ? kOpenFlags : kSaveFlags;
  return window_.RequestFile(request);
}

// Unlike the overload above, this one offers several filters and returns the whole FileChoice, not
// just a path.
std::optional<FileChoice> CMainCommands::AskForFile(FileRequestKind kind,
                                                    std::u16string_view extension,
                                                    std::u16string_view filter,
                                                    std::vector<std::u16string> moreFilters,
                                                    std::u16string initialName) {
  FileRequest request;
  request.kind = kind;
  request.defaultExtension = extension;
  request.filter = filter;
  request.moreFilters = std::move(moreFilters);
  request.initialName = std::move(initialName);
  request.flags = kind == FileRequestKind::kOpen ? kOpenFlags : kSaveFlags;
  return window_.ChooseFile(request);
}

std::optional<std::u16string> CMainCommands::AskForImageFile(FileRequestKind kind,
                                                             std::u16string initialName) {
  const std::u16string suffix = ImageSuffix();
  // The suffix carries its dot, as NumberedImageName relies on, while the default extension goes
  // without: ".bmp" is passed as "bmp". The view points into the local suffix, which outlives the
  // request.
  auto choice = AskForFile(kind, std::u16string_view(suffix).substr(1), filters::kBmp,
                           {std::u16string(filters::kPng), std::u16string(filters::kImages)},
                           std::move(initialName));
  if (!choice) return std::nullopt;
  return std::move(choice->path);
}

// Proposes the format the sprite's own files use. If the document's location is not part of an
// image run, or cannot be turned into a path, the first registered format decides.
std::u16string CMainCommands::ImageSuffix() const {
  const auto location = NativePath(m_document.location);
  const ImageFormat* format = location ? RunFormat(*location) : nullptr;
  return std::u16string(format != nullptr ? format->suffix() : ImageFormats().front().suffix());
}

std::u16string CMainCommands::NumberedImageName(int number, std::u16string_view stem) const {
  // The stem only stands in when no base name is known. If both are empty, no name is proposed at
  // all.
  std::u16string name = m_baseName.empty() ? std::u16string(stem) : m_baseName;
  if (name.empty()) return {};
  char digits[16];
  // Three digits are a minimum, not a limit: 7 gives "_007" and 1234 gives "_1234". Even the
  // longest 32-bit value, "_-2147483648", fits the buffer with its terminator.
  std::snprintf(digits, sizeof digits, "_%03d", number);
  for (const char* c = digits; *c != '\0'; ++c)
    name.push_back(static_cast<char16_t>(*c));
  return name + ImageSuffix();
}

std::u16string CMainCommands::BaseNameWith(std::u16string_view suffix) const {
  if (m_baseName.empty()) return {};
  return m_baseName + std::u16string(suffix);
}

int CMainCommands::HeldFrames() const {
  return static_cast<int>(m_document.frames.size());
}

// Call this after the frames have been changed, since the history only stores the edit here. A
// null edit means there is no step to record, and the modified mark is left as it was.
void CMainCommands::Record(std::unique_ptr<Edit> edit) {
  if (!edit) return;
  try {
    m_document.history.Push(std::move(edit));
  } catch (const std::bad_alloc&) {
    // The change stands but cannot be taken back, and older steps cannot follow it.
    m_document.history.Forget();
  }
  ShowModified();
}

void CMainCommands::ShowModified() {
  window_.SetModified(m_document.Modified());
}

// True lets the caller go on and replace the document. After the answer to save, that depends on
// SaveSprAsked, so a save that returns false keeps the current frames in place.
bool CMainCommands::MayDiscardChanges() {
  if (!m_document.Modified()) return true;
  switch (window_.AskToSaveChanges()) {
    case SaveChangesAnswer::kSave:
      return SaveSprAsked();
    case SaveChangesAnswer::kDiscard:
      return true;
    case SaveChangesAnswer::kCancel:
      break;
  }
  return false;
}

// The new frames are already read when the user is asked, so a file that failed to load never
// raises the question. On false the document keeps its frames and loaded has not been moved from;
// on true its contents belong to the document.
bool CMainCommands::TakeLoadedFrames(FrameSequence& loaded) {
  if (!MayDiscardChanges()) return false;
  m_document.TakeFrames(std::move(loaded));
  ShowModified();
  return true;
}

void CMainCommands::OnUndo() {
  const Edit* edit = nullptr;
  try {
    edit = m_document.history.Undo(m_document.frames);
  } catch (const std::bad_alloc&) {
    window_.SetStatusText(messages::kUndoFailed);
    return;
  }
  // Null means that there was no step to take, and then neither the status nor the view changes.
  // The history still owns the edit; it is only borrowed for the report.
  if (edit != nullptr) ShowStep(*edit, messages::kUndone);
}

void CMainCommands::OnRedo() {
  const Edit* edit = nullptr;
  try {
    edit = m_document.history.Redo(m_document.frames);
  } catch (const std::bad_alloc&) {
    window_.SetStatusText(messages::kRedoFailed);
    return;
  }
  if (edit != nullptr) ShowStep(*edit, messages::kRedone);
}

void CMainCommands::ShowStep(const Edit& edit, std::u16string_view said) {
  // Two pieces, so that the name of the step is translated on its own.
  window_.SetStatusPieces({{said, {}}, {edit.Name(), {}}});
  // The view goes to the frame the step touched. Undoing a replacement at 2 while 5 is shown moves
  // to 2 through SetFrameCount, although the count is the same; a plain redraw is enough only when
  // both count and position stay.
  const int focus = edit.FocusIndex() >= 0 ? edit.FocusIndex() : m_current;
  if (edit.ChangesCount() || focus != m_current) {
    window_.SetFrameCount(HeldFrames(), focus);
  } else {
    window_.ShowFrame(m_current);
  }
  // A step can lead to or away from the saved state, so the mark is worked out again after each
  // one.
  ShowModified();
}

}  // namespace tessel
