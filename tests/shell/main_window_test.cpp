// The main window's navigation: scroll bar, keys, wheel, frame-number box, playing, SetFrameCount
// and ShowFrame, the preview's life, place, zoom and transparency, and closing.
#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include "commands/messages.h"
#include "commands/recovery.h"
#include "formats/spr.h"
#include "scripted_dlg.h"
#include "shell/dialog_layout.h"
#include "shell/frame_bitmap.h"
#include "shell/session_guard.h"
#include "shell_test_main.h"
#include "support/test_support.h"

namespace tessel {

using test::FillFrames;
using test::ScriptedDlg;
using test::ShowAndWait;

namespace {

QString Q(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text));
}

// Fills the style option by hand from the bar's public getters, because QScrollBar's own method
// for it is protected. The result is in the bar's coordinates, as QTest's mouse functions expect.
// It holds for the bar's present state: the place of the thumb has to be asked for again after the
// value has changed.
QPoint PartCentre(QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.subControls = QStyle::SC_All;
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
}

// Sends one wheel event to the middle of `widget`. `delta` is in Qt's angle units, where 120 is
// one notch and a positive value turns away from the user. sendEvent returns only after the event
// is handled, so the caller can check the result straight away.
void Wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

// The frame menu's view item with `text`, searched in its submenus too.
QAction* ViewItem(CMainDlg& dlg, const QString& text) {
  // The frame menu is found by its place in the menu bar, third from the left. Moving the menus
  // around breaks this lookup and the one in keysWorkAfterACommand.
  QMenu* frame = dlg.menuBar()->actions().at(2)->menu();
  QList<QMenu*> menus{frame};
  while (!menus.isEmpty()) {
    QMenu* menu = menus.takeFirst();
    for (QAction* action : menu->actions()) {
      if (action->menu() != nullptr) menus << action->menu();
      // Menu texts may carry a shortcut after a tab, so only the part before it is compared. The
      // mnemonic, such as (&4), is part of the text and has to be given.
      if (action->text().section(u'\t', 0, 0) == text) return action;
    }
  }
  return nullptr;
}

}  // namespace

// Each test builds its own window, and there is no init or cleanup to reset what the windows
// remember in the settings. A test that depends on a remembered value has to clear it first, as
// previewFirstAppearsBesideTheWindow does, and one that changes it should put it back, as
// rawPictureShowsIndexZero does.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:

  void startsWithoutFrames();
  void windowIsAFixedAlwaysOnTopDialog();
  void withFiveFrames();
  void scrollActions_data();
  void scrollActions();
  void arrowClicksStepTheRightWay();
  void thumbShowsEachFrameWhileDragged();
  void draggingTheThumbWithTheMouse();
  void keys_data();
  void keys();
  void keysWorkAfterACommand();
  void wheel_data();
  void wheel();
  void typedNumbersAreClamped_data();
  void typedNumbersAreClamped();
  void emptyBoxPrompts();
  void boxIsCheckedWhenLeft();
  void programmaticWritesRunNoHandler();
  void setFrameCount_data();
  void setFrameCount();
  void showFrameBeyondTheLastFrame();
  void deletingTheLastFrameDestroysThePreview();
  void previewFirstAppearsBesideTheWindow();
  void previewKeepsItsPlaceAcrossFrames();
  void zoomToggleDoublesThePreview();
  void zoomMenuKeysAndWheel();
  void rawPictureShowsIndexZero();
  void spacePlaysTheFrames();
  void enterDoesNothing();
  void closingPaths_data();
  void closingPaths();
  void closingWithUnsavedChanges_data();
  void closingWithUnsavedChanges();
  void theRealQuestionBox();
  void sigtermKeepsUnsavedChanges_data();
  void sigtermKeepsUnsavedChanges();
  void recoveryCopiesAreOfferedAtStart();
};

void MainWindowTest::startsWithoutFrames() {
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("0"));
  QVERIFY(!dlg.frameNumberBox()->isEnabled());
  QVERIFY(!dlg.frameScroll()->isEnabled());
  // With no frames the bar's range is -1 to -1, so its position is -1 and cannot be mistaken for
  // frame 0. m_current stays at 0 all the same, so it does not tell whether there is a frame.
  QCOMPARE(dlg.frameScroll()->minimum(), -1);
  QCOMPARE(dlg.frameScroll()->maximum(), -1);
  QCOMPARE(dlg.FrameScrollPos(), -1);
  QCOMPARE(dlg.FrameScrollMax(), -1);
  QVERIFY(dlg.statusLine()->text().isEmpty());
  QVERIFY(dlg.preview() == nullptr);
  QCOMPARE(dlg.m_current, 0);
  QCOMPARE(dlg.m_zoom, 1);
  QCOMPARE(dlg.m_approximate, 1);
}

void MainWindowTest::windowIsAFixedAlwaysOnTopDialog() {
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  QCOMPARE(dlg.windowTitle(), QStringLiteral("Tessel 1.6 byQuenz"));
  QVERIFY(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  // Equal minimum and maximum sizes are what keeps the user from resizing the window.
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
  QVERIFY(!dlg.windowIcon().isNull());

  // The layout is given in dialog units, which scale with the font, so the expected pixels are
  // worked out from the window's own font and not written as constants.
  const DialogUnits units(dlg.font());
  QCOMPARE(dlg.clientArea()->size(), QSize(units.X(179), units.Y(29)));
  // QRect::bottom() is the last row inside the rectangle, hence the + 1 for the row where the
  // client area starts.
  QCOMPARE(dlg.clientArea()->geometry().top(), dlg.menuBar()->geometry().bottom() + 1);
  // Every control lies inside the client area, and the status line is the widest.
  for (QWidget* control :
       {static_cast<QWidget*>(dlg.frameScroll()), static_cast<QWidget*>(dlg.frameNumberBox()),
        static_cast<QWidget*>(dlg.statusLine())}) {
    QVERIFY(dlg.clientArea()->rect().contains(control->geometry()));
  }
  // The three rectangles fit together: the bar runs from 5 to 150, where the number box begins,
  // and the box ends at 150 + 25 = 175, the right edge of the status line at 5 + 170.
  QCOMPARE(dlg.frameScroll()->geometry(), units.Rect(5, 1, 145, 11));
  QCOMPARE(dlg.frameNumberBox()->geometry(), units.Rect(150, 1, 25, 12));
  QCOMPARE(dlg.statusLine()->geometry(), units.Rect(5, 15, 170, 12));

  QCOMPARE(dlg.frameScroll()->focusPolicy(), Qt::StrongFocus);
  QVERIFY(dlg.frameNumberBox()->alignment().testFlag(Qt::AlignHCenter));
  QVERIFY(dlg.statusLine()->isReadOnly());
  // The box takes digits only.
  dlg.SetFrameCount(0, 0);
  FillFrames(dlg, 2);
  dlg.SetFrameCount(2, 0);
  dlg.frameNumberBox()->setFocus();
  dlg.frameNumberBox()->selectAll();
  // The old text is selected, so any character let through would replace it. An unchanged "0"
  // means that both the letter and the minus sign were refused.
  QTest::keyClicks(dlg.frameNumberBox(), QStringLiteral("a-"));
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("0"));
}

