// The main window's menu bar, file dialogs, help box and dropped files, driven through the real
// commands and file formats.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "commands/messages.h"
#include "formats/bmp.h"
#include "formats/image_run.h"
#include "formats/palette_file.h"
#include "formats/spr.h"
#include "scripted_dlg.h"
#include "shell/dialog_layout.h"
#include "shell/frame_bitmap.h"
#include "shell_test_main.h"
#include "support/test_support.h"

namespace tessel {

using test::ScriptedDlg;
using test::ShowAndWait;

namespace {

// Copies the view into a std::u16string first because fromStdU16String() takes a string, not a
// view. The filter and message constants pass through here before they are compared with what the
// widgets hold.
QString Q(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text));
}

// Builds 8-bit frames 8 pixels high whose widths grow by one, so that neighbours differ in size as
// well as pattern: Sprite(3, 12, 1) gives widths 12, 13 and 14 from pattern seeds 1, 2 and 3. The
// palette depends on the first seed alone and replaces the one PatternFrame() made, so the frames
// of one sprite share their colours.
FrameSequence Sprite(int count, int width, int seed) {
  FrameSequence frames;
  for (int i = 0; i < count; ++i) {
    SpriteFrame frame = test::PatternFrame(width + i, 8, 8, seed + i);
    frame.palette = test::DistinctPalette(seed);
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The position counts the menu bar's entries from the left: 0 is the file menu, 1 the edit menu, 2
// the frame menu. Inserting a menu before one of these shifts the numbers used throughout the
// tests.
QMenu* Popup(CMainDlg& dlg, int position) {
  return dlg.menuBar()->actions().at(position)->menu();
}

// Finds an item by the command id kept in its action's data, not by its text. View items carry no
// id and read as 0, so 0 is not a usable search key. The result is null when nothing matches, and
// most callers use it without a check.
QAction* Item(QMenu* popup, int id) {
  for (QAction* action : popup->actions()) {
    if (!action->isSeparator() && action->data().toInt() == id) return action;
  }
  return nullptr;
}

// Opens the popup as the user would, so that its update rules run, and closes it again.
void OpenAndClose(QMenu* popup) {
  // popup() returns at once, where exec() would block until the menu closed. A failed wait below
  // leaves only this helper: the test is marked as failed, but its caller carries on.
  popup->popup(QPoint(10, 10));
  QTRY_VERIFY(popup->isVisible());
  popup->hide();
  QTRY_VERIFY(!popup->isVisible());
}

// Sends a drag-enter and a drop straight to the target, with no pointer or window system involved.
// Both events point at the local mime data, so the deferred handling has to run before this
// function returns and destroys it.
void Drop(QWidget& target, const QStringList& files) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& file : files)
    urls << QUrl::fromLocalFile(file);
  mime.setUrls(urls);
  // Event positions are in the target's own coordinates, so half its width and height is its
  // centre, whatever its place on the screen.
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  // The drop is handled once the event is over.
  QCoreApplication::processEvents();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot's _data partner
// first to get its rows. Each test makes its own dialog; what they share is the temporary folder,
// so a test that writes there must use a name that no fixture has.
class MenuAndDropTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  void nameFiltersFromTheCommandFilters_data();
  void nameFiltersFromTheCommandFilters();
  void fileDialogsAreSetUpForTheRequest();
  void dialogsOpenInTheLastChosenFolder();
  void loadingFiveFramesFromTheMenu();
  void menuStatesInTheRealMenu();
  void menuTriggersRunTheirCommands();
  void shortcutsBesideTheMnemonics();
  void f1ShowsHelp();
  void dropAcceptance();
  void drops_data();
  void drops();
  void questionBeforeAnotherSprite_data();
  void questionBeforeAnotherSprite();
  void dropsOnThePreview_data();
  void dropsOnThePreview();

 private:
  // Empty until initTestCase() fills it. The _data functions run after that, which is why they may
  // already call File().
  std::unique_ptr<test::TempDir> dir_;
  // Goes through UTF-16 rather than a narrow string, so a temporary folder with non-ASCII
  // characters in its path survives the conversion.
  QString File(const char* name) const {
    return QString::fromStdU16String((dir_->path() / name).u16string());
  }
};

