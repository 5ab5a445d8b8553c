// The action menu and the preview's action view, on a monster-like sprite and its action file
// written by the tests: the menu by group and direction, playing at the file's speed, stepping
// and turning with the keys, the check after a deletion, and the GIF and PNG exports.
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "commands/action_names.h"
#include "commands/main_commands.h"
#include "formats/png/png.h"
#include "formats/spr.h"
#include "monster_fixture.h"
#include "render/compose.h"
#include "render/gif/gif_export.h"
#include "scripted_dlg.h"
#include "shell/frame_bitmap.h"
#include "shell/language.h"
#include "shell_test_main.h"
#include "support/test_support.h"

namespace tessel {

using test::ScriptedDlg;

namespace {

QImage ToImage(const RgbaImage& image) {
  QImage out(image.width, image.height, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4,
                image.width * 4, out.scanLine(y));
  }
  return out;
}

// Action `action` of `act` drawn with `frames`, as the preview should show it.
ComposedAction Composed(const ActFile& act, std::size_t action, const FrameSequence& frames) {
  ComposedAction composed;
  const Status status = ComposeAction(act, action, MakeActionImages(frames), 1, composed);
  if (!status.ok()) qWarning("compose failed: %s", Describe(status).c_str());
  return composed;
}

QStringList Texts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

QAction* Find(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// Opens the menu as the user would, so that it is rebuilt, and closes it again.
void OpenAndClose(QMenu* menu) {
  emit menu->aboutToShow();
}

// Chooses group `group` (its title) and the item `item` in it.
bool ChooseAction(ScriptedDlg& dlg, const QString& group, const QString& item) {
  QMenu* menu = dlg.actionMenu()->menu();
  OpenAndClose(menu);
  QAction* sub = Find(menu, group);
  if (sub == nullptr || sub->menu() == nullptr) return false;
  QAction* chosen = Find(sub->menu(), item);
  if (chosen == nullptr || !chosen->isEnabled()) return false;
  chosen->trigger();
  return true;
}

void Key(ScriptedDlg& dlg, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  dlg.HandleNavigationKey(&event);
}

}  // namespace

class ActionViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void menuListsTheActionsByGroupAndDirection();
  void choosingAnActionPlaysItCompositedAtTheFilesSpeed();
  void keysStepTurnAndPauseTheAction();
  void deletingAFrameWarnsAndAFixIsDrawn();
  void exportsTheChosenActionAsGifAndPngRun();

 private:
  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<ScriptedDlg> dlg_;
  QString File(const char* name) const {
    return QString::fromStdU16String((dir_->path() / name).u16string());
  }
};

void ActionViewTest::init() {
  dir_ = std::make_unique<test::TempDir>();
  QVERIFY(test::WriteMonster(dir_->path()));
  dlg_ = std::make_unique<ScriptedDlg>();
  dlg_->OpenFile(File("monster.spr"));
  QCOMPARE(dlg_->statusLine()->text(),
           QStringLiteral("読込完了、アクションファイルも読み込みました(40アクション)"));
}

void ActionViewTest::cleanup() {
  dlg_.reset();
  dir_.reset();
}

void ActionViewTest::menuListsTheActionsByGroupAndDirection() {
  QMenu* menu = dlg_->actionMenu()->menu();
  QCOMPARE(dlg_->menuBar()->actions().last()->menu(), menu);
  OpenAndClose(menu);
  QCOMPARE(Texts(menu),
           (QStringList{"アクションファイルを開く(&O)...", "-", "フレーム表示(&F)", "待機", "歩行",
                        "攻撃", "被弾", "死亡", "-", "GIFで保存(&G)...", "PNG連番で保存(&P)..."}));
  QVERIFY(Find(menu, "フレーム表示(&F)")->isChecked());
  QVERIFY2(!Find(menu, "GIFで保存(&G)...")->isEnabled(), "nothing chosen to save");
  QMenu* walk = Find(menu, "歩行")->menu();
  QCOMPARE(Texts(walk), (QStringList{"南\t8", "南西\t9", "西\t10", "北西\t11", "北\t12", "北東\t13",
                                     "東\t14", "南東\t15"}));

  QVERIFY(ChooseAction(*dlg_, "歩行", "西\t10"));
  OpenAndClose(menu);
  QVERIFY(Find(Find(menu, "歩行")->menu(), "西\t10")->isChecked());
  QVERIFY(!Find(menu, "フレーム表示(&F)")->isChecked());
  QVERIFY(Find(menu, "GIFで保存(&G)...")->isEnabled());
}