void MainWindowTest::withFiveFrames() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  // Filling the document does not touch the controls. SetFrameCount is the step that sets the
  // bar's range, enables the controls and creates the preview.
  dlg.SetFrameCount(5, 0);
  QCOMPARE(dlg.frameScroll()->minimum(), 0);
  QCOMPARE(dlg.frameScroll()->maximum(), 4);
  QCOMPARE(dlg.FrameScrollPos(), 0);
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("0"));
  QVERIFY(dlg.frameScroll()->isEnabled());
  QVERIFY(dlg.frameNumberBox()->isEnabled());
  QVERIFY(dlg.preview() != nullptr);
  // The preview's picture is compared with one rendered afresh from the document, so this checks
  // which frame is on show and not only the number in the box.
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, 0));
  QCOMPARE(dlg.preview()->clientRect().size(), QSize(20, 14));  // frame 0 is 10 x 7, doubled
  QTRY_VERIFY(dlg.preview()->isVisible());
}

// Every row starts with five frames, and a page is ten frames long, so a page step always ends at
// the first or the last one. The rows at the ends expect the frame to be shown again although the
// position cannot move.
void MainWindowTest::scrollActions_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("action");
  QTest::addColumn<int>("position");
  QTest::addColumn<bool>("shows");
  using A = QAbstractSlider;
  QTest::newRow("line right") << 1 << int(A::SliderSingleStepAdd) << 2 << true;
  QTest::newRow("line left") << 3 << int(A::SliderSingleStepSub) << 2 << true;
  QTest::newRow("line right at the last frame") << 4 << int(A::SliderSingleStepAdd) << 4 << true;
  QTest::newRow("line left at frame 0") << 0 << int(A::SliderSingleStepSub) << 0 << true;
  // 3 + 10 would be 13, which is held at the last frame, 4.
  QTest::newRow("page right from 3 of 5") << 3 << int(A::SliderPageStepAdd) << 4 << true;
  QTest::newRow("page left from 3") << 3 << int(A::SliderPageStepSub) << 0 << true;
  QTest::newRow("page right at the last frame") << 4 << int(A::SliderPageStepAdd) << 4 << true;
  QTest::newRow("home") << 3 << int(A::SliderToMinimum) << 0 << true;
  QTest::newRow("end") << 1 << int(A::SliderToMaximum) << 4 << true;
}

void MainWindowTest::scrollActions() {
  QFETCH(int, start);
  QFETCH(int, action);
  QFETCH(int, position);
  QFETCH(bool, shows);
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(5, start);
  // SetFrameCount shows a frame itself. Clearing the list leaves only what the action causes.
  dlg.shownFrames.clear();

  // triggerAction takes the path that the bar's buttons and keys take, so the window's handlers
  // run as they do for the user.
  dlg.frameScroll()->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
  QCOMPARE(dlg.FrameScrollPos(), position);
  // The thumb's place is kept apart from the bar's value, and the two can differ, as they do
  // during a drag. After a finished step they must agree.
  QCOMPARE(dlg.frameScroll()->sliderPosition(), position);
  QCOMPARE(dlg.m_current, position);
  QCOMPARE(dlg.frameNumberBox()->text(), QString::number(position));
  QCOMPARE(dlg.shownFrames, shows ? std::vector<int>{position} : std::vector<int>{});
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, position));
}

void MainWindowTest::arrowClicksStepTheRightWay() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(5, 2);
  QScrollBar* bar = dlg.frameScroll();
  // Clicks where the current style draws its arrow. This catches a style or layout direction in
  // which the arrows would step the wrong way: 2 goes to 3, then two clicks back give 1.
  QTest::mouseClick(bar, Qt::LeftButton, {}, PartCentre(bar, QStyle::SC_ScrollBarAddLine));
  QCOMPARE(dlg.FrameScrollPos(), 3);
  QTest::mouseClick(bar, Qt::LeftButton, {}, PartCentre(bar, QStyle::SC_ScrollBarSubLine));
  QTest::mouseClick(bar, Qt::LeftButton, {}, PartCentre(bar, QStyle::SC_ScrollBarSubLine));
  QCOMPARE(dlg.FrameScrollPos(), 1);
  QCOMPARE(dlg.m_current, 1);
}

void MainWindowTest::thumbShowsEachFrameWhileDragged() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(5, 0);
  dlg.shownFrames.clear();
  QScrollBar* bar = dlg.frameScroll();

  // What QScrollBar does while the user drags the thumb: each frame passed is shown at once,
  // the position follows on release.
  bar->setSliderDown(true);
  // While the slider is held down, moving it reports the new place but leaves the bar's value
  // alone.
  bar->setSliderPosition(2);
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, 2));
  bar->setSliderPosition(3);
  QCOMPARE(dlg.shownFrames, (std::vector<int>{2, 3}));
  QCOMPARE(dlg.m_current, 3);
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("3"));
  // In the middle of a drag the current frame, the box and the preview are already at 3 while the
  // position is still 0. Code that runs during a drag cannot take the two to be equal.
  QCOMPARE(dlg.FrameScrollPos(), 0);
  bar->setSliderDown(false);
  // Letting go sets the position to where the thumb stands, which shows frame 3 once more; hence
  // the second 3 in the list.
  QCOMPARE(dlg.shownFrames, (std::vector<int>{2, 3, 3}));
  QCOMPARE(dlg.FrameScrollPos(), 3);
  QCOMPARE(dlg.m_current, 3);
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, 3));
}

