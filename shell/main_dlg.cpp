/*
 * Drives the editor's main window and the preview beside it. Keys, the wheel, the scroll bar and
 * the number box lead to ShowFrame, which builds the picture and hands it to the preview; menu
 * commands go through RunCommand, after which the menu states are worked out again. The scroll
 * bar's range and value hold the frame count and the position, while m_current is the number on
 * show, which runs ahead of the bar during a drag. Two timers play frames, one for the frame view
 * and one inside the action view, and playing() and SetPlaying pick between them.
 */
#include "shell/main_dlg.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <vector>

#include "commands/action_messages.h"
#include "commands/messages.h"
#include "commands/recovery.h"
#include "formats/limits.h"
#include "frames/sprite_frame.h"
#include "shell/dialog_layout.h"
#include "shell/frame_bitmap.h"
#include "shell/language.h"

namespace tessel {
namespace {

// A text of the program that is not translated (the caption, key names).
QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// These ids only make up object names here, such as "frameScroll1002".
constexpr int kFrameNumberId = 1001;
constexpr int kFrameScrollId = 1002;
constexpr int kStatusId = 1008;

// The box's text as a decimal integer: optional blanks around an optional sign and digits.
// Values beyond the int range saturate, so that a long run of digits still means "the last
// frame". Nothing for any other text, the empty box included.
std::optional<int> ParseFrameNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
    negative = trimmed[i] == u'-';
    ++i;
  }
  // An empty text and a sign on its own both end here.
  if (i == trimmed.size()) return std::nullopt;
  long long value = 0;
  for (; i < trimmed.size(); ++i) {
    const char16_t c = trimmed[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    // Capped after each digit, so the next multiplication by ten cannot overflow. The cap is
    // INT_MAX + 1 and not INT_MAX so that "-2147483648" still comes out as INT_MIN.
    value = std::min<long long>(value * 10 + (c - u'0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) return static_cast<int>(std::max<long long>(-value, INT_MIN));
  return static_cast<int>(std::min<long long>(value, INT_MAX));
}

// Where the view settings are remembered.
const QString kPreviewPositionKey = QStringLiteral("preview/position");
const QString kTransparencyFillKey = QStringLiteral("preview/transparencyFill");
const QString kPlayRateKey = QStringLiteral("preview/playRate");
// The limit on what one file may take to decode, in MiB; 0 or absent: the default.
const QString kMemoryLimitKey = QStringLiteral("files/memoryLimitMiB");
constexpr int kMaxMemoryLimitMiB = 1 << 20;  // 1 TiB

void ApplyMemoryLimit(int mebibytes) {
  // Widened to 64 bits before the shift: the largest setting, 1 << 20 MiB, becomes 1 << 40 bytes,
  // which an int cannot hold. Anything not positive is passed on as 0.
  SetMemoryLimit(mebibytes > 0 ? static_cast<std::uint64_t>(mebibytes) << 20 : 0);
}

constexpr int kPlayRates[] = {5, 10, 15, 20, 30};
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      CMainCommands(static_cast<WindowPort&>(*this)),
      m_hIcon(QStringLiteral(":/tessel/tessel.png")) {
  setWindowTitle(Q(kCaption));
  setWindowIcon(m_hIcon);
  // Set before BuildControls, which measures its dialog units from font().
  setFont(DialogFont());
  setAcceptDrops(true);
  // The order of these three calls matters. BuildMenu adds the popup of m_actions and, through
  // UpdateViewMenu, asks playing() and the scroll bar's maximum, so both the action menu and the
  // controls must exist by then.
  m_actions = new ActionMenu(*this);
  BuildControls();
  BuildMenu();

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &CMainDlg::OnHelp);

  m_frameNumber->setText(QString::number(m_current));

  QSettings settings;
  const QColor fill(settings.value(kTransparencyFillKey).toString());
  // A missing or unreadable colour is invalid and leaves the fill at its initial value.
  if (fill.isValid()) m_transparencyFill = fill;
  const int rate = settings.value(kPlayRateKey, m_playRate).toInt();
  // A saved rate that is not in the table is ignored, since no entry of the speed menu could show
  // it as checked.
  if (std::find(std::begin(kPlayRates), std::end(kPlayRates), rate) != std::end(kPlayRates)) {
    m_playRate = rate;
  }
  connect(&m_playTimer, &QTimer::timeout, this, &CMainDlg::OnPlayTick);
  UpdateViewMenu();
  // The clamp covers settings edited by hand: a negative number becomes 0 and so the default.
  ApplyMemoryLimit(std::clamp(settings.value(kMemoryLimitKey, 0).toInt(), 0, kMaxMemoryLimitMiB));

  // Puts the window in its state without a document: scroll bar and number box disabled, no
  // preview.
  SetFrameCount(0, 0);
  UpdateAllItems();
  // The keys that step through the frames work from the start.
  m_frameScroll->setFocus(Qt::OtherFocusReason);
}

CMainDlg::~CMainDlg() {
  // QWidget's destructor still hides the controls after this class is gone, and the frame box
  // reports losing the focus then: nothing the controls signal may reach this class any more.
  for (QObject* child : findChildren<QObject*>())
    child->disconnect(this);
  // Covers a window destroyed without being closed; after done() it finds nothing left to do.
  OnDestroy();
}

// Places the controls at fixed positions in dialog units inside m_client. The layout only stacks
// the menu bar and that area, so a new control needs its own rectangle within the client size.
void CMainDlg::BuildControls() {
  const DialogUnits units(font());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // no resizing, like a dialog frame

  m_menuBar = new QMenuBar(this);
  layout->setMenuBar(m_menuBar);

  m_client = new QWidget(this);
  m_client->setFixedSize(units.X(kClientWidthUnits), units.Y(kClientHeightUnits));
  layout->addWidget(m_client);

  m_frameScroll = new QScrollBar(Qt::Horizontal, m_client);
  m_frameScroll->setObjectName(QStringLiteral("frameScroll%1").arg(kFrameScrollId));
  m_frameScroll->setGeometry(units.Rect(5, 1, 145, 11));
  // The scroll bar takes the focus so that the frame keys work after a command; the keys
  // themselves are handled by the window (the bar's own would step the wrong way).
  m_frameScroll->setFocusPolicy(Qt::StrongFocus);
  m_frameScroll->installEventFilter(this);
  m_frameScroll->setContextMenuPolicy(Qt::NoContextMenu);
  // The position changes only where the handlers below say so: dragging shows each frame the
  // thumb passes and sets the position on release, and page steps are ten frames whatever the
  // page size, which is 0 so the thumb keeps one size.
  m_frameScroll->setTracking(false);
  m_frameScroll->setSingleStep(1);
  m_frameScroll->setPageStep(0);
  connect(m_frameScroll, &QScrollBar::actionTriggered, this, &CMainDlg::OnFrameScrollAction);
  connect(m_frameScroll, &QScrollBar::sliderReleased, this, &CMainDlg::OnFrameScrollReleased);
  // A dragged thumb shows each frame it passes; the position follows on release.
  connect(m_frameScroll, &QScrollBar::sliderMoved, this,
          [this](int position) { ShowFrame(position); });

  m_frameNumber = new QLineEdit(m_client);
  m_frameNumber->setObjectName(QStringLiteral("frameNumber%1").arg(kFrameNumberId));
  m_frameNumber->setGeometry(units.Rect(150, 1, 25, 12));
  m_frameNumber->setAlignment(Qt::AlignCenter);
  // The pattern also accepts the empty text. QLineEdit emits returnPressed only for text its
  // validator accepts, and Enter in an empty box has to get as far as the prompt.
  m_frameNumber->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_frameNumber));
  m_frameNumber->setAcceptDrops(false);
  m_frameNumber->installEventFilter(this);  // leaves Ctrl+Z and Ctrl+Y to the edit menu
  // Checked when the user is done with it, not on every keystroke: Enter reports a text that is
  // not a number, leaving the box quietly puts the current number back.
  connect(m_frameNumber, &QLineEdit::returnPressed, this, [this] { OnChangeFrameNumber(true); });
  // Enter emits editingFinished as well, after returnPressed. By then ShowFrame has put m_current
  // back in the box, so the comparison stops a second pass.
  connect(m_frameNumber, &QLineEdit::editingFinished, this, [this] {
    if (m_frameNumber->text() != QString::number(m_current)) OnChangeFrameNumber(false);
  });

  m_status = new QLineEdit(m_client);
  m_status->setObjectName(QStringLiteral("status%1").arg(kStatusId));
  m_status->setGeometry(units.Rect(5, 15, 170, 12));
  m_status->setReadOnly(true);
  m_status->setAcceptDrops(false);
  m_status->installEventFilter(this);

  setTabOrder(m_frameNumber, m_status);
}

// Turns the MainMenu() table into popups. Id 0 marks a separator; the other items carry their id
// as the action's data and have their update rule filed under it in m_rules. Retranslate runs this
// again, so whatever is added here must go away with the popups or be reset there.
void CMainDlg::BuildMenu() {
  for (const MenuPopup& popup : MainMenu()) {
    QMenu* menu = m_menuBar->addMenu(TranslatedText(popup.title));
    for (const MenuItem& item : popup.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      // The language menu and the memory limit go in just above the exit item, closed off by a
      // separator of their own.
      if (item.id == command_id::kExit) BuildLanguageMenu(menu);
      QAction* action = menu->addAction(TranslatedText(item.text));
      action->setData(item.id);
      m_rules[item.id] = item.rule;
      if (item.rule == UpdateRule::kCheckZoom || item.rule == UpdateRule::kCheckApproximate) {
        action->setCheckable(true);
        action->setChecked(ItemState(item.rule).checked);
      }
      if (!item.keys.empty()) {
        action->setShortcuts(QKeySequence::listFromString(Q(item.keys)));
        addAction(action);  // the shortcut works while the menu is closed
      }
      // A copy for the lambda, which outlives the loop variable.
      const int id = item.id;
      connect(action, &QAction::triggered, this, [this, id] {
        RunCommand(id);
        // A disabled action ignores its shortcut too, so the states must be right even while the
        // menus stay closed; refreshing them on opening alone would leave shortcuts dead or
        // wrongly alive after a command.
        UpdateAllItems();
        // Whatever had the focus before, the frame keys work again after a command.
        if (m_frameScroll->isEnabled()) m_frameScroll->setFocus(Qt::OtherFocusReason);
      });
      // The view items follow the zoom command in the same popup.
      if (item.id == command_id::kToggleZoom) BuildViewMenu(menu);
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdatePopup(menu); });
  }
  m_actions->AddTo(m_menuBar);
}