// Writes the files that the other tests load or drop. Their frame counts help to tell which one
// arrived: hero has 3, five 5, walk 4, while other and strip both have 2 and are told apart by
// their base names.
void MenuAndDropTest::initTestCase() {
  dir_ = std::make_unique<test::TempDir>();
  QVERIFY(SaveSpr(Sprite(3, 12, 1), dir_->path() / "hero.spr"));
  QVERIFY(SaveSpr(Sprite(5, 20, 2), dir_->path() / "five.spr"));
  QVERIFY(SaveSpr(Sprite(2, 16, 3), dir_->path() / "other.spr"));
  // The call gets just the first file's name. The drop tests count on the numbered files lying
  // side by side, so that walk_000.bmp brings in 4 frames.
  QVERIFY(SaveBmpSequence(Sprite(4, 9, 4), dir_->path() / "walk_000.bmp"));
  QVERIFY(SaveImageRun(Sprite(2, 6, 5), dir_->path() / "strip_000.png", nullptr));
  // Only the palette of this frame is saved. Seed 9 differs from hero's seed 1, so applying it
  // changes colours, and drops() looks for DistinctPalette(9) afterwards; change the seed in both
  // places.
  FrameSequence tint = Sprite(1, 4, 9);
  QVERIFY(SavePalette(tint, dir_->path() / "tint.pal", false));
  test::WriteBytes(dir_->path() / "note.txt", std::vector<std::uint8_t>{'h', 'i'});
  // Eight bytes, then 1024 more that resize() sets to zero, 1032 in total. The question tests
  // expect this file to load as a sprite with no frames.
  std::vector<std::uint8_t> empty{'S', 'P', 0x00, 0x02, 0, 0, 0, 0};
  empty.resize(empty.size() + 1024);
  test::WriteBytes(dir_->path() / "empty.spr", empty);
}

// A command filter is a row of description and pattern pairs split by bars, with a double bar at
// the end. Each pair has to become one Qt name filter: "A (*.a)|*.a|B (*.b)|*.b||" yields two
// entries.
void MenuAndDropTest::nameFiltersFromTheCommandFilters_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("nameFilters");
  QTest::newRow("SPR") << Q(filters::kSpr) << QStringList{QStringLiteral("SPRファイル (*.spr)")};
  QTest::newRow("EDGE palette") << Q(filters::kEdgePal)
                                << QStringList{QStringLiteral("EDGE PALファイル (*.pal)")};
  // Qt reads the patterns from the parentheses, so a description without any gets them appended,
  // with spaces in place of the semicolons.
  QTest::newRow("pattern missing from the description")
      << QStringLiteral("Images|*.bmp;*.dib||")
      << QStringList{QStringLiteral("Images (*.bmp *.dib)")};
  // The description already names its patterns, so they must not be added twice, but their
  // semicolons still have to turn into the spaces Qt expects.
  QTest::newRow("patterns in the description separated as in the filter")
      << QStringLiteral("Images (*.bmp;*.png)|*.bmp;*.png||")
      << QStringList{QStringLiteral("Images (*.bmp *.png)")};
  QTest::newRow("two entries") << QStringLiteral("A (*.a)|*.a|B (*.b)|*.b||")
                               << QStringList{QStringLiteral("A (*.a)"), QStringLiteral("B (*.b)")};
  QTest::newRow("empty") << QString() << QStringList{};
}

void MenuAndDropTest::nameFiltersFromTheCommandFilters() {
  QFETCH(QString, filter);
  QFETCH(QStringList, nameFilters);
  QCOMPARE(NameFiltersFromFilter(filter.toStdU16String()), nameFilters);
}