void MainWindowTest::draggingTheThumbWithTheMouse() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(5, 0);
  dlg.shownFrames.clear();
  QScrollBar* bar = dlg.frameScroll();
  // Both points are taken before the press, because the thumb's own rectangle moves with the drag.
  const QPoint thumb = PartCentre(bar, QStyle::SC_ScrollBarSlider);
  const QPoint end = PartCentre(bar, QStyle::SC_ScrollBarAddLine);

  QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
  // Moves in steps of 4 pixels, as a real drag arrives in many small moves; a single jump would
  // not show that the frames on the way are drawn.
  for (int x = thumb.x(); x <= end.x(); x += 4)
    QTest::mouseMove(bar, QPoint(x, thumb.y()));
  QVERIFY(bar->sliderPosition() > 0);
  QCOMPARE(dlg.FrameScrollPos(), 0);
  // The frames passed were shown on the way, in order.
  QVERIFY(!dlg.shownFrames.empty());
  // Allows a frame to be shown twice in a row but not a step back. Which frames are passed depends
  // on the width of the bar, so the list is not compared literally.
  QVERIFY(std::is_sorted(dlg.shownFrames.begin(), dlg.shownFrames.end()));
  QCOMPARE(dlg.m_current, bar->sliderPosition());
  // Released over the right arrow, beyond the thumb's track, so the thumb is held at the end,
  // which is frame 4.
  QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
  QCOMPARE(dlg.FrameScrollPos(), 4);
  QCOMPARE(dlg.shownFrames.back(), 4);
  QCOMPARE(dlg.m_current, 4);
}

void MainWindowTest::keys_data() {
  QTest::addColumn<QString>("where");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("position");
  // 25 frames; the keys go to the scroll bar unless `where` says otherwise.
  QTest::newRow("Right") << "bar" << 3 << int(Qt::Key_Right) << 4;
  QTest::newRow("Left") << "bar" << 3 << int(Qt::Key_Left) << 2;
  QTest::newRow("Left at frame 0") << "bar" << 0 << int(Qt::Key_Left) << 0;
  QTest::newRow("Right at the last frame") << "bar" << 24 << int(Qt::Key_Right) << 24;
  QTest::newRow("period") << "bar" << 3 << int(Qt::Key_Period) << 4;
  QTest::newRow("comma") << "bar" << 3 << int(Qt::Key_Comma) << 2;
  QTest::newRow("Home") << "bar" << 13 << int(Qt::Key_Home) << 0;
  QTest::newRow("End") << "bar" << 3 << int(Qt::Key_End) << 24;
  // A page is ten frames, so 3 goes to 13. With 25 frames the rows near the ends are cut off: 20 +
  // 10 stops at 24, and 4 - 10 stops at 0.
  QTest::newRow("PageDown") << "bar" << 3 << int(Qt::Key_PageDown) << 13;
  QTest::newRow("PageUp") << "bar" << 13 << int(Qt::Key_PageUp) << 3;
  QTest::newRow("PageDown near the end") << "bar" << 20 << int(Qt::Key_PageDown) << 24;
  QTest::newRow("PageUp near the start") << "bar" << 4 << int(Qt::Key_PageUp) << 0;
  // The status line is a line edit that would use the arrow keys for its own cursor; being
  // read-only, it has to leave them to the navigation.
  QTest::newRow("Right in the status line") << "status" << 3 << int(Qt::Key_Right) << 4;
  QTest::newRow("End on the preview") << "preview" << 3 << int(Qt::Key_End) << 24;
  QTest::newRow("comma on the preview") << "preview" << 3 << int(Qt::Key_Comma) << 2;
  QTest::newRow("PageDown in the number box") << "box" << 3 << int(Qt::Key_PageDown) << 13;
  QTest::newRow("period in the number box") << "box" << 3 << int(Qt::Key_Period) << 4;
  // Left, Right, Home and End move the box's text cursor.
  QTest::newRow("Left in the number box") << "box" << 3 << int(Qt::Key_Left) << 3;
  QTest::newRow("Home in the number box") << "box" << 3 << int(Qt::Key_Home) << 3;
}

void MainWindowTest::keys() {
  QFETCH(QString, where);
  QFETCH(int, start);
  QFETCH(int, key);
  QFETCH(int, position);
  ScriptedDlg dlg;
  FillFrames(dlg, 25);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(25, start);
  QWidget* target = dlg.frameScroll();
  if (where == QLatin1String("status")) target = dlg.statusLine();
  if (where == QLatin1String("box")) target = dlg.frameNumberBox();
  if (where == QLatin1String("preview")) target = dlg.preview();
  // The preview is a window of its own, so its key is sent straight to it. The other targets get
  // the focus first, and that can only be seen once the main window is active.
  if (target != dlg.preview()) {
    target->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTRY_VERIFY(target->hasFocus());
  }
  QTest::keyClick(target, static_cast<Qt::Key>(key));
  QCOMPARE(dlg.FrameScrollPos(), position);
  QCOMPARE(dlg.m_current, position);
  QCOMPARE(dlg.frameNumberBox()->text(), QString::number(position));
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, position));
  // Keys pressed in the number box must not end in the prompt about entering a number.
  QVERIFY(dlg.messageBoxes.isEmpty());
}

void MainWindowTest::keysWorkAfterACommand() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  QVERIFY(QTest::qWaitForWindowActive(&dlg));
  dlg.SetFrameCount(5, 1);
  // The user was typing in the box, then chose a command from the menu.
  dlg.frameNumberBox()->setFocus();
  QTRY_VERIFY(dlg.frameNumberBox()->hasFocus());
  QAction* approximate = nullptr;
  for (QAction* action : dlg.menuBar()->actions().at(2)->menu()->actions()) {
    // Found by the command id kept in the action's data, which does not depend on the language or
    // the wording of the menu.
    if (action->data().toInt() == command_id::kToggleApproximate) approximate = action;
  }
  QVERIFY(approximate != nullptr);
  // After a command from the menu the focus goes to the scroll bar. If it stayed in the box, Right
  // would only move the text cursor.
  approximate->trigger();
  QTRY_VERIFY(dlg.frameScroll()->hasFocus());
  // Sent to whichever widget has the focus, not to the bar by name, so that the step from 1 to 2
  // shows where the user's keys really go.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  QCOMPARE(dlg.FrameScrollPos(), 2);

  // Enter in the box hands the keys back too.
  dlg.frameNumberBox()->setFocus();
  dlg.frameNumberBox()->selectAll();
  QTest::keyClicks(dlg.frameNumberBox(), QStringLiteral("4"));
  QTest::keyClick(dlg.frameNumberBox(), Qt::Key_Return);
  QCOMPARE(dlg.FrameScrollPos(), 4);
  QTRY_VERIFY(dlg.frameScroll()->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  QCOMPARE(dlg.FrameScrollPos(), 3);
}