void CMainDlg::BuildLanguageMenu(QMenu* fileMenu) {
  // Named in both languages, so that it can be found whichever is shown.
  QMenu* menu = fileMenu->addMenu(tr("言語 / Language(&N)"));
  auto* group = new QActionGroup(menu);
  const std::optional<Language> remembered = RememberedLanguage();
  const auto add = [&](const QString& text, std::optional<Language> language) {
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    // Two empty optionals compare equal, so with nothing remembered it is the follow-the-desktop
    // entry that gets the mark.
    action->setChecked(remembered == language);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, language] { ChooseLanguage(language); });
  };
  add(tr("デスクトップの設定に従う"), std::nullopt);
  menu->addSeparator();
  // Each language under its own name.
  add(QStringLiteral("日本語"), Language::kJapanese);
  add(QStringLiteral("English"), Language::kEnglish);
  connect(fileMenu->addAction(tr("メモリの上限(&M)...")), &QAction::triggered, this,
          &CMainDlg::ChooseMemoryLimit);
  fileMenu->addSeparator();
}

void CMainDlg::ChooseMemoryLimit() {
  // From bytes back to MiB, capped while still 64 bits wide so that the narrowing to int cannot
  // lose anything.
  const auto current = static_cast<int>(
      std::min<std::uint64_t>(MemoryLimit() >> 20, static_cast<std::uint64_t>(kMaxMemoryLimitMiB)));
  const std::optional<int> chosen = AskMemoryLimit(current);
  // Cancelling leaves both the limit in force and the stored setting alone.
  if (!chosen) return;
  const int mebibytes = std::clamp(*chosen, 0, kMaxMemoryLimitMiB);
  ApplyMemoryLimit(mebibytes);
  QSettings().setValue(kMemoryLimitKey, mebibytes);
}