// Compares the settings of an open dialog and a save dialog as ScriptedDlg recorded them. Both are
// answered with nullopt, a cancelled dialog, and RunCommand() still has to return true, so its
// result does not tell whether a file was read or written.
void MenuAndDropTest::fileDialogsAreSetUpForTheRequest() {
  ScriptedDlg dlg;
  dlg.answers = {std::nullopt, std::nullopt};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  // The cancelled load left the document empty, so frames are put in by hand to give the save
  // command something to offer. SetFrameCount() passes the count on separately, since assigning
  // the vector does not tell the dialog about it.
  dlg.m_document.frames = Sprite(2, 8, 0);
  dlg.SetFrameCount(2, 0);
  dlg.m_baseName = u"Monk";
  QVERIFY(dlg.RunCommand(command_id::kSaveSpr));

  QCOMPARE(dlg.fileDialogs.size(), 2u);
  const test::SeenFileDialog& open = dlg.fileDialogs[0];
  QCOMPARE(open.acceptMode, QFileDialog::AcceptOpen);
  QCOMPARE(open.fileMode, QFileDialog::ExistingFile);
  QVERIFY(!open.confirmOverwrite);
  QCOMPARE(open.nameFilters, QStringList{QStringLiteral("SPRファイル (*.spr)")});
  QCOMPARE(open.defaultSuffix, QStringLiteral("spr"));

  const test::SeenFileDialog& save = dlg.fileDialogs[1];
  QCOMPARE(save.acceptMode, QFileDialog::AcceptSave);
  QCOMPARE(save.fileMode, QFileDialog::AnyFile);
  QVERIFY(save.confirmOverwrite);
  QCOMPARE(save.defaultSuffix, QStringLiteral("spr"));
  QCOMPARE(save.selectedFiles.size(), 1);
  // Only the file name is compared, base name plus suffix; the folder in front of it is not this
  // test's concern.
  QCOMPARE(QFileInfo(save.selectedFiles[0]).fileName(), QStringLiteral("Monk.spr"));
  // Cancelled dialogs change nothing.
  QVERIFY(dlg.statusLine()->text().isEmpty());
}

void MenuAndDropTest::dialogsOpenInTheLastChosenFolder() {
  ScriptedDlg dlg;
  dlg.answers = {File("hero.spr"), std::nullopt};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  QVERIFY(dlg.RunCommand(command_id::kLoadBmpSequence));
  QCOMPARE(dlg.fileDialogs.size(), 2u);
  QCOMPARE(dlg.fileDialogs[1].directory, QFileInfo(File("hero.spr")).absolutePath());
}

void MenuAndDropTest::loadingFiveFramesFromTheMenu() {
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  dlg.answers = {File("five.spr")};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kLoaded));
  QCOMPARE(dlg.m_document.frames.size(), 5u);
  QCOMPARE(dlg.frameScroll()->minimum(), 0);
  // The scroll range counts from 0, so 5 frames end at 4.
  QCOMPARE(dlg.FrameScrollMax(), 4);
  QCOMPARE(dlg.FrameScrollPos(), 0);
  QCOMPARE(dlg.frameNumberBox()->text(), QStringLiteral("0"));
  QVERIFY(dlg.frameNumberBox()->isEnabled());
  QVERIFY(dlg.frameScroll()->isEnabled());
  QVERIFY(dlg.preview() != nullptr);
  QCOMPARE(dlg.preview()->bitmap(), CreateFrameBitmap(dlg.m_document.frames, 0));
  // The first frame of five.spr is 20 x 8, so a 40 x 16 client area shows that a new window starts
  // at 2x.
  QCOMPARE(dlg.preview()->clientRect().size(), QSize(40, 16));
  QVERIFY(dlg.m_baseName == u"five");
}