// 120 is one notch. The rows cover whole notches, part notches that add up over several events,
// and a turn beyond the last frame.
void MainWindowTest::wheel_data() {
  QTest::addColumn<QString>("where");
  QTest::addColumn<QList<int>>("deltas");
  QTest::addColumn<int>("position");
  // Starting at frame 5 of 10. Towards the user (negative) is the next frame.
  QTest::newRow("one notch down on the bar") << "bar" << QList<int>{-120} << 6;
  QTest::newRow("one notch up on the bar") << "bar" << QList<int>{120} << 4;
  QTest::newRow("three notches at once") << "bar" << QList<int>{-360} << 8;
  // Ten notches from frame 5 would lead to 15; the position stops at 9, the last of the ten
  // frames.
  QTest::newRow("past the end") << "bar" << QList<int>{-1200} << 9;
  QTest::newRow("two half notches make one") << "bar" << QList<int>{-60, -60} << 6;
  QTest::newRow("half a notch does nothing") << "bar" << QList<int>{-60} << 5;
  // The half notch down is dropped when the direction changes, so 120 counts in full and 5 becomes
  // 4. Were it kept, -60 + 120 would leave only half a notch and the frame would stay at 5.
  QTest::newRow("turning back drops the half notch") << "bar" << QList<int>{-60, 120} << 4;
  QTest::newRow("over the status line") << "status" << QList<int>{-120, -120} << 7;
  QTest::newRow("over the preview") << "preview" << QList<int>{120} << 4;
}

void MainWindowTest::wheel() {
  QFETCH(QString, where);
  QFETCH(QList<int>, deltas);
  QFETCH(int, position);
  ScriptedDlg dlg;
  FillFrames(dlg, 10);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(10, 5);
  QWidget* target = dlg.frameScroll();
  if (where == QLatin1String("status")) target = dlg.statusLine();
  // A scroll area receives wheel events on its viewport. Sent there, the event has to get past the
  // area's own scrolling before it can change the frame.
  if (where == QLatin1String("preview")) target = dlg.preview()->scrollArea()->viewport();
  for (const int delta : deltas)
    Wheel(target, delta);
  QCOMPARE(dlg.FrameScrollPos(), position);
  QCOMPARE(dlg.frameScroll()->sliderPosition(), position);
  QCOMPARE(dlg.m_current, position);
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, position));
}

void MainWindowTest::typedNumbersAreClamped_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("shown");
  QTest::newRow("9 with five frames") << QStringLiteral("9") << 4;
  QTest::newRow("within the range") << QStringLiteral("2") << 2;
  // The number counts and not the text: the box is rewritten as "3" afterwards.
  QTest::newRow("leading zero") << QStringLiteral("03") << 3;
  // More than a 32-bit int can hold. It has to be treated like any number that is too large and
  // give the last frame, 4, not an error or frame 0.
  QTest::newRow("beyond int") << QStringLiteral("99999999999999") << 4;
}

void MainWindowTest::typedNumbersAreClamped() {
  QFETCH(QString, typed);
  QFETCH(int, shown);
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(5, 1);
  QLineEdit* box = dlg.frameNumberBox();
  box->setFocus();
  // The present number is selected so that the typing replaces it and is not added to it.
  box->selectAll();
  QTest::keyClicks(box, typed);
  // Typing alone changes nothing; Enter takes the number.
  QCOMPARE(dlg.m_current, 1);
  QTest::keyClick(box, Qt::Key_Return);
  // The box shows the number that was taken and not the one typed: 9 with five frames reads 4.
  QCOMPARE(box->text(), QString::number(shown));
  QCOMPARE(dlg.m_current, shown);
  QCOMPARE(dlg.FrameScrollPos(), shown);
  QCOMPARE(dlg.shownFrames.back(), shown);
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, shown));
  QVERIFY(dlg.messageBoxes.isEmpty());
}

void MainWindowTest::emptyBoxPrompts() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(5, 2);
  QLineEdit* box = dlg.frameNumberBox();
  box->setFocus();
  box->selectAll();
  dlg.shownFrames.clear();
  QTest::keyClick(box, Qt::Key_Backspace);
  // Clearing the box is no reason to complain; Enter on the empty box is.
  QVERIFY(dlg.messageBoxes.isEmpty());
  // With no number to take, Enter prompts once, shows the current frame again and puts its number
  // back. The number is selected and the focus stays in the box, so the user can type over it at
  // once.
  QTest::keyClick(box, Qt::Key_Return);

  QCOMPARE(dlg.messageBoxes, QStringList{Q(messages::kEnterInteger)});
  QCOMPARE(dlg.m_current, 2);
  QCOMPARE(dlg.FrameScrollPos(), 2);
  QCOMPARE(dlg.shownFrames, std::vector<int>{2});
  QCOMPARE(box->text(), QStringLiteral("2"));
  QCOMPARE(box->selectedText(), QStringLiteral("2"));
  QVERIFY(box->hasFocus());
}

void MainWindowTest::boxIsCheckedWhenLeft() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  // Focus changes only reach the widgets of an active window. Without waiting for it, leaving the
  // box might not be noticed at all.
  QVERIFY(QTest::qWaitForWindowActive(&dlg));
  dlg.SetFrameCount(5, 2);
  QLineEdit* box = dlg.frameNumberBox();
  box->setFocus();
  QTRY_VERIFY(box->hasFocus());

  // A number typed and left shows its frame.
  box->selectAll();
  QTest::keyClicks(box, QStringLiteral("3"));
  // Leaving the box takes the number just as Enter does.
  dlg.frameScroll()->setFocus();
  QTRY_COMPARE(dlg.FrameScrollPos(), 3);
  QCOMPARE(dlg.m_current, 3);

  // An emptied box left alone gets the current number back, without a prompt.
  box->setFocus();
  QTRY_VERIFY(box->hasFocus());
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  // The difference from Enter: leaving an empty box quietly puts back the current number, 3, so
  // that a click elsewhere does not bring up a message.
  dlg.frameScroll()->setFocus();
  QTRY_COMPARE(box->text(), QStringLiteral("3"));
  QCOMPARE(dlg.FrameScrollPos(), 3);
  QVERIFY(dlg.messageBoxes.isEmpty());
}

void MainWindowTest::programmaticWritesRunNoHandler() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  dlg.SetFrameCount(5, 0);
  dlg.shownFrames.clear();
  // ShowFrame writes the number into the box itself. If that write ran the box's handler, frame 3
  // would appear in the list a second time.
  dlg.ShowFrame(3);
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("3"));
  QCOMPARE(dlg.shownFrames, std::vector<int>{3});
  // ShowFrame leaves the scroll bar to its callers.
  QCOMPARE(dlg.FrameScrollPos(), 0);
  QVERIFY(dlg.messageBoxes.isEmpty());
}

void MainWindowTest::setFrameCount_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("position");
  // Frame 7 of 3 is held at the last index, 2.
  QTest::newRow("index past the end: last frame") << 3 << 7 << 2;
  QTest::newRow("index at the end") << 3 << 2 << 2;
  QTest::newRow("index inside") << 3 << 1 << 1;
  // -1 and 0 both mean "no frames" and must give the same state.
  QTest::newRow("count -1: no frames") << -1 << 0 << -1;
  QTest::newRow("count 0: no frames") << 0 << 0 << -1;
}