std::optional<int> CMainDlg::AskMemoryLimit(int currentMiB) {
  bool ok = false;
  const int value =
      QInputDialog::getInt(this, windowTitle(),
                           tr("1つのファイルの展開に使えるメモリの上限 (MiB、0で既定の%1 MiB):")
                               .arg(kDefaultMemoryLimit >> 20),
                           currentMiB, 0, kMaxMemoryLimitMiB, 64, &ok);
  // Zero is a valid answer, so a cancelled question has to be told by the flag and not by the
  // number.
  if (!ok) return std::nullopt;
  return value;
}

void CMainDlg::ChooseLanguage(std::optional<Language> language) {
  RememberLanguage(language);
  // With no language chosen the environment decides at once, as it would at the next start.
  const Language wanted = language.value_or(LanguageFromEnvironment());
  // Applied once the menu that chose it has closed: the menus are rebuilt in the new language.
  QMetaObject::invokeMethod(
      this, [wanted] { ApplyLanguage(wanted); }, Qt::QueuedConnection);
}

void CMainDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::LanguageChange || m_retranslatePending) return;
  // Installing and removing translators sends several of these; the texts are redone once.
  m_retranslatePending = true;
  QMetaObject::invokeMethod(this, &CMainDlg::Retranslate, Qt::QueuedConnection);
}

void CMainDlg::Retranslate() {
  // Cleared first, so that a language change arriving from here on queues a new pass.
  m_retranslatePending = false;
  // QMenuBar::clear drops only the entries; the popups stay children of the bar. They are
  // collected and deleted by hand, which also deletes their actions and with them the shortcuts
  // added to the window. Left alive, the old shortcuts would clash with the new ones.
  const QList<QMenu*> old = m_menuBar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  m_menuBar->clear();
  qDeleteAll(old);
  m_rules.clear();
  // The group was a child of a deleted popup. While this is null UpdateViewMenu returns at once
  // instead of touching dead actions; BuildViewMenu sets it again.
  m_zoomGroup = nullptr;
  BuildMenu();
  if (m_statusPieces.empty()) {
    // Passing the member itself works because SetStatusText makes a copy of its argument before
    // assigning m_statusSource.
    SetStatusText(m_statusSource);
  } else {
    // A copy, so that the argument is not the very member SetStatusPieces assigns.
    SetStatusPieces(StatusPieces(m_statusPieces));
  }
}