void MenuAndDropTest::menuStatesInTheRealMenu() {
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  QMenu* file = Popup(dlg, 0);
  QMenu* edit = Popup(dlg, 1);
  QMenu* frame = Popup(dlg, 2);
  QCOMPARE(file->title(), QStringLiteral("ファイル(&F)"));
  QCOMPARE(edit->title(), QStringLiteral("編集(&E)"));
  QCOMPARE(frame->title(), QStringLiteral("フレーム(&R)"));

  // The real menu holds the table's items in order, with their texts, and at least its
  // separators; the window's own items (language, zoom, transparency, playing) come between.
  for (int p = 0; p < 3; ++p) {
    // Compares the table with the real menu in one pass over each. Only items with an id are
    // matched in order, so view items may be added between them as long as their data stays 0.
    const MenuPopup& table = MainMenu()[static_cast<std::size_t>(p)];
    QList<QAction*> commands;
    qsizetype separators = 0;
    // Separators and view items have no data, and an empty QVariant reads as 0, so neither gets
    // into the command list.
    for (QAction* action : Popup(dlg, p)->actions()) {
      if (action->isSeparator()) ++separators;
      if (action->data().toInt() != 0) commands << action;
    }
    qsizetype i = 0;
    qsizetype tableSeparators = 0;
    for (const MenuItem& item : table.items) {
      // In the table an id of 0 stands for a separator, which is counted rather than matched.
      if (item.id == 0) {
        ++tableSeparators;
        continue;
      }
      // Checked before the access below, so a menu shorter than the table fails here instead of
      // reading past the list.
      QVERIFY(i < commands.size());
      QCOMPARE(commands[i]->data().toInt(), item.id);
      QCOMPARE(commands[i]->text(), Q(item.text));
      ++i;
    }
    // Together with the check inside the loop this makes the match exact: a command in the menu
    // that the table does not have also fails.
    QCOMPARE(i, commands.size());
    QVERIFY(separators >= tableSeparators);
  }

  // Opens the three popups before reading anything, because item states are brought up to date
  // when a popup opens. canUndo defaults to false since only the last call follows an edit. A
  // failing check returns from this lambda alone, and the later steps still run.
  auto check = [&](bool haveFrames, bool zoom, bool approximate, bool canUndo = false) {
    OpenAndClose(file);
    OpenAndClose(edit);
    OpenAndClose(frame);
    QCOMPARE(Item(edit, command_id::kUndo)->isEnabled(), canUndo);
    // Nothing in this test is undone, so there is never anything to redo.
    QCOMPARE(Item(edit, command_id::kRedo)->isEnabled(), false);
    for (QMenu* popup : {file, frame}) {
      for (QAction* action : popup->actions()) {
        if (action->isSeparator()) continue;
        const int id = action->data().toInt();
        if (id == 0) continue;  // a view item
        // Lists the commands that work on an empty document; the rest of the file and frame menus
        // must follow haveFrames. A new command that needs no frame has to be added here.
        const bool needsFrame = id != command_id::kLoadSpr && id != command_id::kLoadBmpSequence &&
                                id != command_id::kAppendFrame && id != command_id::kExit &&
                                id != command_id::kToggleZoom &&
                                id != command_id::kToggleApproximate;
        QVERIFY2(action->isEnabled() == (haveFrames || !needsFrame), qPrintable(action->text()));
      }
    }
    QCOMPARE(Item(frame, command_id::kToggleZoom)->isChecked(), zoom);
    QCOMPARE(Item(frame, command_id::kToggleApproximate)->isChecked(), approximate);
  };

  // A fresh window has no frames, with zoom and approximate both on.
  check(false, true, true);
  dlg.answers = {File("hero.spr")};
  // trigger() runs the command before it returns, so the file answer must be queued beforehand.
  // The check that follows also shows that loading is not a step that can be undone.
  Item(file, command_id::kLoadSpr)->trigger();
  check(true, true, true);
  Item(frame, command_id::kToggleZoom)->trigger();
  check(true, false, true);
  Item(frame, command_id::kToggleApproximate)->trigger();
  // Zoom has now been toggled twice and approximate once, which leaves true and false for the next
  // check.
  Item(frame, command_id::kToggleZoom)->trigger();
  check(true, true, false);
  // Deleting every frame disables the frame commands again.
  for (int i = 0; i < 3; ++i)
    Item(frame, command_id::kDeleteFrame)->trigger();
  QVERIFY(dlg.m_document.frames.empty());
  // Undo is enabled although no frame is left, because the deletions can be taken back. That is
  // why it is checked apart from haveFrames.
  check(false, true, false, true);
}