void MainWindowTest::setFrameCount() {
  QFETCH(int, count);
  QFETCH(int, index);
  QFETCH(int, position);
  ScriptedDlg dlg;
  FillFrames(dlg, 3);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(3, 1);
  dlg.shownFrames.clear();

  // The document keeps its three frames in every row, so the state of the controls comes from the
  // count passed in and is not looked up in the document. Callers have to pass the right one.
  dlg.SetFrameCount(count, index);
  QCOMPARE(dlg.FrameScrollPos(), position);
  const bool frames = count > 0;
  QCOMPARE(dlg.frameScroll()->isEnabled(), frames);
  QCOMPARE(dlg.frameNumberBox()->isEnabled(), frames);
  if (frames) {
    QCOMPARE(dlg.FrameScrollMax(), count - 1);
    // The frame is shown exactly once for each call, not once for the range and again for the
    // position.
    QCOMPARE(dlg.shownFrames, std::vector<int>{position});
    QCOMPARE(dlg.m_current, position);
    QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, position));
  } else {
    QCOMPARE(dlg.frameScroll()->minimum(), -1);
    QCOMPARE(dlg.FrameScrollMax(), -1);
    QVERIFY(dlg.shownFrames.empty());
    QVERIFY(dlg.preview() == nullptr);
    // The last frame shown stays current and in the box.
    QCOMPARE(dlg.m_current, 1);
    QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("1"));
  }
}

void MainWindowTest::showFrameBeyondTheLastFrame() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  dlg.SetFrameCount(5, 1);
  CPreviewDlg* preview = dlg.preview();
  const QImage before = preview->bitmap();
  // Unlike SetFrameCount, ShowFrame does not limit its index: 9 becomes the current frame and is
  // written to the box, although the document has five. The preview finds no such frame and keeps
  // its last picture. Callers have to pass an index within the range.
  dlg.ShowFrame(9);
  QCOMPARE(dlg.m_current, 9);
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("9"));
  QCOMPARE(dlg.preview(), preview);
  QCOMPARE(preview->bitmap(), before);
}

void MainWindowTest::deletingTheLastFrameDestroysThePreview() {
  ScriptedDlg dlg;
  FillFrames(dlg, 1);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(1, 0);
  // A QPointer becomes null when the window is destroyed, so the check below can tell a deleted
  // preview from one that is merely hidden.
  QPointer<CPreviewDlg> first = dlg.preview();
  QVERIFY(first);
  // The window system may still place a window while it is opening, so the move waits until the
  // window is on the screen.
  QVERIFY(QTest::qWaitForWindowExposed(first));
  const QPoint left = first->pos() + QPoint(100, 60);  // where the user dragged it
  first->move(left);
  QTRY_COMPARE(first->pos(), left);

  QVERIFY(dlg.RunCommand(command_id::kDeleteFrame));
  // The preview is gone by the time the command returns. A deletion put off until the next round
  // of the event loop would fail here.
  QVERIFY(first.isNull());
  QVERIFY(dlg.preview() == nullptr);
  QCOMPARE(dlg.FrameScrollPos(), -1);
  QVERIFY(!dlg.frameScroll()->isEnabled());
  QVERIFY(!dlg.frameNumberBox()->isEnabled());
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("0"));
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kDeleted));

  // The next load gets a new preview where the old one was left.
  test::TempDir dir;
  FrameSequence sprite;
  for (int i = 0; i < 2; ++i)
    sprite.push_back(test::PatternFrame(6, 5, 8, 0));
  QVERIFY(SaveSpr(sprite, dir / "two.spr"));
  dlg.answers = {QString::fromStdU16String((dir / "two.spr").u16string())};
  // Deleting the frame counts as a change, even with no frames left, so loading first asks whether
  // to save. Without this answer the load would not go ahead.
  dlg.questionAnswers = {QStringLiteral("保存しない")};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kLoaded));
  QVERIFY(dlg.preview() != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(dlg.preview()));
  QTRY_COMPARE(dlg.preview()->pos(), left);
}

void MainWindowTest::previewFirstAppearsBesideTheWindow() {
  // Removes the place that an earlier window may have stored; with one remembered, the preview
  // would open there and not beside the window.
  QSettings().remove(QStringLiteral("preview"));
  ScriptedDlg dlg;
  FillFrames(dlg, 2);
  QVERIFY(ShowAndWait(dlg));
  // On X11 the window manager adds the title bar some time after the window appears, and until
  // then frameGeometry is no taller than the window itself. The preview's place is worked out from
  // that frame, so the test waits for it. Other platforms pass at once.
  QTRY_VERIFY(dlg.frameGeometry().height() > dlg.height() ||
              QGuiApplication::platformName() != QLatin1String("xcb"));
  dlg.SetFrameCount(2, 0);
  CPreviewDlg* preview = dlg.preview();
  QVERIFY(QTest::qWaitForWindowExposed(preview));
  const QRect available = dlg.screen()->availableGeometry();
  // Inside the screen, clear of the main window and its controls (status line included).
  QTRY_VERIFY(!preview->frameGeometry().intersects(dlg.frameGeometry()));
  QVERIFY(available.contains(preview->frameGeometry()));
  // The status line's own geometry is relative to its parent, so it is mapped to the screen before
  // being compared with the preview's frame.
  const QRect status(dlg.statusLine()->mapToGlobal(QPoint(0, 0)), dlg.statusLine()->size());
  QVERIFY(!preview->frameGeometry().intersects(status));
}

void MainWindowTest::previewKeepsItsPlaceAcrossFrames() {
  ScriptedDlg dlg;
  FillFrames(dlg, 5);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(5, 0);
  CPreviewDlg* preview = dlg.preview();
  QVERIFY(QTest::qWaitForWindowExposed(preview));
  // The picture's corner is followed and not the window frame's, since it is the picture that must
  // not jump while stepping through frames of different sizes.
  const QPoint before = preview->clientTopLeftOnScreen();
  preview->move(preview->pos() + QPoint(140, 90));  // where the user dragged it
  QTRY_COMPARE(preview->clientTopLeftOnScreen(), before + QPoint(140, 90));
  const QPoint left = preview->clientTopLeftOnScreen();

  for (int step = 1; step < 5; ++step) {
    dlg.frameScroll()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(dlg.preview(), preview);
    // Frame `step` is 10 + step pixels wide and 7 high, shown doubled: step 1 gives 22 x 14, step
    // 4 gives 28 x 14. Each step therefore really resizes the window while its place has to stay.
    QTRY_COMPARE(preview->clientRect().size(), QSize(2 * (10 + step), 14));
    QTRY_COMPARE(preview->clientTopLeftOnScreen(), left);
  }
}

