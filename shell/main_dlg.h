// The main window: a small always-on-top dialog with the menu, the frame scroll bar, the
// frame-number box and the status line. The editing commands live in CMainCommands; this class
// is their window.
#pragma once

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "commands/main_commands.h"
#include "commands/window_port.h"
#include "shell/action_menu.h"
#include "shell/language.h"
#include "shell/preview_dlg.h"
#include "shell/true_colour_dialog.h"

class QAbstractButton;
class QActionGroup;
class QFileDialog;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollBar;

namespace tessel {

class CMainDlg : public QDialog, public WindowPort, public CMainCommands {
  Q_OBJECT

 public:
  // The dialog's client area below the menu bar, in dialog units.
  static constexpr int kClientWidthUnits = 179;
  static constexpr int kClientHeightUnits = 29;
  // Frames moved by one page step of the scroll bar.
  static constexpr int kPageStep = 10;

  explicit CMainDlg(QWidget* parent = nullptr);
  ~CMainDlg() override;

  // The caption; a "*" goes in front while the document has unsaved changes.
  static constexpr const char16_t* kCaption = u"Tessel 1.6 byQuenz";

  // WindowPort.
  std::optional<std::u16string> RequestFile(const FileRequest& request) override;
  // The filters of the request, the first chosen; the default suffix follows the chosen filter.
  std::optional<FileChoice> ChooseFile(const FileRequest& request) override;
  // "変更を保存しますか?" with 保存 / 保存しない / キャンセル; Escape and closing the box cancel.
  SaveChangesAnswer AskToSaveChanges() override;
  // The true-colour question (TrueColourDialog); Escape and closing it cancel.
  TrueColourAnswer AskTrueColour(const TrueColourQuestion& question) override;
  void SetModified(bool modified) override;
  void SetStatusText(std::u16string_view text) override;
  void SetStatusPieces(const StatusPieces& pieces) override;
  // The warning, then "アクションファイルの画像番号を合わせますか?…" with 合わせる / そのまま;
  // Escape and closing the box leave the numbers.
  bool AskToFixActionFile(const StatusPieces& warning) override;
  int FrameScrollPos() const override;
  int FrameScrollMax() const override;
  // count > 0: range 0..count-1, position min(index, count-1), that frame shown, controls
  // enabled. Otherwise range and position -1, the preview destroyed, controls disabled;
  // m_current and the box keep their values.
  void SetFrameCount(int count, int index) override;
  // Makes `index` current and writes it into the frame-number box (without running
  // OnChangeFrameNumber); shows that frame in the preview, creating it when there is none, or,
  // while an action is chosen, the action's frame on show. Leaves the preview alone when there
  // is no such frame. The scroll bar is not touched.
  void ShowFrame(int index) override;

  // Exit, Escape and the close button all end the dialog here, once unsaved changes have been
  // saved or given up (MayDiscardChanges).
  void OnCancel() override;
  // Enter: nothing.
  void OnOK() {}
  // The user finished editing the frame-number box: Enter (`prompt`: a text that is not a number
  // is reported) or leaving the box (it is quietly put back).
  void OnChangeFrameNumber(bool prompt = true);
  // F1: a short description of the program.
  void OnHelp();
  // At start: offers each recovery copy listed in `dataFolder` (restore, discard, later) until
  // one is restored.
  void OfferRecoveryCopies(const std::filesystem::path& dataFolder);

  // The top-left corner of the client area, below the menu bar, in screen coordinates.
  QPoint ClientOrigin() const;

  // The preview's view settings, which belong to the window rather than the document.
  // The zoom shown: 1 while m_zoom is 0, else the enlarged zoom (a factor or kZoomFit).
  int EffectiveZoom() const { return m_zoom == 0 ? 1 : m_enlargedZoom; }
  // Sets the zoom to a factor (1 turns the enlargement off) or kZoomFit and shows it.
  void SetZoom(int zoom);
  // One factor larger (direction > 0) or smaller.
  void StepZoom(int direction);
  // "背景色で表示": the raw picture, index 0 in its colour, every pixel opaque.
  bool rawPicture() const { return m_rawPicture; }
  void SetRawPicture(bool raw);
  // The colour behind transparent pixels; nothing for the checkerboard. Remembered.
  void SetTransparencyFill(std::optional<QColor> colour);
  // Playing steps through the frames in order, `playRate` frames a second, from the last back
  // to the first; while an action is chosen it plays the action at its file's speed instead.
  bool playing() const;
  void SetPlaying(bool play);
  int playRate() const { return m_playRate; }
  void SetPlayRate(int framesPerSecond);
  // Moves to frame `index`, clamped to the frames held, as the scroll bar would.
  void GoToFrame(int index);
  // The keys that step, play and zoom, wherever the focus is in either window: true when `event`
  // was one of them.
  bool HandleNavigationKey(QKeyEvent* event);
  // The wheel over either window: a frame a notch, the zoom with Ctrl.
  void HandleWheel(QWheelEvent* event);
  // Files dropped on either window.
  void DropFiles(const QStringList& paths);
  // A file named on the command line: opened at once as if it had been dropped alone.
  void OpenFile(const QString& path);

