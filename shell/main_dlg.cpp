#include "shell/main_dlg.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <vector>

#include "commands/messages.h"
#include "commands/recovery.h"
#include "frames/sprite_frame.h"
#include "shell/dialog_layout.h"
#include "shell/frame_bitmap.h"

namespace tessel {
namespace {

constexpr int kFrameNumberId = 1001;
constexpr int kFrameScrollId = 1002;
constexpr int kStatusId = 1008;

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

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
  if (i == trimmed.size()) return std::nullopt;
  long long value = 0;
  for (; i < trimmed.size(); ++i) {
    const char16_t c = trimmed[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = std::min<long long>(value * 10 + (c - u'0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) return static_cast<int>(std::max<long long>(-value, INT_MIN));
  return static_cast<int>(std::min<long long>(value, INT_MAX));
}

std::vector<std::u16string> LocalFiles(const QMimeData* mime) {
  std::vector<std::u16string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdU16String());
  }
  return paths;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      CMainCommands(static_cast<WindowPort&>(*this)),
      m_hIcon(QStringLiteral(":/tessel/tessel.png")) {
  setWindowTitle(Q(kCaption));
  setWindowIcon(m_hIcon);
  setFont(DialogFont());
  setAcceptDrops(true);
  BuildControls();
  BuildMenu();

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &CMainDlg::OnHelp);

  m_frameNumber->setText(QString::number(m_current));
  SetFrameCount(0, 0);
  UpdateAllItems();
}

CMainDlg::~CMainDlg() {
  OnDestroy();
}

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
  m_frameScroll->setFocusPolicy(Qt::NoFocus);
  m_frameScroll->setContextMenuPolicy(Qt::NoContextMenu);
  // The position changes only where the handlers below say so: dragging moves the thumb alone,
  // and page steps are ten frames whatever the page size, which is 0 so the thumb keeps one
  // size.
  m_frameScroll->setTracking(false);
  m_frameScroll->setSingleStep(1);
  m_frameScroll->setPageStep(0);
  connect(m_frameScroll, &QScrollBar::actionTriggered, this, &CMainDlg::OnFrameScrollAction);
  connect(m_frameScroll, &QScrollBar::sliderReleased, this, &CMainDlg::OnFrameScrollReleased);

  m_frameNumber = new QLineEdit(m_client);
  m_frameNumber->setObjectName(QStringLiteral("frameNumber%1").arg(kFrameNumberId));
  m_frameNumber->setGeometry(units.Rect(150, 1, 25, 12));
  m_frameNumber->setAlignment(Qt::AlignCenter);
  m_frameNumber->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_frameNumber));
  m_frameNumber->setAcceptDrops(false);
  m_frameNumber->installEventFilter(this);  // leaves Ctrl+Z and Ctrl+Y to the edit menu
  connect(m_frameNumber, &QLineEdit::textEdited, this, &CMainDlg::OnChangeFrameNumber);

  m_status = new QLineEdit(m_client);
  m_status->setObjectName(QStringLiteral("status%1").arg(kStatusId));
  m_status->setGeometry(units.Rect(5, 15, 170, 12));
  m_status->setReadOnly(true);
  m_status->setAcceptDrops(false);

  setTabOrder(m_frameNumber, m_status);
}

void CMainDlg::BuildMenu() {
  for (const MenuPopup& popup : MainMenu()) {
    QMenu* menu = m_menuBar->addMenu(Q(popup.title));
    for (const MenuItem& item : popup.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(Q(item.text));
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
      const int id = item.id;
      connect(action, &QAction::triggered, this, [this, id] {
        RunCommand(id);
        UpdateAllItems();
      });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdatePopup(menu); });
  }
}