void MainWindowTest::zoomToggleDoublesThePreview() {
  ScriptedDlg dlg;
  // Put straight into the document, as the test needs one frame of known size: 40 x 30, shown as
  // 80 x 60 when doubled.
  dlg.m_document.frames.push_back(test::PatternFrame(40, 30, 24, 5));
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(1, 0);
  QCOMPARE(dlg.preview()->clientRect().size(), QSize(80, 60));
  QVERIFY(dlg.RunCommand(command_id::kToggleZoom));
  // m_zoom is the toggle, 1 for enlarged and 0 for actual size. It does not hold the factor, which
  // is 2 here.
  QCOMPARE(dlg.m_zoom, 0);
  QTRY_COMPARE(dlg.preview()->clientRect().size(), QSize(40, 30));
  QVERIFY(dlg.RunCommand(command_id::kToggleZoom));
  QTRY_COMPARE(dlg.preview()->clientRect().size(), QSize(80, 60));
}

void MainWindowTest::zoomMenuKeysAndWheel() {
  ScriptedDlg dlg;
  dlg.m_document.frames.push_back(test::PatternFrame(20, 10, 8, 5));
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(1, 0);
  CPreviewDlg* preview = dlg.preview();
  QCOMPARE(preview->clientRect().size(), QSize(40, 20));

  QAction* four = ViewItem(dlg, QStringLiteral("4倍(&4)"));
  QVERIFY(four != nullptr);
  four->trigger();
  QTRY_COMPARE(preview->clientRect().size(), QSize(80, 40));
  QCOMPARE(dlg.m_zoom, 1);  // enlarged, as the toggle shows
  // The keys go through a fixed row of factors and do not add 1 each time: the next one above 4 is
  // 6, so 20 x 10 becomes 120 x 60.
  QTest::keyClick(dlg.frameScroll(), Qt::Key_Plus);
  QTRY_COMPARE(preview->clientRect().size(), QSize(120, 60));  // 6x
  QTest::keyClick(dlg.frameScroll(), Qt::Key_Minus);
  // Two steps down from 6: first 4, then 3.
  QTest::keyClick(dlg.frameScroll(), Qt::Key_Minus);
  QTRY_COMPARE(preview->clientRect().size(), QSize(60, 30));  // 3x
  // With Ctrl held the wheel zooms by one step for each notch and does not change the frame.
  // Turning it up enlarges, here from 3 back to 4.
  Wheel(dlg.frameScroll(), 120, Qt::ControlModifier);
  QTRY_COMPARE(preview->clientRect().size(), QSize(80, 40));  // 4x
  // Two notches in one event are two steps, from 4 to 3 and on to 2.
  Wheel(preview->scrollArea()->viewport(), -240, Qt::ControlModifier);
  QTRY_COMPARE(preview->clientRect().size(), QSize(40, 20));  // 2x
  QCOMPARE(dlg.FrameScrollPos(), 0);

  // 1x is the toggle off; toggling on again gives the last enlargement.
  ViewItem(dlg, QStringLiteral("等倍(&1)"))->trigger();
  QCOMPARE(dlg.m_zoom, 0);
  QTRY_COMPARE(preview->clientRect().size(), QSize(20, 10));
  QTest::keyClick(dlg.frameScroll(), Qt::Key_Minus);  // already the smallest
  QCOMPARE(dlg.EffectiveZoom(), 1);
  ViewItem(dlg, QStringLiteral("8倍(&8)"))->trigger();
  // The toggle remembers the last enlargement. From 8x it goes to actual size, 20 x 10, and the
  // next toggle returns to 160 x 80, not to the 2x of a new window.
  QVERIFY(dlg.RunCommand(command_id::kToggleZoom));
  QTRY_COMPARE(preview->clientRect().size(), QSize(20, 10));
  QVERIFY(dlg.RunCommand(command_id::kToggleZoom));
  QTRY_COMPARE(preview->clientRect().size(), QSize(160, 80));

  ViewItem(dlg, QStringLiteral("画面に合わせる(&F)"))->trigger();
  // In this mode EffectiveZoom returns the marker kZoomFit and no factor; the factor in use has to
  // be read from the preview's scale().
  QCOMPARE(dlg.EffectiveZoom(), kZoomFit);
  QCOMPARE(preview->scale(), 8.0);  // a small frame fits at the largest factor
}

void MainWindowTest::rawPictureShowsIndexZero() {
  ScriptedDlg dlg;
  dlg.m_document.frames.push_back(test::PatternFrame(12, 6, 8, 2));
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(1, 0);
  // The last argument of CreateFrameBitmap chooses between a picture with transparency (true, the
  // preview's default) and the raw one, in which the pixels of index 0 keep their palette colour.
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, 0, true));
  QAction* raw = ViewItem(dlg, QStringLiteral("背景色で表示(&B)"));
  QVERIFY(raw != nullptr && raw->isCheckable());
  raw->trigger();
  QVERIFY(dlg.rawPicture());
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, 0, false));
  // Makes sure that the two pictures differ for this frame. If it had no pixels of index 0, the
  // checks around this one would pass whatever the menu item did.
  QVERIFY(dlg.preview()->bitmap() != CreateFrameBitmap(dlg.m_document.frames, 0, true));
  raw->trigger();
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, 0, true));

  // A picked colour replaces the checkerboard and is remembered for the next window.
  dlg.SetTransparencyFill(QColor(Qt::magenta));
  QCOMPARE(dlg.preview()->transparencyFill(), std::optional<QColor>(QColor(Qt::magenta)));
  // Built while the first window still exists, so the colour has to be stored as soon as it is set
  // and not when a window closes.
  ScriptedDlg next;
  next.m_document.frames.push_back(test::PatternFrame(12, 6, 8, 2));
  next.SetFrameCount(1, 0);
  QCOMPARE(next.preview()->transparencyFill(), std::optional<QColor>(QColor(Qt::magenta)));
  // Goes back to the checkerboard, so that the remembered colour does not change the windows of
  // later tests.
  next.SetTransparencyFill(std::nullopt);
}