  QScrollBar* frameScroll() const { return m_frameScroll; }
  QLineEdit* frameNumberBox() const { return m_frameNumber; }
  QLineEdit* statusLine() const { return m_status; }
  QMenuBar* menuBar() const { return m_menuBar; }
  QWidget* clientArea() const { return m_client; }
  CPreviewDlg* preview() const { return m_preview.data(); }
  ActionMenu* actionMenu() const { return m_actions; }

 public slots:
  void reject() override;
  void done(int result) override;

 protected:
  // Runs a configured file dialog; the chosen path, or nothing when cancelled. Tests override it.
  virtual std::optional<QString> RunFileDialog(QFileDialog& dialog);
  // Asks for the colour behind transparent pixels; nothing when cancelled. Tests override it.
  virtual std::optional<QColor> AskColour(QColor initial);
  // Runs the true-colour question. Tests override it.
  virtual void RunTrueColourDialog(TrueColourDialog& dialog);
  // Asks for the memory limit in MiB (0: the default); nothing when cancelled. Tests override it.
  virtual std::optional<int> AskMemoryLimit(int currentMiB);
  // Shows a modal message box. Tests override it.
  virtual void ShowMessageBox(QMessageBox::Icon icon, const QString& text);
  // Runs a question (save the changes, restore a recovery copy); the button clicked, or null
  // when the box was closed. Tests override it.
  virtual QAbstractButton* RunQuestionBox(QMessageBox& box);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void UpdatePopup(QMenu* popup);
  // Applies every item's rule, so that the shortcuts of disabled commands stay quiet.
  void UpdateAllItems();
  void OnFrameScrollAction(int action);
  void OnFrameScrollReleased();
  // The view items of the frame menu (zoom, transparency, playing), added after the table's.
  void BuildViewMenu(QMenu* frameMenu);
  // The language submenu of the file menu, before Exit.
  void BuildLanguageMenu(QMenu* fileMenu);
  void ChooseLanguage(std::optional<Language> language);
  // "メモリの上限": asks for the limit on what one file may take to decode, applies it and
  // remembers it.
  void ChooseMemoryLimit();
  // Redoes every text in the current language: the menus and the status line.
  void Retranslate();
  // Puts a translated status text in the line, its start in view and the whole in the tip.
  void ShowStatusLine(const QString& text);
  void UpdateViewMenu();
  void ShowCurrentFrame();
  void OnPlayTick();
  // Destroys the preview, remembering where it was.
  void DestroyPreview();
  // Frees what the window holds when it closes or is destroyed: the preview and every frame.
  // Running it twice is harmless.
  void OnDestroy();

  QMenuBar* m_menuBar = nullptr;
  QWidget* m_client = nullptr;
  QLineEdit* m_status = nullptr;
  QScrollBar* m_frameScroll = nullptr;
  QLineEdit* m_frameNumber = nullptr;
  QIcon m_hIcon;
  QPointer<CPreviewDlg> m_preview;
  std::map<int, UpdateRule> m_rules;  // menu item id -> its update rule
  QString m_lastFolder;               // folder of the last file chosen in a file dialog

  // View settings (see EffectiveZoom and the setters).
  std::u16string m_statusSource;  // the status text before translation
  bool m_retranslatePending = false;
  int m_enlargedZoom = 2;
  bool m_rawPicture = false;
  std::optional<QColor> m_transparencyFill;
  int m_playRate = 10;
  QTimer m_playTimer;
  int m_wheelRemainder = 0;  // eighths of a degree turned towards the next notch
  QActionGroup* m_zoomGroup = nullptr;
  QActionGroup* m_rateGroup = nullptr;
  QAction* m_rawAction = nullptr;
  QAction* m_checkerAction = nullptr;
  QAction* m_colourAction = nullptr;
  QAction* m_playAction = nullptr;
  ActionMenu* m_actions = nullptr;
  StatusPieces m_statusPieces;  // the status text in pieces, when it was given so
};

}  // namespace tessel