void ActionViewTest::choosingAnActionPlaysItCompositedAtTheFilesSpeed() {
  const ActFile act = test::MonsterAct();
  const FrameSequence frames = test::MonsterFrames();
  // Walk in every direction: each plays its own frames, mirrored on the eastern side.
  for (std::size_t a = 8; a < 16; ++a) {
    const ComposedAction expected = Composed(act, a, frames);
    QVERIFY(
        ChooseAction(*dlg_, "歩行", TranslatedText(DirectionName(a)) + u'\t' + QString::number(a)));
    ActionMenu& view = *dlg_->actionMenu();
    QCOMPARE(view.action(), std::optional<std::size_t>(a));
    QVERIFY(dlg_->playing());
    QCOMPARE(view.frameCount(), std::size_t{4});
    QCOMPARE(dlg_->preview()->bitmap(), ToImage(expected.frames[view.frame()]));
  }
  // The walk shows frames for 3 ticks: about 13 frames a second.
  ActionMenu& view = *dlg_->actionMenu();
  QElapsedTimer clock;
  clock.start();
  QTRY_COMPARE_WITH_TIMEOUT(view.frame(), std::size_t{3}, 2000);
  QVERIFY2(clock.elapsed() >= 3 * 75 - 30, qPrintable(QString::number(clock.elapsed())));
  QCOMPARE(dlg_->preview()->bitmap(), ToImage(Composed(act, 15, frames).frames[3]));

  // Back to the frames: the preview shows the current frame again.
  OpenAndClose(view.menu());
  Find(view.menu(), "フレーム表示(&F)")->trigger();
  QVERIFY(!view.active());
  QVERIFY(!dlg_->playing());
  QCOMPARE(dlg_->preview()->bitmap(), CreateFrameBitmap(dlg_->m_document.frames, dlg_->m_current));
}

void ActionViewTest::keysStepTurnAndPauseTheAction() {
  const ActFile act = test::MonsterAct();
  const FrameSequence frames = test::MonsterFrames();
  QVERIFY(ChooseAction(*dlg_, "攻撃", "南\t16"));
  ActionMenu& view = *dlg_->actionMenu();
  Key(*dlg_, Qt::Key_Space);
  QVERIFY(!dlg_->playing());
  const std::size_t at = view.frame();
  Key(*dlg_, Qt::Key_Right);
  QCOMPARE(view.frame(), (at + 1) % 3);
  Key(*dlg_, Qt::Key_Home);
  QCOMPARE(view.frame(), std::size_t{0});
  Key(*dlg_, Qt::Key_Left);
  QCOMPARE(view.frame(), std::size_t{2});  // stepping wraps around
  QCOMPARE(dlg_->preview()->bitmap(), ToImage(Composed(act, 16, frames).frames[2]));
  // PageDown turns clockwise and keeps the frame: attack south-west, frame 2.
  Key(*dlg_, Qt::Key_PageDown);
  QCOMPARE(view.action(), std::optional<std::size_t>(17));
  QCOMPARE(view.frame(), std::size_t{2});
  QVERIFY(!dlg_->playing());
  QCOMPARE(dlg_->preview()->bitmap(), ToImage(Composed(act, 17, frames).frames[2]));
  Key(*dlg_, Qt::Key_PageUp);
  Key(*dlg_, Qt::Key_PageUp);
  QCOMPARE(view.action(), std::optional<std::size_t>(23));  // south-east, round the group
  Key(*dlg_, Qt::Key_Space);
  QVERIFY(dlg_->playing());
  // The scroll bar's frames are untouched by all this.
  QCOMPARE(dlg_->frameScroll()->value(), 0);
}