void MainWindowTest::spacePlaysTheFrames() {
  ScriptedDlg dlg;
  FillFrames(dlg, 3);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(3, 1);
  dlg.SetPlayRate(30);
  dlg.shownFrames.clear();
  // Space starts playing and, pressed again, stops it. The first frame shown is the one after the
  // current frame.
  QTest::keyClick(dlg.frameScroll(), Qt::Key_Space);
  QVERIFY(dlg.playing());
  // In order, from the last back to the first.
  QTRY_VERIFY(dlg.shownFrames.size() >= 4);
  QTest::keyClick(dlg.frameScroll(), Qt::Key_Space);
  QVERIFY(!dlg.playing());
  // More than four frames may have been shown before the second key press took effect, so only the
  // first four are compared. Starting from frame 1 of three they are 2, then back to 0, 1 and 2.
  const std::vector<int> first4(dlg.shownFrames.begin(), dlg.shownFrames.begin() + 4);
  QCOMPARE(first4, (std::vector<int>{2, 0, 1, 2}));
  const int stopped = dlg.FrameScrollPos();
  // Long enough for a timer still running at this rate to move on, which would change the
  // position.
  QTest::qWait(100);
  QCOMPARE(dlg.FrameScrollPos(), stopped);

  // Nothing to play without frames; losing them stops it.
  dlg.SetPlaying(true);
  // Losing the frames has to stop the playing by itself, since the caller does not do so.
  dlg.SetFrameCount(0, 0);
  QVERIFY(!dlg.playing());
  // With no frames the request is ignored and does not wait for the next sprite.
  dlg.SetPlaying(true);
  QVERIFY(!dlg.playing());
}

void MainWindowTest::enterDoesNothing() {
  ScriptedDlg dlg;
  FillFrames(dlg, 2);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(2, 1);
  // A QDialog normally takes Enter as a press of its default button, which could close the window
  // or run a command. Both Enter keys are tried on the window, then Return in the box.
  QTest::keyClick(&dlg, Qt::Key_Return);
  QTest::keyClick(&dlg, Qt::Key_Enter, Qt::KeypadModifier);
  dlg.frameNumberBox()->setFocus();
  QTest::keyClick(dlg.frameNumberBox(), Qt::Key_Return);
  QVERIFY(dlg.isVisible());
  QCOMPARE(dlg.result(), 0);
  QCOMPARE(dlg.m_document.frames.size(), 2u);
  QCOMPARE(dlg.m_current, 1);
}

void MainWindowTest::closingPaths_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Escape") << QStringLiteral("escape");
  QTest::newRow("Escape in the frame-number box") << QStringLiteral("escape-box");
  QTest::newRow("close button") << QStringLiteral("close");
  QTest::newRow("Exit command") << QStringLiteral("exit");
}

void MainWindowTest::closingPaths() {
  QFETCH(QString, how);
  ScriptedDlg dlg;
  FillFrames(dlg, 3);
  QVERIFY(ShowAndWait(dlg));
  dlg.SetFrameCount(3, 0);
  // Watches the preview through the close, to tell a destroyed window from a hidden one.
  QPointer<CPreviewDlg> preview = dlg.preview();
  QVERIFY(preview);

  if (how == QLatin1String("escape")) {
    QTest::keyClick(&dlg, Qt::Key_Escape);
  } else if (how == QLatin1String("escape-box")) {
    // The box has the focus here, so Escape must get through the line edit to the window.
    dlg.frameNumberBox()->setFocus();
    QTest::keyClick(dlg.frameNumberBox(), Qt::Key_Escape);
  } else if (how == QLatin1String("close")) {
    QVERIFY(dlg.close());
  } else {
    QVERIFY(dlg.RunCommand(command_id::kExit));
  }
  QVERIFY(!dlg.isVisible());
  // Every way out ends in Rejected, so the result does not tell how the window was closed.
  QCOMPARE(dlg.result(), int(QDialog::Rejected));
  QVERIFY2(dlg.questions.isEmpty(), "nothing was modified");
  // Closing frees every frame and the preview with them.
  QVERIFY(dlg.m_document.frames.empty());
  QVERIFY(preview.isNull());
}

namespace {

// Closes the window the way `how` names.
void CloseBy(ScriptedDlg& dlg, const QString& how) {
  // Nothing is returned, because the window may refuse to close when the user cancels. The caller
  // has to look at whether it is still visible.
  if (how == QLatin1String("escape")) {
    QTest::keyClick(&dlg, Qt::Key_Escape);
  } else if (how == QLatin1String("close")) {
    dlg.close();
  } else {
    dlg.RunCommand(command_id::kExit);
  }
}

}  // namespace

void MainWindowTest::closingWithUnsavedChanges_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<QString>("saveAs");  // the save dialog's answer; empty cancels it
  QTest::addColumn<bool>("closes");
  // Three ways to close with five outcomes each make 15 rows. The window stays open for "cancel",
  // for a closed box, and for "save" when the save dialog is then cancelled, as the changes would
  // be lost otherwise.
  for (const char* how : {"escape", "close", "exit"}) {
    const QString h = QString::fromLatin1(how);
    QTest::addRow("%s, cancel", how) << h << QStringLiteral("キャンセル") << QString() << false;
    QTest::addRow("%s, do not save", how) << h << QStringLiteral("保存しない") << QString() << true;
    QTest::addRow("%s, save", how)
        << h << QStringLiteral("保存") << QStringLiteral("kept.spr") << true;
    QTest::addRow("%s, save cancelled", how) << h << QStringLiteral("保存") << QString() << false;
    QTest::addRow("%s, box closed", how) << h << QString() << QString() << false;
  }
}

void MainWindowTest::closingWithUnsavedChanges() {
  QFETCH(QString, how);
  QFETCH(QString, answer);
  QFETCH(QString, saveAs);
  QFETCH(bool, closes);
  test::TempDir dir;
  ScriptedDlg dlg;
  FillFrames(dlg, 3);
  dlg.SetFrameCount(3, 1);
  QVERIFY(ShowAndWait(dlg));
  // A real command is used to modify the document, as the changes made by FillFrames do not count
  // as the user's. The asterisk in the title shows that there is something to save.
  QVERIFY(dlg.RunCommand(command_id::kDeleteFrame));
  QCOMPARE(dlg.windowTitle(), QStringLiteral("*Tessel 1.6 byQuenz"));
  const FrameSequence work = dlg.m_document.frames;

  // Left empty for the rows in which the question box is closed without an answer, which must
  // count as "cancel".
  if (!answer.isEmpty()) dlg.questionAnswers = {answer};
  const QString target = QString::fromStdU16String((dir / "kept.spr").u16string());
  // Only read if "save" was chosen; std::nullopt then cancels the save dialog.
  dlg.answers = {saveAs.isEmpty() ? std::nullopt : std::optional<QString>(target)};
  CloseBy(dlg, how);
  QCOMPARE(dlg.questions, QStringList{QStringLiteral("変更を保存しますか?")});
  QCOMPARE(dlg.questionButtons, (QStringList{QStringLiteral("キャンセル"), QStringLiteral("保存"),
                                             QStringLiteral("保存しない")}));
  QCOMPARE(dlg.isVisible(), !closes);
  // The file may exist only where a name was given, so neither "do not save" nor a cancelled
  // dialog has written anything.
  QCOMPARE(std::filesystem::exists(dir / "kept.spr"), !saveAs.isEmpty());
  if (!closes) {
    QVERIFY(dlg.m_document.frames == work);  // the work is kept
    QCOMPARE(dlg.windowTitle(), QStringLiteral("*Tessel 1.6 byQuenz"));
    QVERIFY(dlg.preview() != nullptr);
  } else {
    QVERIFY(dlg.m_document.frames.empty());
  }
  if (!saveAs.isEmpty()) {
    FrameSequence back;
    // LoadSpr returns the number of frames: the three at the start less the one deleted.
    QCOMPARE(LoadSpr(back, dir / "kept.spr"), 2);
  }
}