void MenuAndDropTest::shortcutsBesideTheMnemonics() {
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  QVERIFY(!dlg.isModal());
  QCOMPARE(dlg.windowModality(), Qt::NonModal);
  // The key lists are compared in order, and Qt treats the first key as the primary one, so for
  // redo Ctrl+Y must come before Ctrl+Shift+Z.
  const struct {
    int popup;
    int id;
    QList<QKeySequence> keys;
  } expected[] = {
      {0, command_id::kLoadSpr, {QKeySequence(QStringLiteral("Ctrl+O"))}},
      {0, command_id::kSaveSpr, {QKeySequence(QStringLiteral("Ctrl+S"))}},
      {1, command_id::kUndo, {QKeySequence(QStringLiteral("Ctrl+Z"))}},
      {1,
       command_id::kRedo,
       {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}},
      {2, command_id::kDeleteFrame, {QKeySequence(Qt::Key_Delete)}},
  };
  for (const auto& e : expected) {
    QAction* action = Item(Popup(dlg, e.popup), e.id);
    QVERIFY(action != nullptr);
    QCOMPARE(action->shortcuts(), e.keys);
  }
  // The edit items show their keys as their texts name them, once.
  QCOMPARE(Item(Popup(dlg, 1), command_id::kUndo)->text(), QStringLiteral("元に戻す(&U)\tCtrl+Z"));

  // The keys work with the menu closed: load, delete, undo, redo, save.
  dlg.activateWindow();
  // Shortcuts reach only the active window, and activation may arrive late, so the keys have to
  // wait for it.
  QTRY_VERIFY(dlg.isActiveWindow());
  dlg.answers = {File("hero.spr")};
  QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(dlg.m_document.frames.size(), 3u);
  // A copy, because the deletions below change the document's own frames.
  const FrameSequence loaded = dlg.m_document.frames;
  dlg.frameNumberBox()->setFocus();                       // the box leaves Ctrl+Z to the window
  QTest::keyClick(dlg.frameNumberBox(), Qt::Key_Delete);  // the box's own Delete
  QCOMPARE(dlg.m_document.frames.size(), 3u);
  // In the number box Delete edits the text. From the status line it reaches the window's shortcut
  // instead, so three presses take the document from 3 frames to 0.
  dlg.statusLine()->setFocus();
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(dlg.statusLine(), Qt::Key_Delete);
  QVERIFY(dlg.m_document.frames.empty());
  // The leading asterisk marks unsaved changes. It appears after the deletions and must go again
  // once they are undone, with no save in between.
  QCOMPARE(dlg.windowTitle(), QStringLiteral("*Tessel 1.6 byQuenz"));
  dlg.frameNumberBox()->setFocus();
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier);
  // Compares whole frames, not just their number, so undo has to bring back pixels, palettes and
  // order.
  QVERIFY(dlg.m_document.frames == loaded);
  QCOMPARE(dlg.statusLine()->text(), QStringLiteral("元に戻しました:フレームの削除"));
  QCOMPARE(dlg.windowTitle(), QStringLiteral("Tessel 1.6 byQuenz"));
  // Saved again, the file equals the one loaded byte for byte.
  dlg.answers = {File("undone.spr")};
  QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier);
  QVERIFY(test::ReadBytes(dir_->path() / "undone.spr") ==
          test::ReadBytes(dir_->path() / "hero.spr"));
  // Saving in between must not drop the redo steps. The two redo keys are tried in turn, going
  // from 3 frames to 2 and then to 1.
  QTest::keyClick(&dlg, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(dlg.m_document.frames.size(), 2u);
  QTest::keyClick(&dlg, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(dlg.m_document.frames.size(), 1u);
  dlg.answers = {File("saved.spr")};
  QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kSaved));
  QCOMPARE(dlg.windowTitle(), QStringLiteral("Tessel 1.6 byQuenz"));
  // The only load came while nothing was unsaved, and saving asks nothing, so no question may have
  // appeared on the way.
  QVERIFY(dlg.questions.isEmpty());
}