void ActionViewTest::deletingAFrameWarnsAndAFixIsDrawn() {
  // Walk south shows images 2, 3, 4 and 5; image 3 goes.
  QVERIFY(ChooseAction(*dlg_, "歩行", "南\t8"));
  dlg_->GoToFrame(3);
  dlg_->questionAnswers = {QStringLiteral("そのまま")};
  QVERIFY(dlg_->RunCommand(command_id::kDeleteFrame));
  const QString warning =
      QStringLiteral("アクションファイルは画像5を使っていますが、スプライトの画像は5枚です");
  QCOMPARE(dlg_->questions.size(), 1);
  QVERIFY(dlg_->questions[0].startsWith(warning + u'\n'));
  QVERIFY(
      dlg_->questions[0].contains(QStringLiteral("アクションファイルの画像番号を合わせますか")));
  QCOMPARE(dlg_->questionButtons, (QStringList{"そのまま", "合わせる"}));
  QCOMPARE(dlg_->statusLine()->text(), QStringLiteral("削除完了、") + warning);
  // The preview draws the action with the sprite as it now is.
  const ActFile act = test::MonsterAct();
  QVERIFY(dlg_->actionMenu()->active());
  QCOMPARE(dlg_->preview()->bitmap(),
           ToImage(Composed(act, 8, dlg_->m_document.frames).frames[dlg_->actionMenu()->frame()]));
  // In English the same status line, from the translated pieces.
  ApplyLanguage(Language::kEnglish);
  QTRY_COMPARE(dlg_->statusLine()->text(),
               QStringLiteral("Deleted, the action file uses image 5; the sprite now has 5"));
  ApplyLanguage(Language::kJapanese);
  QTRY_COMPARE(dlg_->statusLine()->text(), QStringLiteral("削除完了、") + warning);

  QVERIFY(dlg_->RunCommand(command_id::kUndo));
  dlg_->questionAnswers = {QStringLiteral("合わせる")};
  QVERIFY(dlg_->RunCommand(command_id::kDeleteFrame));
  QVERIFY(dlg_->statusLine()->text().startsWith(
      QStringLiteral("削除完了、アクションファイルの画像番号を合わせました(")));
  ActFile fixed = act;
  ShiftAfterDelete(fixed, {ActImageType::kIndexed, 3});
  QCOMPARE(*dlg_->m_document.actions.act, fixed);
  QCOMPARE(
      dlg_->preview()->bitmap(),
      ToImage(Composed(fixed, 8, dlg_->m_document.frames).frames[dlg_->actionMenu()->frame()]));
  QVERIFY(dlg_->windowTitle().startsWith(u'*'));
}

void ActionViewTest::exportsTheChosenActionAsGifAndPngRun() {
  QVERIFY(ChooseAction(*dlg_, "攻撃", "南\t16"));
  ActionMenu& view = *dlg_->actionMenu();
  const FrameSequence frames = test::MonsterFrames();
  const ActFile act = test::MonsterAct();

  dlg_->answers = {File("attack.gif")};
  view.SaveGif();
  QCOMPARE(dlg_->statusLine()->text(), QStringLiteral("保存完了"));
  QCOMPARE(dlg_->fileDialogs.back().nameFilters, QStringList{"GIFファイル (*.gif)"});
  QCOMPARE(dlg_->fileDialogs.back().selectedFiles.value(0).section(u'/', -1),
           QStringLiteral("monster_a16.gif"));
  Palette palette{};
  QVERIFY(IndexedOnlyPalette(frames, palette));
  QVERIFY(
      SaveActionGif(act, 16, MakeActionImages(frames), &palette, 1, dir_->path() / "lib.gif").ok());
  QCOMPARE(test::ReadBytes(dir_->path() / "attack.gif"), test::ReadBytes(dir_->path() / "lib.gif"));

  // Over a longer old run: the whole run is replaced, its tail goes too.
  for (const char* stale : {"attack_000.png", "attack_003.png", "attack_004.png"})
    test::WriteBytes(dir_->path() / stale, std::vector<std::uint8_t>{'o', 'l', 'd'});
  dlg_->answers = {File("attack_000.png")};
  view.SavePngRun();
  QCOMPARE(dlg_->statusLine()->text(), QStringLiteral("保存完了"));
  QVERIFY(!std::filesystem::exists(dir_->path() / "attack_004.png"));
  const ComposedAction composed = Composed(act, 16, frames);
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<std::uint8_t> expected;
    const RgbaImage& image = composed.frames[k];
    QVERIFY(EncodeRgbaPng(image.width, image.height, image.pixels, expected).ok());
    const std::string name = "attack_00" + std::to_string(k) + ".png";
    QCOMPARE(test::ReadBytes(dir_->path() / name), expected);
  }
  QVERIFY(!std::filesystem::exists(dir_->path() / "attack_003.png"));

  dlg_->answers = {File("attack.png")};
  view.SavePngRun();
  QCOMPARE(dlg_->statusLine()->text(),
           QStringLiteral("保存失敗:連番の最初のファイルを指定してください"));
  // A GIF that cannot be written says why.
  std::filesystem::create_directory(dir_->path() / "taken.gif");
  dlg_->answers = {File("taken.gif")};
  view.SaveGif();
  QVERIFY(dlg_->statusLine()->text().startsWith(QStringLiteral("書き出し失敗:")));
  QVERIFY(dlg_->statusLine()->text().size() > 8);
}

}  // namespace tessel

TESSEL_QTEST_MAIN(tessel::ActionViewTest)
#include "action_view_test.moc"