void MainWindowTest::theRealQuestionBox() {
  struct Case {
    const char* press;  // a button's text, or "Escape"
    SaveChangesAnswer answer;
  } cases[] = {
      {"保存", SaveChangesAnswer::kSave},
      {"保存しない", SaveChangesAnswer::kDiscard},
      {"キャンセル", SaveChangesAnswer::kCancel},
      {"Escape", SaveChangesAnswer::kCancel},
  };
  // The plain window class and not the scripted one, whose canned answers stand in for the box.
  // One window serves all four cases, so asking again after each answer is covered too.
  CMainDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  for (const Case& c : cases) {
    const QString press = QString::fromUtf8(c.press);
    QString seen;
    // AskToSaveChanges blocks in the box's own event loop, so the press is queued beforehand and
    // runs inside that loop. Capturing the locals by reference is sound because the call does not
    // return before the box is closed.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      seen = box->text();
      if (press == QLatin1String("Escape")) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      // Buttons are found by their exact text, since one label is the beginning of another.
      // Pressing the right one and getting the matching answer ties each label to its meaning.
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == press) button->click();
      }
    });
    QCOMPARE(dlg.AskToSaveChanges(), c.answer);
    QCOMPARE(seen, QStringLiteral("変更を保存しますか?"));
  }
}

void MainWindowTest::sigtermKeepsUnsavedChanges_data() {
  QTest::addColumn<bool>("modified");
  QTest::newRow("modified") << true;
  QTest::newRow("nothing modified") << false;
}

void MainWindowTest::sigtermKeepsUnsavedChanges() {
  QFETCH(bool, modified);
  test::TempDir dir;
  ScriptedDlg dlg;
  FillFrames(dlg, 3);
  dlg.SetFrameCount(3, 0);
  QVERIFY(ShowAndWait(dlg));
  if (modified) QVERIFY(dlg.RunCommand(command_id::kDeleteFrame));
  // Copied now, because closing empties the document.
  const FrameSequence work = dlg.m_document.frames;
  {
    // The guard has to exist before the signal is raised, since by default SIGTERM ends the
    // process and the test run with it. The inner scope removes the guard again before the copies
    // are checked.
    SessionGuard guard(dlg, dir / "data");
    std::raise(SIGTERM);
    // The window does not close within raise() but once the event loop runs, so the test has to
    // wait for it.
    QTRY_VERIFY(!dlg.isVisible());
  }
  QVERIFY(dlg.questions.isEmpty());  // no time to ask
  const auto copies = ListRecoveryCopies(dir / "data");
  // Only unsaved work leaves a copy. An unmodified document must not, or the next start would
  // offer to restore something that was never lost.
  QCOMPARE(copies.size(), modified ? 1u : 0u);
  if (modified) {
    std::vector<std::uint8_t> expected;
    // The copy holds the document after the deletion, byte for byte what EncodeSpr makes of it, so
    // it can be read like any SPR file.
    QVERIFY(EncodeSpr(work, expected).ok());
    QVERIFY(test::ReadBytes(copies[0].copy) == expected);
  }
}

void MainWindowTest::recoveryCopiesAreOfferedAtStart() {
  test::TempDir dir;
  const std::filesystem::path data = dir / "data";
  Document old;
  for (int i = 0; i < 4; ++i)
    old.frames.push_back(test::PatternFrame(10 + i, 7, 8, i));
  old.location = (dir / "hero.spr").u16string();
  RecoveryCopy first, second, third;
  // Three copies are written from one document that changes in between: four frames from hero.spr,
  // then three frames from a BMP run, then the same three with no file name. The frame count and
  // the name tell later which one was restored.
  QVERIFY(WriteRecoveryCopy(old, data, &first).ok());
  old.location = (dir / "walk_000.bmp").u16string();
  old.frames.pop_back();
  QVERIFY(WriteRecoveryCopy(old, data, &second).ok());
  old.location.clear();
  QVERIFY(WriteRecoveryCopy(old, data, &third).ok());

  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  // The first copy is discarded and the second restored. There is no third answer, because the
  // questions have to stop after a restore.
  dlg.questionAnswers = {QStringLiteral("破棄"), QStringLiteral("復元")};
  dlg.OfferRecoveryCopies(data);
  QCOMPARE(dlg.questions.size(), 2);
  QVERIFY(dlg.questions[0].startsWith(Q(messages::kRecoveryOffer)));
  QVERIFY(dlg.questions[0].endsWith(QString::fromStdU16String(first.copy.u16string())));
  QCOMPARE(dlg.questionButtons,
           (QStringList{QStringLiteral("後で"), QStringLiteral("復元"), QStringLiteral("破棄")}));
  // A discarded copy is deleted from the disk at once and would not be offered again.
  QVERIFY(!std::filesystem::exists(first.copy));
  QVERIFY(!std::filesystem::exists(second.copy));  // restored, so no longer needed
  // Three frames, so it was the second copy that was restored; the first had four.
  QCOMPARE(dlg.m_document.frames.size(), 3u);
  // The base name comes from the stored location walk_000.bmp without its number, so a later save
  // suggests the run's own name and not that of the copy.
  QVERIFY(dlg.m_baseName == u"walk");
  // A restored document counts as modified: its contents exist nowhere else now that the copy has
  // been removed.
  QCOMPARE(dlg.windowTitle(), QStringLiteral("*Tessel 1.6 byQuenz"));
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kRestored));
  QVERIFY(dlg.preview() != nullptr);

  // The third was not offered once one had been restored; "later" keeps it for another start.
  const auto left = ListRecoveryCopies(data);
  QCOMPARE(left.size(), 1u);
  QVERIFY(left[0].copy == third.copy);
  ScriptedDlg next;
  next.questionAnswers = {QStringLiteral("後で")};
  next.OfferRecoveryCopies(data);
  QCOMPARE(next.questions.size(), 1);
  QVERIFY(next.m_document.frames.empty());
  // "Later" neither loads the copy nor deletes it.
  QCOMPARE(ListRecoveryCopies(data).size(), 1u);
}

}  // namespace tessel

TESSEL_QTEST_MAIN(tessel::MainWindowTest)
#include "main_window_test.moc"