void MenuAndDropTest::menuTriggersRunTheirCommands() {
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  dlg.answers = {File("hero.spr")};
  Item(Popup(dlg, 0), command_id::kLoadSpr)->trigger();
  QCOMPARE(dlg.m_document.frames.size(), 3u);
  Item(Popup(dlg, 2), command_id::kDeleteFrame)->trigger();
  QCOMPARE(dlg.m_document.frames.size(), 2u);
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kDeleted));
  // The answer, "do not save", is queued before the trigger, because the question comes up while
  // trigger() is still running.
  dlg.questionAnswers = {QStringLiteral("保存しない")};
  Item(Popup(dlg, 0), command_id::kExit)->trigger();
  QCOMPARE(dlg.questions, QStringList{QStringLiteral("変更を保存しますか?")});
  QVERIFY(!dlg.isVisible());
  // Leaving also empties the document, not just hides the window.
  QVERIFY(dlg.m_document.frames.empty());
}

void MenuAndDropTest::f1ShowsHelp() {
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  dlg.activateWindow();
  QTRY_VERIFY(dlg.isActiveWindow());
  QTest::keyClick(&dlg, Qt::Key_F1);
  QCOMPARE(dlg.messageBoxes.size(), 1);
  // Looks for one word, "drop", so the rest of the help text can change without breaking the test.
  QVERIFY(dlg.messageBoxes[0].contains(QStringLiteral("ドロップ")));
  QVERIFY(dlg.isVisible());
}

// The dialog is not shown: sendEvent() calls its handlers directly, so acceptance can be tested
// without a visible window.
void MenuAndDropTest::dropAcceptance() {
  ScriptedDlg dlg;
  QVERIFY(dlg.acceptDrops());
  // Line edits would take a dropped file as text and keep it from the window.
  QVERIFY(!dlg.frameNumberBox()->acceptDrops());
  QVERIFY(!dlg.statusLine()->acceptDrops());

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(File("hero.spr"))});
  QDragEnterEvent withFiles(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &withFiles);
  QVERIFY(withFiles.isAccepted());

  QMimeData text;
  text.setText(QStringLiteral("hero.spr"));
  QDragEnterEvent withText(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Clears the accepted flag first, so that it could be set afterwards only by the window itself.
  withText.ignore();
  QApplication::sendEvent(&dlg, &withText);
  QVERIFY(!withText.isAccepted());
}