void CMainDlg::BuildViewMenu(QMenu* frameMenu) {
  QMenu* zoom = frameMenu->addMenu(tr("ズーム(&M)"));
  m_zoomGroup = new QActionGroup(zoom);
  for (const int factor : kZoomFactors) {
    // arg() replaces both places of %1, so a factor of 2 reads "2倍(&2)" with the digit as its
    // access key.
    QAction* action = zoom->addAction(factor == 1 ? tr("等倍(&1)") : tr("%1倍(&%1)").arg(factor));
    action->setCheckable(true);
    action->setData(factor);
    m_zoomGroup->addAction(action);
  }
  zoom->addSeparator();
  QAction* fit = zoom->addAction(tr("画面に合わせる(&F)"));
  fit->setCheckable(true);
  fit->setData(kZoomFit);
  m_zoomGroup->addAction(fit);
  // The group's triggered signal comes from a user's choice and not from setChecked, so
  // UpdateViewMenu can move the mark without setting the zoom again.
  connect(m_zoomGroup, &QActionGroup::triggered, this,
          [this](QAction* action) { SetZoom(action->data().toInt()); });
  zoom->addSeparator();
  // The text after the tab only shows the key in the shortcut column; no shortcut is registered,
  // and HandleNavigationKey does the work.
  connect(zoom->addAction(tr("拡大(&I)") + QStringLiteral("\t+")), &QAction::triggered, this,
          [this] { StepZoom(1); });
  connect(zoom->addAction(tr("縮小(&U)") + QStringLiteral("\t-")), &QAction::triggered, this,
          [this] { StepZoom(-1); });

  m_rawAction = frameMenu->addAction(tr("背景色で表示(&B)"));
  m_rawAction->setCheckable(true);
  connect(m_rawAction, &QAction::toggled, this, &CMainDlg::SetRawPicture);

  QMenu* fill = frameMenu->addMenu(tr("透過部分の表示(&C)"));
  auto* fillGroup = new QActionGroup(fill);
  m_checkerAction = fill->addAction(tr("市松模様(&K)"));
  m_colourAction = fill->addAction(tr("色を選ぶ(&P)..."));
  for (QAction* action : {m_checkerAction, m_colourAction}) {
    action->setCheckable(true);
    fillGroup->addAction(action);
  }
  connect(m_checkerAction, &QAction::triggered, this, [this] { SetTransparencyFill({}); });
  connect(m_colourAction, &QAction::triggered, this, [this] {
    const std::optional<QColor> colour = AskColour(m_transparencyFill.value_or(Qt::white));
    if (colour) SetTransparencyFill(colour);
    // Clicking the entry has already checked it, even if the picker was then cancelled; this moves
    // the mark back to what m_transparencyFill says.
    UpdateViewMenu();
  });

  frameMenu->addSeparator();
  m_playAction = frameMenu->addAction(tr("再生(&P)") + QStringLiteral("\tSpace"));
  m_playAction->setCheckable(true);
  // triggered passes the action's new checked state, which is the play state wanted.
  connect(m_playAction, &QAction::triggered, this, &CMainDlg::SetPlaying);
  QMenu* rate = frameMenu->addMenu(tr("再生速度(&V)"));
  m_rateGroup = new QActionGroup(rate);
  for (const int framesPerSecond : kPlayRates) {
    QAction* action = rate->addAction(tr("毎秒%1フレーム").arg(framesPerSecond));
    action->setCheckable(true);
    action->setData(framesPerSecond);
    m_rateGroup->addAction(action);
  }
  connect(m_rateGroup, &QActionGroup::triggered, this,
          [this](QAction* action) { SetPlayRate(action->data().toInt()); });
  connect(frameMenu, &QMenu::aboutToShow, this, &CMainDlg::UpdateViewMenu);
  UpdateViewMenu();
}

void CMainDlg::UpdateViewMenu() {
  if (m_zoomGroup == nullptr) return;
  const int zoom = EffectiveZoom();
  for (QAction* action : m_zoomGroup->actions())
    action->setChecked(action->data().toInt() == zoom);
  // m_rawAction is connected through toggled, which setChecked emits too; the blocker keeps this
  // refresh from being taken for a click.
  const QSignalBlocker blockRaw(m_rawAction);
  m_rawAction->setChecked(m_rawPicture);
  m_checkerAction->setChecked(!m_transparencyFill.has_value());
  m_colourAction->setChecked(m_transparencyFill.has_value());
  m_playAction->setChecked(playing());
  m_playAction->setEnabled(m_frameScroll->maximum() >= 0);
  for (QAction* action : m_rateGroup->actions())
    action->setChecked(action->data().toInt() == m_playRate);
}

