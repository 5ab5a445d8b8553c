// The editing state and the commands of the main window's menu and of dropped files. The Qt main
// window CMainDlg derives from CMainCommands and implements WindowPort; nothing here knows Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/action_check.h"
#include "commands/document.h"
#include "commands/status_text.h"
#include "commands/window_port.h"
#include "formats/frame_join.h"
#include "formats/palette_file.h"

namespace tessel {

class CMainCommands;

// Command identifiers of the main menu.
namespace command_id {
inline constexpr int kExit = 2;
inline constexpr int kLoadSpr = 32771;
inline constexpr int kLoadBmpSequence = 32772;
inline constexpr int kSaveSpr = 32773;
inline constexpr int kSaveBmpSequence = 32774;
inline constexpr int kLoadPalette = 32775;
inline constexpr int kSaveEdgePalette = 32776;
inline constexpr int kReplaceFrame = 32777;
inline constexpr int kSaveFrame = 32778;
inline constexpr int kToggleZoom = 32779;
inline constexpr int kApproximateToPalette = 32780;
inline constexpr int kInsertFrame = 32781;
inline constexpr int kAppendFrame = 32782;
inline constexpr int kDeleteFrame = 32783;
inline constexpr int kSavePalette = 32784;
inline constexpr int kToggleApproximate = 32785;
inline constexpr int kUndo = 57643;
inline constexpr int kRedo = 57644;
inline constexpr int kHelp = 57670;
}  // namespace command_id

enum class UpdateRule {
  kAlways,            // no rule: stays enabled
  kNeedFrame,         // enabled while the document holds a frame
  kNeedUndo,          // enabled while there is a step to undo
  kNeedRedo,          // enabled while there is a step to redo
  kCheckZoom,         // always enabled, checked from m_zoom
  kCheckApproximate,  // always enabled, checked from m_approximate
};

struct MenuItem {
  int id = 0;  // 0: separator
  std::u16string_view text;
  UpdateRule rule = UpdateRule::kAlways;
  void (CMainCommands::*handler)() = nullptr;
  // Keyboard shortcuts in Qt's portable form, several separated by "; ": "Ctrl+Y; Ctrl+Shift+Z".
  std::u16string_view keys;
};

struct MenuPopup {
  std::u16string_view title;
  std::span<const MenuItem> items;
};

// The menu bar: "ファイル(&F)", "編集(&E)" and "フレーム(&R)" with their items in order.
std::span<const MenuPopup> MainMenu();

struct MenuItemState {
  bool enabled = true;
  bool checked = false;
};

// The base name rule: the text after the last '/' or '\\' of `path`, less its last `removeCount`
// characters (4 for ".spr", 8 for "_000.bmp" or "_000.png"); empty when nothing is left.
std::u16string BaseName(std::u16string_view path, std::size_t removeCount);

class CMainCommands {
 public:
  explicit CMainCommands(WindowPort& window);
  virtual ~CMainCommands() = default;
  CMainCommands(const CMainCommands&) = delete;
  CMainCommands& operator=(const CMainCommands&) = delete;

  // The document, and the names the window code uses for its parts.
  Document m_document;
  int& m_current = m_document.current;
  std::u16string& m_baseName = m_document.baseName;
  // View settings, not part of the document.
  int m_zoom = 1;
  int m_approximate = 1;

  // Each command writes one status text and then tells the window what to show. A cancelled file
  // request ends it silently with nothing changed; a load that fails keeps the frames held and
  // shown; a load that would replace unsaved changes asks first (MayDiscardChanges). Every
  // change to the frames is recorded in the document's history.

  // File menu.
  void OnLoadSpr();
  void OnSaveSpr();
  void OnLoadBmpSequence();
  void OnSaveBmpSequence();
  void OnLoadPalette();
  void OnApproximateToPalette();
  void OnSavePalette();
  void OnSaveEdgePalette();
  // Exit: the window closes itself once MayDiscardChanges allows it; the default does nothing.
  virtual void OnCancel() {}

  // Edit menu. The status line names the step undone or redone.
  void OnUndo();
  void OnRedo();

  // Frame menu.
  void OnReplaceFrame();
  void OnInsertFrame();
  void OnSaveFrame();
  void OnAppendFrame();
  void OnDeleteFrame();
  void OnToggleApproximate();
  void OnToggleZoom();

  // Files dropped on the window, full paths in drop order; only the first counts.
  void OnDropFiles(const std::vector<std::u16string>& paths);

  // Action file (commands/action_commands.cpp): asks for an .act file and holds it for the
  // frames instead of the one they had. The editor's action menu runs it.
  void OnLoadActionFile();

  // Before unsaved changes would be lost (exit, opening another sprite): asks the window whether
  // to save them. True when the caller may go on: nothing was modified, the user chose not to
  // save, or the SPR save ran and succeeded. False when the user cancelled, or cancelled or
  // failed the save.
  bool MayDiscardChanges();
  bool HasUnsavedChanges() const { return m_document.Modified(); }