// The expected values describe the window after a second drop; drops() has loaded hero.spr before
// it. Rows whose file must be refused or ignored therefore still expect hero's 3 frames and its
// base name.
void MenuAndDropTest::drops_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("frames");
  QTest::addColumn<QString>("baseName");
  QTest::addColumn<bool>("paletteChanged");

  const QString loaded = Q(messages::kLoaded);
  QTest::newRow("an SPR file") << QStringList{File("other.spr")} << loaded << 2
                               << QStringLiteral("other") << false;
  QTest::newRow("the first file of a run")
      << QStringList{File("walk_000.bmp")} << loaded << 4 << QStringLiteral("walk") << false;
  // Only the first file of a run stands for the run. A later one is turned down with a message,
  // and the old sprite stays.
  QTest::newRow("another BMP file")
      << QStringList{File("walk_002.bmp")} << Q(messages::kLoadFailedFirstFile) << 3
      << QStringLiteral("hero") << false;
  // Every frame's colours change, and the text says how many.
  QTest::newRow("a palette") << QStringList{File("tint.pal")}
                             << loaded + QStringLiteral(" (色が変わったフレーム:3)") << 3
                             << QStringLiteral("hero") << true;
  QTest::newRow("the first file of a PNG run")
      << QStringList{File("strip_000.png")} << loaded << 2 << QStringLiteral("strip") << false;
  QTest::newRow("another PNG file, like another BMP file")
      << QStringList{File("strip_001.png")} << Q(messages::kLoadFailedFirstFile) << 3
      << QStringLiteral("hero") << false;
  // If the second file won, there would be 2 frames called "other" instead of 4 called "walk".
  QTest::newRow("several files: the first counts")
      << QStringList{File("walk_000.bmp"), File("other.spr")} << loaded << 4
      << QStringLiteral("walk") << false;
  // The empty status holds because drops() clears the line before this file is dropped.
  QTest::newRow("a text file is ignored")
      << QStringList{File("note.txt")} << QString() << 3 << QStringLiteral("hero") << false;
}

// Shared by two slots: the rows come from whichever slot is running, and only the target of the
// second drop differs.
void MenuAndDropTest::drops() {
  QFETCH(QStringList, files);
  QFETCH(QString, status);
  QFETCH(int, frames);
  QFETCH(QString, baseName);
  QFETCH(bool, paletteChanged);
  // Compares with the slot's name as text. If dropsOnThePreview() is renamed without this string,
  // its drops go to the main window and the preview is no longer tested.
  const bool onPreview = qstrcmp(QTest::currentTestFunction(), "dropsOnThePreview") == 0;

  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  Drop(dlg, {File("hero.spr")});
  QTRY_COMPARE(dlg.m_document.frames.size(), 3u);
  QVERIFY(dlg.m_baseName == u"hero");
  // Hero's own load message would match the rows that expect the same text, and the wait below
  // could then end before the second drop had done anything.
  dlg.statusLine()->clear();
  const QImage before = dlg.preview()->bitmap();

  // The cast gives both branches of the conditional one common type, so that it yields a reference
  // to the real widget.
  Drop(onPreview ? static_cast<QWidget&>(*dlg.preview()) : dlg, files);
  QTRY_COMPARE(dlg.statusLine()->text(), status);
  QCOMPARE(int(dlg.m_document.frames.size()), frames);
  QCOMPARE(dlg.FrameScrollMax(), frames - 1);
  QCOMPARE(QString::fromStdU16String(dlg.m_baseName), baseName);
  // A refused file is reported in the status line alone; neither a message box nor a file dialog
  // may interrupt a drop.
  QVERIFY(dlg.messageBoxes.isEmpty());
  QVERIFY(dlg.fileDialogs.empty());
  const QImage shown = dlg.preview()->bitmap();
  QCOMPARE(shown, CreateFrameBitmap(dlg.m_document.frames, dlg.m_current));
  if (paletteChanged) {
    QVERIFY(shown != before);
    QVERIFY(dlg.m_document.frames[static_cast<std::size_t>(dlg.m_current)].palette ==
            test::DistinctPalette(9));
  }
}