std::optional<QColor> CMainDlg::AskColour(QColor initial) {
  const QColor colour = QColorDialog::getColor(initial, this, tr("透過部分の色"));
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

void CMainDlg::UpdatePopup(QMenu* popup) {
  for (QAction* action : popup->actions()) {
    // Entries of submenus are not visited: their data are zoom factors and play rates, which must
    // not be looked up as command ids.
    if (action->isSeparator() || action->menu() != nullptr) continue;
    // An action without data reads as id 0. That id stands for separators in the menu table and is
    // never filed in m_rules, so the view items mixed into these popups are passed over.
    const auto rule = m_rules.find(action->data().toInt());
    // Items without an update rule keep their state.
    if (rule == m_rules.end() || rule->second == UpdateRule::kAlways) continue;
    const MenuItemState state = ItemState(rule->second);
    action->setEnabled(state.enabled);
    if (action->isCheckable()) action->setChecked(state.checked);
  }
}

void CMainDlg::UpdateAllItems() {
  for (QAction* popup : m_menuBar->actions()) {
    if (popup->menu() != nullptr) UpdatePopup(popup->menu());
  }
}

SaveChangesAnswer CMainDlg::AskToSaveChanges() {
  QMessageBox box(QMessageBox::Warning, windowTitle(), TranslatedText(messages::kSaveChanges),
                  QMessageBox::NoButton, this);
  QPushButton* save = box.addButton(TranslatedText(messages::kAnswerSave), QMessageBox::AcceptRole);
  QPushButton* discard =
      box.addButton(TranslatedText(messages::kAnswerDiscard), QMessageBox::DestructiveRole);
  QPushButton* cancel =
      box.addButton(TranslatedText(messages::kAnswerCancel), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  // Escape and the close button of the box count as this button.
  box.setEscapeButton(cancel);
  QAbstractButton* clicked = RunQuestionBox(box);
  if (clicked == save) return SaveChangesAnswer::kSave;
  if (clicked == discard) return SaveChangesAnswer::kDiscard;
  return SaveChangesAnswer::kCancel;
}

// Runs the box and tells which button ended it. The button belongs to `box`, so the pointer is for
// comparing while the box still exists.
QAbstractButton* CMainDlg::RunQuestionBox(QMessageBox& box) {
  box.exec();
  return box.clickedButton();
}

void CMainDlg::SetModified(bool modified) {
  setWindowTitle(modified ? QStringLiteral("*") + Q(kCaption) : Q(kCaption));
}

std::optional<std::u16string> CMainDlg::RequestFile(const FileRequest& request) {
  std::optional<FileChoice> choice = ChooseFile(request);
  if (!choice) return std::nullopt;
  return std::move(choice->path);
}

std::optional<FileChoice> CMainDlg::ChooseFile(const FileRequest& request) {
  QFileDialog dialog(this);
  // The filters are translated in a copy, and the same copy must go to ChosenFilter below. It
  // finds the filter by comparing texts with the dialog's selection, so the untranslated request
  // would match nothing in an English dialog and give 0.
  FileRequest shown = request;
  shown.filter = TranslatedText(request.filter).toStdU16String();
  for (std::u16string& filter : shown.moreFilters)
    filter = TranslatedText(filter).toStdU16String();
  ConfigureFileDialog(dialog, shown, m_lastFolder);
  const std::optional<QString> chosen = RunFileDialog(dialog);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  const QFileInfo info(*chosen);
  // The next file dialog starts in this folder; a cancelled one does not get this far.
  m_lastFolder = info.absolutePath();
  return FileChoice{info.absoluteFilePath().toStdU16String(), ChosenFilter(dialog, shown)};
}

TrueColourAnswer CMainDlg::AskTrueColour(const TrueColourQuestion& question) {
  // The dialog gets AskColour as a callback, so its colours are picked in the same way as the
  // transparency fill.
  TrueColourDialog dialog(
      question, [this](QColor initial) { return AskColour(initial); }, this);
  RunTrueColourDialog(dialog);
  return dialog.answer();
}

void CMainDlg::RunTrueColourDialog(TrueColourDialog& dialog) {
  dialog.exec();
}

std::optional<QString> CMainDlg::RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

void CMainDlg::ShowMessageBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
  box.exec();
}

void CMainDlg::SetStatusText(std::u16string_view text) {
  // Kept as given, so that a change of language can show it again translated.
  m_statusSource = std::u16string(text);
  // Emptied, because Retranslate prefers the pieces whenever there are some and would bring back
  // an older message.
  m_statusPieces.clear();
  ShowStatusLine(TranslatedText(text));
}

void CMainDlg::SetStatusPieces(const StatusPieces& pieces) {
  m_statusSource = JoinedText(pieces);
  m_statusPieces = pieces;
  ShowStatusLine(TranslatedPieces(pieces));
}

void CMainDlg::ShowStatusLine(const QString& text) {
  m_status->setText(text);
  m_status->setCursorPosition(0);  // show the start of a long message
  m_status->setToolTip(text);      // the whole of a line longer than the box
}

bool CMainDlg::AskToFixActionFile(const StatusPieces& warning) {
  QMessageBox box(QMessageBox::Question, windowTitle(),
                  TranslatedPieces(warning) + u'\n' + TranslatedText(messages::kFixActionFile),
                  QMessageBox::NoButton, this);
  QPushButton* fix = box.addButton(TranslatedText(messages::kAnswerFix), QMessageBox::AcceptRole);
  QPushButton* leave =
      box.addButton(TranslatedText(messages::kAnswerLeave), QMessageBox::RejectRole);
  box.setDefaultButton(fix);
  // Escape leaves the action file as it is.
  box.setEscapeButton(leave);
  return RunQuestionBox(box) == fix;
}

int CMainDlg::FrameScrollPos() const {
  return m_frameScroll->value();
}

int CMainDlg::FrameScrollMax() const {
  return m_frameScroll->maximum();
}

// Fits the window to `count` frames and shows `index`, or the last frame when `index` is beyond
// it: 5 frames and index 9 give position 4. Without frames the range is -1 to -1, which is why
// maximum() >= 0 serves elsewhere as the test for having any.
void CMainDlg::SetFrameCount(int count, int index) {
  if (count > 0) {
    const int position = index >= count - 1 ? count - 1 : index;
    m_frameScroll->setRange(0, count - 1);
    m_frameScroll->setValue(position);
    ShowFrame(position);
  } else {
    m_frameScroll->setRange(-1, -1);
    m_frameScroll->setValue(-1);
    // The action view is left first, so that SetPlaying below deals with the frame view.
    if (m_actions->active()) m_actions->Choose(std::nullopt);
    DestroyPreview();
    SetPlaying(false);
  }
  m_frameScroll->setEnabled(count > 0);
  m_frameNumber->setEnabled(count > 0);
}

// Shows frame `index`, or the action's picture while one is chosen, without moving the scroll bar.
// Callers set the bar's value themselves, except during a drag, and keep `index` in range. When no
// picture can be made the preview keeps its last one, though m_current and the number box have
// already changed.
void CMainDlg::ShowFrame(int index) {
  m_current = index;
  // setText does not emit textEdited, so this never runs OnChangeFrameNumber.
  m_frameNumber->setText(QString::number(m_current));
  QImage bitmap;
  if (m_actions->active()) bitmap = m_actions->Picture();
  // Back in the frame view when the action could not be drawn.
  if (!m_actions->active()) bitmap = CreateFrameBitmap(m_document.frames, index, !m_rawPicture);
  if (bitmap.isNull()) return;
  if (m_preview.isNull()) {
    // Where the user left the last one, when that is still on a screen; else beside this window.
    std::optional<QPoint> place;
    // A setting that was never written reads as the point (0, 0), which isNull() reports as no
    // place.
    const QPoint remembered = QSettings().value(kPreviewPositionKey).toPoint();
    if (!remembered.isNull() && QGuiApplication::screenAt(remembered) != nullptr) {
      place = remembered;
    }
    m_preview = new CPreviewDlg(this, place);
    // Needed for each new preview, as CMainDlg::SetTransparencyFill reaches only one that already
    // exists.
    m_preview->SetTransparencyFill(m_transparencyFill);
    // Keys, wheel turns and drops on the preview go to the window's own handlers, so both windows
    // respond alike.
    connect(m_preview, &CPreviewDlg::keyPressed, this, &CMainDlg::HandleNavigationKey);
    connect(m_preview, &CPreviewDlg::wheelTurned, this, &CMainDlg::HandleWheel);
    connect(m_preview, &CPreviewDlg::filesDropped, this, &CMainDlg::DropFiles);
  }
  m_preview->SetBitmap(std::move(bitmap), EffectiveZoom());
}

// Draws the picture again after a view setting changed. Without frames only the menu marks follow.
void CMainDlg::ShowCurrentFrame() {
  if (m_frameScroll->maximum() >= 0) ShowFrame(m_current);
  UpdateViewMenu();
}

void CMainDlg::DestroyPreview() {
  if (m_preview.isNull()) return;
  // The place of a hidden preview is not stored, so the last one the user saw stays remembered.
  if (m_preview->isVisible()) QSettings().setValue(kPreviewPositionKey, m_preview->pos());
  delete m_preview.data();
  m_preview = nullptr;
}

// m_zoom only tells actual size (0) from any other zoom (1), while m_enlargedZoom holds the other
// value. Going to actual size leaves m_enlargedZoom alone: after SetZoom(4) and SetZoom(1) it is
// still 4.
void CMainDlg::SetZoom(int zoom) {
  if (zoom == 1) {
    m_zoom = 0;
  } else {
    m_zoom = 1;
    m_enlargedZoom = zoom;
  }
  ShowCurrentFrame();
}

void CMainDlg::StepZoom(int direction) {
  // From a fitted picture, the next factor beyond the scale it is shown at.
  double now = EffectiveZoom();
  if (EffectiveZoom() == kZoomFit) now = m_preview != nullptr ? m_preview->scale() : 1;
  const int* const begin = std::begin(kZoomFactors);
  const int* const end = std::end(kZoomFactors);
  // Starts from the end of the table in the wanted direction, so a step past it stays there. The
  // searches rely on the factors ascending: if they held 1, 2 and 3, a fitted scale of 2.5 would
  // go up to 3 and down to 2.
  int next = direction > 0 ? end[-1] : begin[0];
  if (direction > 0) {
    const int* larger = std::find_if(begin, end, [now](int f) { return f > now; });
    if (larger != end) next = *larger;
  } else {
    for (const int* f = begin; f != end && *f < now; ++f)
      next = *f;
  }
  SetZoom(next);
}

void CMainDlg::SetRawPicture(bool raw) {
  if (raw == m_rawPicture) return;
  m_rawPicture = raw;
  ShowCurrentFrame();
}

void CMainDlg::SetTransparencyFill(std::optional<QColor> colour) {
  m_transparencyFill = colour;
  QSettings().setValue(kTransparencyFillKey, colour ? colour->name() : QString());
  if (m_preview != nullptr) m_preview->SetTransparencyFill(colour);
  UpdateViewMenu();
}

// Each view has its own timer, and only that of the view on show counts.
bool CMainDlg::playing() const {
  return m_actions->active() ? m_actions->playing() : m_playTimer.isActive();
}

void CMainDlg::SetPlaying(bool play) {
  if (m_actions->active()) {
    // Frame playback would otherwise go on moving the scroll bar behind the action.
    m_playTimer.stop();
    m_actions->SetPlaying(play);
  } else if (play && m_frameScroll->maximum() >= 0) {
    // The interval is in whole milliseconds: 30 frames a second give 33, and 15 give 66.
    m_playTimer.start(1000 / m_playRate);
  } else {
    m_playTimer.stop();
  }
  UpdateViewMenu();
}

void CMainDlg::SetPlayRate(int framesPerSecond) {
  // The lower bound of 1 also keeps the division of 1000 by the rate valid.
  m_playRate = std::clamp(framesPerSecond, 1, 60);
  QSettings().setValue(kPlayRateKey, m_playRate);
  if (playing()) m_playTimer.start(1000 / m_playRate);
  UpdateViewMenu();
}

void CMainDlg::OnPlayTick() {
  const int last = m_frameScroll->maximum();
  if (last < 0) {
    SetPlaying(false);
    return;
  }
  const int position = m_frameScroll->value();
  // Playback loops: with 5 frames, position 4 is followed by 0.
  GoToFrame(position >= last ? 0 : position + 1);
}

// Moves the scroll bar and the picture together. The index is clamped, so callers may pass a
// position less one or plus a page unchecked; at either end the same frame is simply shown again.
void CMainDlg::GoToFrame(int index) {
  const int last = m_frameScroll->maximum();
  // Must come before the clamp, since std::clamp is undefined when its upper bound, -1 here, lies
  // below the lower one.
  if (last < 0) return;
  const int position = std::clamp(index, 0, last);
  m_frameScroll->setValue(position);
  ShowFrame(position);
}

// Returns true when the key was used, and the callers then stop it there. False lets it go on to
// the widget that has the focus, which is how Left still moves the text cursor in the number box.
bool CMainDlg::HandleNavigationKey(QKeyEvent* event) {
  // Shift is not in the mask, because the plus sign needs it on many keyboards.
  if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
    return false;
  }
  // In the frame-number box the keys that edit text keep their meaning.
  const bool editing = m_frameNumber->hasFocus();
  // While an action is shown, the keys that step and play work on its frames.
  if (m_actions->HandleKey(event->key(), editing)) {
    UpdateViewMenu();
    return true;
  }
  const int position = m_frameScroll->value();
  switch (event->key()) {
    case Qt::Key_Left:
      if (editing) return false;
      [[fallthrough]];
    // Comma and period step even while the number box has the focus: it takes digits only, so they
    // mean nothing there.
    case Qt::Key_Comma:
      GoToFrame(position - 1);
      return true;
    case Qt::Key_Right:
      if (editing) return false;
      [[fallthrough]];
    case Qt::Key_Period:
      GoToFrame(position + 1);
      return true;
    case Qt::Key_Home:
      if (editing) return false;
      GoToFrame(0);
      return true;
    case Qt::Key_End:
      if (editing) return false;
      GoToFrame(m_frameScroll->maximum());
      return true;
    case Qt::Key_PageUp:
      GoToFrame(position - kPageStep);
      return true;
    case Qt::Key_PageDown:
      GoToFrame(position + kPageStep);
      return true;
    case Qt::Key_Space:
      SetPlaying(!playing());
      return true;
    case Qt::Key_Plus:
    // Plus and equals share a key on many keyboards, so enlarging works without Shift too.
    case Qt::Key_Equal:
      StepZoom(1);
      return true;
    case Qt::Key_Minus:
      StepZoom(-1);
      return true;
    default:
      return false;
  }
}