  // Takes the frames of a recovery copy as the document, unsaved, under the name and place of
  // the document it was made from. False, with nothing changed, when the copy cannot be read.
  bool RestoreRecoveryCopy(const std::filesystem::path& copy, const std::u16string& location);

  // The enabled and checked state of a menu item by its rule, evaluated now.
  MenuItemState ItemState(UpdateRule rule) const;
  // Runs the handler of menu item `id`; false when no item has that identifier.
  bool RunCommand(int id);

 protected:
  WindowPort& window_;

 private:
  // Runs a file request; the chosen path, or nothing when the user cancelled.
  std::optional<std::u16string> AskForFile(FileRequestKind kind, std::u16string_view extension,
                                           std::u16string_view filter, std::u16string initialName);
  // The same with filters offered after `filter`; the choice tells which was chosen.
  std::optional<FileChoice> AskForFile(FileRequestKind kind, std::u16string_view extension,
                                       std::u16string_view filter,
                                       std::vector<std::u16string> moreFilters,
                                       std::u16string initialName);
  // A frame or run file: the BMP filter, then PNG and one for every image format; the default
  // extension is that of ImageSuffix().
  std::optional<std::u16string> AskForImageFile(FileRequestKind kind, std::u16string initialName);
  // The suffix new frame and run files are suggested with: that of the run the document was
  // read from or saved as, else ".bmp".
  std::u16string ImageSuffix() const;
  // `m_baseName` + "_" + number as at least three digits + ImageSuffix(); `stem` replaces an
  // empty base name when given, otherwise an empty base name suggests nothing.
  std::u16string NumberedImageName(int number, std::u16string_view stem = {}) const;
  // `m_baseName` + suffix, or nothing while the base name is empty.
  std::u16string BaseNameWith(std::u16string_view suffix) const;
  // The number of frames held, for telling the window after a load that kept them.
  int HeldFrames() const;
  // Records a change just made and shows the caption's mark for it.
  void Record(std::unique_ptr<Edit> edit);
  // Tells the window whether the document now differs from its saved state.
  void ShowModified();
  // Takes a sprite or run just read, once unsaved changes may go: false (nothing changed) when
  // the user kept them.
  bool TakeLoadedFrames(FrameSequence& loaded);
  // Saves the document as an SPR file, asking for the name; true when it was written.
  bool SaveSprAsked();
  // Shows the result of an undo or a redo of `edit`.
  void ShowStep(const Edit& edit, std::u16string_view said);

  // What loading an SPR file or a numbered run does once the path is known; shared by the
  // menu commands and dropped files.
  void LoadSprFrom(const std::u16string& path);
  void LoadBmpSequenceFrom(const std::u16string& path);
  void LoadPaletteFrom(const std::u16string& path, bool approximate);
  // Asks for a palette file, `first` the layout offered first, and writes frame 0's palette in
  // the layout the name's suffix names (.gpl, .act) or else the chosen filter's.
  void SavePaletteTo(PaletteKind first);

  // What joining a frame file came to.
  struct JoinOutcome {
    Status status;      // why it failed
    JoinReport report;  // what it did
    int fileBits = 0;   // the file's depth (32: 24-bit with alpha)
  };
  // Replace, insert and append: asks for an image file, suggesting frame `suggestedNumber`, and
  // joins it at `index` as `kind` says, asking first what to do with a true-colour file joining
  // 8-bit frames while approximation is on. Nothing when the user cancelled either question.
  std::optional<JoinOutcome> AskAndJoinFrame(int suggestedNumber, std::uint32_t index,
                                             JoinKind kind);
  // Says how a join went: `done` and what joining did, or `failed` and why. Returns what it
  // said, for the action file's check to follow.
  StatusPieces ShowJoin(const JoinOutcome& outcome, std::u16string_view done,
                        std::u16string_view failed);
  // A load's failure text, followed by why when the status says more than it.
  void ShowLoadFailure(std::u16string_view text, const Status& why);

  // The action file (commands/action_commands.cpp).
  void LoadActionFileFrom(const std::u16string& path);
  // After the SPR file at `path` was taken: reads the action file beside it, if any, and says
  // `said` with what became of it.
  void SayLoadedWithActionFile(const std::u16string& path, std::u16string_view said);
  // Frame commands take a probe before they change the frames and, once they have said their
  // own text and shown the frames, check the action file: when its images moved or are missing
  // the status line says so after `said`, and when a shift would fix them the window is asked
  // whether to; the fix is an undoable step of its own.
  FrameChangeProbe ProbeFrames(FrameChangeKind kind, std::uint32_t index) const;
  void CheckActionFile(const FrameChangeProbe& probe, const StatusPieces& said);
  // After the frames were saved as the SPR file `sprite`: writes an unsaved action file beside
  // it. False, having said why, when that failed; the document then stays modified.
  bool SaveActionFileBeside(const std::filesystem::path& sprite);
};

}  // namespace tessel