void MenuAndDropTest::questionBeforeAnotherSprite_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<int>("frames");  // after the answer
  // Five ways to replace the sprite, each with three answers, make 15 rows. The count here holds
  // once the new file has loaded; a cancelled row expects 2, hero's 3 frames less the deleted one.
  const struct {
    const char* way;
    const char* file;
    int frames;
  } ways[] = {
      {"drop", "other.spr", 2}, {"drop", "walk_000.bmp", 4},     {"drop", "empty.spr", 0},
      {"open", "five.spr", 5},  {"open run", "walk_000.bmp", 4},
  };
  for (const auto& w : ways) {
    const QString way = QString::fromLatin1(w.way);
    const QString file = QString::fromLatin1(w.file);
    QTest::addRow("%s %s, cancel", w.way, w.file)
        << way << file << QStringLiteral("キャンセル") << 2;
    QTest::addRow("%s %s, do not save", w.way, w.file)
        << way << file << QStringLiteral("保存しない") << w.frames;
    QTest::addRow("%s %s, save", w.way, w.file)
        << way << file << QStringLiteral("保存") << w.frames;
  }
}

// Loads hero.spr and deletes a frame, so there is unsaved work, then tries to replace it. The
// answer decides whether the work stays, is thrown away or is saved first.
void MenuAndDropTest::questionBeforeAnotherSprite() {
  QFETCH(QString, way);
  QFETCH(QString, file);
  QFETCH(QString, answer);
  QFETCH(int, frames);
  ScriptedDlg dlg;
  QVERIFY(ShowAndWait(dlg));
  dlg.answers = {File("hero.spr")};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  QVERIFY(dlg.RunCommand(command_id::kDeleteFrame));
  const FrameSequence work = dlg.m_document.frames;
  const std::filesystem::path saved = dir_->path() / "saved_work.spr";
  // The rows share the folder, so a file saved by an earlier row would otherwise satisfy or spoil
  // the exists() check below.
  std::filesystem::remove(saved);

  dlg.questionAnswers = {answer};
  dlg.answers.clear();
  // The answers are queued in the order the dialogs ask: the file to open first, then the place to
  // save the old work. A drop opens no dialog to choose a file, so its first answer is the save
  // path.
  if (way != QLatin1String("drop")) dlg.answers.push_back(File(file.toUtf8().constData()));
  if (answer == QStringLiteral("保存")) {
    dlg.answers.push_back(QString::fromStdU16String(saved.u16string()));
  }
  if (way == QLatin1String("drop")) {
    Drop(dlg, {File(file.toUtf8().constData())});
  } else {
    QVERIFY(dlg.RunCommand(way == QLatin1String("open") ? command_id::kLoadSpr
                                                        : command_id::kLoadBmpSequence));
  }
  QTRY_COMPARE(dlg.questions, QStringList{QStringLiteral("変更を保存しますか?")});
  // Nothing may be left over, so every expected dialog did appear.
  QVERIFY(dlg.answers.empty());
  QCOMPARE(int(dlg.m_document.frames.size()), frames);
  if (answer == QStringLiteral("キャンセル")) {
    QVERIFY(dlg.m_document.frames == work);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("*Tessel 1.6 byQuenz"));
    QVERIFY(dlg.m_baseName == u"hero");
  } else {
    // No asterisk after either of the other answers: the new sprite starts without unsaved
    // changes.
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Tessel 1.6 byQuenz"));
  }
  QCOMPARE(std::filesystem::exists(saved), answer == QStringLiteral("保存"));
  if (answer == QStringLiteral("保存")) {
    FrameSequence back;
    // LoadSpr() returns the number of frames. Two is the edited work; had the save run after
    // five.spr was loaded, it would be 5.
    QCOMPARE(LoadSpr(back, saved), 2);
  }
}

// The preview is the natural target: a drop there does what it does on the main window.
void MenuAndDropTest::dropsOnThePreview_data() {
  drops_data();
}

// drops() can fetch its columns here because QFETCH reads the row of the running slot, not of the
// function it stands in.
void MenuAndDropTest::dropsOnThePreview() {
  drops();
}

}  // namespace tessel

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included
// below, after the class.
TESSEL_QTEST_MAIN(tessel::MenuAndDropTest)
#include "menu_and_drop_test.moc"