void CMainDlg::HandleWheel(QWheelEvent* event) {
  event->accept();
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  // Turning back discards what was turned the other way.
  if ((delta > 0) != (m_wheelRemainder > 0)) m_wheelRemainder = 0;
  // Fine-grained wheels send parts of a notch, which add up here. Three turns of 50 make 150: one
  // notch of 120, with 30 kept for the next event.
  m_wheelRemainder += delta;
  const int notches = m_wheelRemainder / kWheelNotch;
  if (notches == 0) return;
  m_wheelRemainder -= notches * kWheelNotch;
  // StepZoom looks only at the sign of its argument, so the loop count sets how many factors are
  // passed. Three notches away from the user enlarge three times.
  if (event->modifiers().testFlag(Qt::ControlModifier)) {
    // Away from the user enlarges.
    for (int i = 0; i < std::abs(notches); ++i)
      StepZoom(notches);
  } else if (m_actions->active()) {
    // Stepping by hand pauses the action, or its timer would move on from the frame just reached.
    m_actions->SetPlaying(false);
    m_actions->Step(-notches);
    UpdateViewMenu();
  } else {
    // Away from the user goes back a frame, towards the user on to the next.
    GoToFrame(m_frameScroll->value() - notches);
  }
}

// Takes the same path as a drop but without queueing, so the file has been dealt with when this
// returns and files named one after another are handled in that order.
void CMainDlg::OpenFile(const QString& path) {
  OnDropFiles({path.toStdU16String()});
  UpdateAllItems();
}