void CMainDlg::UpdatePopup(QMenu* popup) {
  for (QAction* action : popup->actions()) {
    if (action->isSeparator() || action->menu() != nullptr) continue;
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
  QMessageBox box(QMessageBox::Warning, windowTitle(), Q(messages::kSaveChanges),
                  QMessageBox::NoButton, this);
  QPushButton* save = box.addButton(Q(messages::kAnswerSave), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(Q(messages::kAnswerDiscard), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(Q(messages::kAnswerCancel), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  QAbstractButton* clicked = RunQuestionBox(box);
  if (clicked == save) return SaveChangesAnswer::kSave;
  if (clicked == discard) return SaveChangesAnswer::kDiscard;
  return SaveChangesAnswer::kCancel;
}

QAbstractButton* CMainDlg::RunQuestionBox(QMessageBox& box) {
  box.exec();
  return box.clickedButton();
}

void CMainDlg::SetModified(bool modified) {
  setWindowTitle(modified ? QStringLiteral("*") + Q(kCaption) : Q(kCaption));
}

std::optional<std::u16string> CMainDlg::RequestFile(const FileRequest& request) {
  QFileDialog dialog(this);
  ConfigureFileDialog(dialog, request, m_lastFolder);
  const std::optional<QString> chosen = RunFileDialog(dialog);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  const QFileInfo info(*chosen);
  m_lastFolder = info.absolutePath();
  return info.absoluteFilePath().toStdU16String();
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
  m_status->setText(Q(text));
  m_status->setCursorPosition(0);  // show the start of a long message
}

int CMainDlg::FrameScrollPos() const {
  return m_frameScroll->value();
}

int CMainDlg::FrameScrollMax() const {
  return m_frameScroll->maximum();
}

void CMainDlg::SetFrameCount(int count, int index) {
  if (count > 0) {
    const int position = index >= count - 1 ? count - 1 : index;
    m_frameScroll->setRange(0, count - 1);
    m_frameScroll->setValue(position);
    ShowFrame(position);
  } else {
    m_frameScroll->setRange(-1, -1);
    m_frameScroll->setValue(-1);
    delete m_preview.data();
    m_preview = nullptr;
  }
  m_frameScroll->setEnabled(count > 0);
  m_frameNumber->setEnabled(count > 0);
}

void CMainDlg::ShowFrame(int index) {
  m_current = index;
  // setText does not emit textEdited, so this never runs OnChangeFrameNumber.
  m_frameNumber->setText(QString::number(m_current));
  QImage bitmap = CreateFrameBitmap(m_document.frames, index);
  if (bitmap.isNull()) return;
  if (m_preview.isNull()) m_preview = new CPreviewDlg(this, ClientOrigin());
  m_preview->SetBitmap(std::move(bitmap), m_zoom != 0);
}

QPoint CMainDlg::ClientOrigin() const {
  return m_client->mapToGlobal(QPoint(0, 0));
}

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
    case QAbstractSlider::SliderMove:
      // A dragged thumb follows the mouse and shows its frame on release.
      if (m_frameScroll->isSliderDown()) return;
      [[fallthrough]];
    default:
      // Home, End, the wheel and anything else leave the position where it was.
      m_frameScroll->setSliderPosition(before);
      return;
  }
  m_frameScroll->setValue(after);
  ShowFrame(after);
}

void CMainDlg::OnFrameScrollReleased() {
  const int position = m_frameScroll->sliderPosition();
  m_frameScroll->setValue(position);
  ShowFrame(position);
}

void CMainDlg::OnChangeFrameNumber() {
  const std::optional<int> typed = ParseFrameNumber(m_frameNumber->text());
  if (typed)
    m_current = *typed;
  else
    ShowMessageBox(QMessageBox::Warning, Q(messages::kEnterInteger));
  m_current = std::clamp(m_current, m_frameScroll->minimum(), m_frameScroll->maximum());
  m_frameScroll->setValue(m_current);
  ShowFrame(m_current);
  if (!typed) {
    // The prompt hands the box back with its whole text selected, ready to be typed over.
    m_frameNumber->setFocus(Qt::OtherFocusReason);
    m_frameNumber->selectAll();
  }
}

void CMainDlg::OnHelp() {
  ShowMessageBox(
      QMessageBox::Information,
      QStringLiteral(
          "Tessel 1.6\n\n"
          "RAGNAROK のスプライト (SPR) ファイルと連番 BMP (名前_000.bmp, 名前_001.bmp …) を開き、"
          "フレームの置換・挿入・追加・削除、パレットの適用と近似化を行って保存します。\n\n"
          "スクロールバーと番号欄でフレームを選ぶと、プレビューに表示されます。"
          "プレビューはどこを押してもドラッグで動かせます。\n\n"
          "SPR ファイル、連番の最初の BMP (_000.bmp)、BMP ファイル、パレット (.pal) は"
          "このウィンドウにドロップしても開けます。"));
}

void CMainDlg::OfferRecoveryCopies(const std::filesystem::path& dataFolder) {
  for (const RecoveryCopy& copy : ListRecoveryCopies(dataFolder)) {
    QMessageBox box(
        QMessageBox::Question, windowTitle(),
        Q(messages::kRecoveryOffer) + u'\n' + QString::fromStdU16String(copy.copy.u16string()),
        QMessageBox::NoButton, this);
    QPushButton* restore = box.addButton(Q(messages::kAnswerRestore), QMessageBox::AcceptRole);
    QPushButton* drop = box.addButton(Q(messages::kAnswerDrop), QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(Q(messages::kAnswerLater), QMessageBox::RejectRole);
    box.setDefaultButton(restore);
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
  QDialog::reject();
}

void CMainDlg::reject() {
  OnCancel();
}

void CMainDlg::done(int result) {
  QDialog::done(result);
  OnDestroy();
}

void CMainDlg::OnDestroy() {
  delete m_preview.data();
  m_preview = nullptr;
  m_document.Clear();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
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

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_frameNumber && event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
      return true;  // not taken by the box: the window's shortcut runs
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
  std::vector<std::u16string> paths = LocalFiles(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Handled once the drop is over, so the program the files came from is not kept waiting
  // while they load.
  QMetaObject::invokeMethod(
      this,
      [this, paths = std::move(paths)] {
        OnDropFiles(paths);
        UpdateAllItems();
      },
      Qt::QueuedConnection);
}

}  // namespace tessel