void CMainDlg::DropFiles(const QStringList& files) {
  std::vector<std::u16string> paths;
  for (const QString& file : files)
    paths.push_back(file.toStdU16String());
  if (paths.empty()) return;
  // Handled once the drop is over, so the program the files came from is not kept waiting
  // while they load.
  QMetaObject::invokeMethod(
      this,
      [this, paths = std::move(paths)] {
        OnDropFiles(paths);
        UpdateAllItems();
        if (m_frameScroll->isEnabled()) m_frameScroll->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

QPoint CMainDlg::ClientOrigin() const {
  return m_client->mapToGlobal(QPoint(0, 0));
}

// Turns the bar's clicks and steps into frame steps of this window's own sizes, kept within the
// range. With 7 frames, a page step on from position 2 stops at 6.
void CMainDlg::OnFrameScrollAction(int action) {
  // Qt has already moved the slider's position for the action but not yet its value, which
  // still holds the position before it.
  const int before = m_frameScroll->value();
  const int low = m_frameScroll->minimum();
  const int high = m_frameScroll->maximum();
  int after = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      after = std::max(low, before - 1);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      after = std::min(high, before + 1);
      break;
    case QAbstractSlider::SliderPageStepSub:
      after = std::max(low, before - kPageStep);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      after = std::min(high, before + kPageStep);
      break;
    case QAbstractSlider::SliderToMinimum:
      after = low;
      break;
    case QAbstractSlider::SliderToMaximum:
      after = high;
      break;
    case QAbstractSlider::SliderMove:
      // A dragged thumb is followed through sliderMoved.
      if (m_frameScroll->isSliderDown()) return;
      [[fallthrough]];
    default:
      // Anything else (the window handles the wheel itself) leaves the position where it was.
      m_frameScroll->setSliderPosition(before);
      return;
  }
  // Qt takes the slider's position over as the value once this handler returns. setValue sets
  // both, so Qt's own step is overridden and nothing is left to take over. It does not emit
  // actionTriggered, so the handler is not entered again.
  m_frameScroll->setValue(after);
  ShowFrame(after);
}

void CMainDlg::OnFrameScrollReleased() {
  // Tracking is off, so until this point value() still gives the frame from before the drag.
  const int position = m_frameScroll->sliderPosition();
  m_frameScroll->setValue(position);
  ShowFrame(position);
}

// Applies the text of the number box; `prompt` is true for Enter and false when the box is merely
// left. A number out of range is clamped, so 99 with 5 frames shows frame 4. Any other text keeps
// m_current, which ShowFrame then writes back into the box.
void CMainDlg::OnChangeFrameNumber(bool prompt) {
  const std::optional<int> typed = ParseFrameNumber(m_frameNumber->text());
  if (typed)
    m_current = *typed;
  else if (prompt)
    ShowMessageBox(QMessageBox::Warning, TranslatedText(messages::kEnterInteger));
  m_current = std::clamp(m_current, m_frameScroll->minimum(), m_frameScroll->maximum());
  m_frameScroll->setValue(m_current);
  ShowFrame(m_current);
  // When the box was left, the focus must stay where the user moved it.
  if (!prompt) return;
  if (typed) {
    // Done with the box: the frame keys work again.
    m_frameScroll->setFocus(Qt::OtherFocusReason);
  } else {
    // The prompt hands the box back with its whole text selected, ready to be typed over.
    m_frameNumber->setFocus(Qt::OtherFocusReason);
    m_frameNumber->selectAll();
  }
}

void CMainDlg::OnHelp() {
  ShowMessageBox(
      QMessageBox::Information,
      QStringLiteral("Tessel 1.6\n\n") +
          tr("RAGNAROK のスプライト (SPR) ファイルと連番の BMP・PNG (名前_000.bmp, 名前_001.bmp …、"
             "名前_000.png …) を開き、"
             "フレームの置換・挿入・追加・削除、パレットの適用と近似化を行って保存します。\n\n"
             "スクロールバーと番号欄でフレームを選ぶと、プレビューに表示されます。"
             "プレビューはどこを押してもドラッグで動かせます。\n\n"
             "SPR ファイル、連番の最初のファイル (_000.bmp, _000.png)、パレット (.pal) は"
             "このウィンドウとプレビューにドロップしても開けます。\n\n"
             "← → (, .) で1フレーム、PageUp PageDown で10フレーム、Home End で最初と最後、"
             "ホイールでも移動します。+ - と Ctrl+ホイールで拡大率、Space で再生と停止です。"));
}

// Asks about the recovery copies one at a time. A restored copy ends the questions, and those not
// yet asked about are not touched. A copy is forgotten only after it was restored or when the user
// drops it.
void CMainDlg::OfferRecoveryCopies(const std::filesystem::path& dataFolder) {
  for (const RecoveryCopy& copy : ListRecoveryCopies(dataFolder)) {
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    TranslatedText(messages::kRecoveryOffer) + u'\n' +
                        QString::fromStdU16String(copy.copy.u16string()),
                    QMessageBox::NoButton, this);
    QPushButton* restore =
        box.addButton(TranslatedText(messages::kAnswerRestore), QMessageBox::AcceptRole);
    QPushButton* drop =
        box.addButton(TranslatedText(messages::kAnswerDrop), QMessageBox::DestructiveRole);
    QPushButton* later =
        box.addButton(TranslatedText(messages::kAnswerLater), QMessageBox::RejectRole);
    box.setDefaultButton(restore);
    // Closing the box means later, which leaves the copy for another start.
    box.setEscapeButton(later);
    QAbstractButton* clicked = RunQuestionBox(box);
    if (clicked == restore) {
      if (!RestoreRecoveryCopy(copy.copy, copy.location)) continue;  // unreadable: kept
      ForgetRecoveryCopy(dataFolder, copy.copy, true);
      UpdateAllItems();
      return;
    }
    if (clicked == drop) ForgetRecoveryCopy(dataFolder, copy.copy, true);
  }
}

void CMainDlg::OnCancel() {
  if (!MayDiscardChanges()) return;
  // The base class's version is named outright: this class's reject() calls OnCancel and would
  // come straight back here. QDialog::reject goes on to the virtual done(), which cleans up.
  QDialog::reject();
}

// QDialog calls this when the window is closed from its title bar, so the question about unsaved
// changes is asked on that way out too.
void CMainDlg::reject() {
  OnCancel();
}

// The base call hides the window and emits finished; only then are playback, the preview and the
// document taken down.
void CMainDlg::done(int result) {
  QDialog::done(result);
  OnDestroy();
}

// Stops playback and lets go of the preview and the document. Both done() and the destructor call
// it, so it must bear running twice.
void CMainDlg::OnDestroy() {
  m_playTimer.stop();
  m_actions->SetPlaying(false);
  DestroyPreview();
  m_document.Clear();
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts. A line edit
  // accepts it for undo and redo to use them on its own text, so the event is stopped before it
  // gets there.
  if (watched == m_frameNumber && event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
      return true;  // not taken by the box: the window's shortcut runs
    }
  }
  // The filter sees keys before the scroll bar, the number box and the status line do, so their
  // own handling gets only those the window has no use for.
  if (event->type() == QEvent::KeyPress && HandleNavigationKey(static_cast<QKeyEvent*>(event))) {
    return true;
  }
  // Turning the wheel over a control does the same as over the window; left to itself, the scroll
  // bar would step on its own.
  if (event->type() == QEvent::Wheel &&
      (watched == m_frameScroll || watched == m_status || watched == m_frameNumber)) {
    HandleWheel(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CMainDlg::wheelEvent(QWheelEvent* event) {
  HandleWheel(event);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
  if (HandleNavigationKey(event)) {
    event->accept();
    return;
  }
  // Enter goes to OnOK instead of QDialog's search for a default button, and Escape to OnCancel,
  // which asks about unsaved changes.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnOK();
      event->accept();
      return;
    case Qt::Key_Escape:
      OnCancel();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// A drag that carries no local files is not accepted, so Qt shows it as refused and sends no drop
// for it.
void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFilePaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The same test as on entering, so the answer does not change while the drag moves across the
// window.
void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFilePaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalFilePaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  DropFiles(paths);
}

}  // namespace tessel
