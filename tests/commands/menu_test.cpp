// The menu as data, the enable and check rules, dispatch by identifier, the toggles and the base
// name rule.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/main_commands.h"
#include "commands_fixture.h"

namespace tessel::test {
namespace {

using C = CMainCommands;

// One row a popup is expected to hold, compared field by field with the item at the same position.
// A separator is written with id 0, empty text, kAlways and a null handler. Rows without a
// shortcut leave `keys` out, so it stays empty.
struct ExpectedItem {
  int id;
  std::u16string_view text;
  UpdateRule rule;
  void (C::*handler)();
  std::u16string_view keys = {};
};

// Compares by position, so moving an item within its popup fails here even when its identifier,
// rule and handler are unchanged.
TEST(MainMenu, HoldsBothPopupsWithEveryItemInOrder) {
  // Identifiers do not rise with the position: 32773 stands before 32772, and 32780 and 32784
  // before 32776. Only the order of the rows sets the order expected in the menu.
  const std::vector<ExpectedItem> file = {
      {32771, u"SPRの読み込み(&L)", UpdateRule::kAlways, &C::OnLoadSpr, u"Ctrl+O"},
      {32773, u"SPR形式で保存(&S)", UpdateRule::kNeedFrame, &C::OnSaveSpr, u"Ctrl+S"},
      {0, u"", UpdateRule::kAlways, nullptr},
      {32772, u"連番BMPの読み込み(&R)", UpdateRule::kAlways, &C::OnLoadBmpSequence},
      {32774, u"連番BMPで保存(&W)", UpdateRule::kNeedFrame, &C::OnSaveBmpSequence},
      {0, u"", UpdateRule::kAlways, nullptr},
      {32775, u"パレットの読み込み(&G)", UpdateRule::kNeedFrame, &C::OnLoadPalette},
      {32780, u"パレットへの近似化(&O)", UpdateRule::kNeedFrame, &C::OnApproximateToPalette},
      {32784, u"パレットの保存(&P)", UpdateRule::kNeedFrame, &C::OnSavePalette},
      {32776, u"EDGEパレットの保存(&E)", UpdateRule::kNeedFrame, &C::OnSaveEdgePalette},
      {0, u"", UpdateRule::kAlways, nullptr},
      {2, u"終了(&X)", UpdateRule::kAlways, &C::OnCancel},
  };
  // These two texts carry the shortcut after a tab as well as in `keys`, while the file popup has
  // it in `keys` alone. Redo has two shortcuts, parted by "; ", of which the text shows the first.
  const std::vector<ExpectedItem> edit = {
      {57643, u"元に戻す(&U)\tCtrl+Z", UpdateRule::kNeedUndo, &C::OnUndo, u"Ctrl+Z"},
      {57644, u"やり直し(&R)\tCtrl+Y", UpdateRule::kNeedRedo, &C::OnRedo, u"Ctrl+Y; Ctrl+Shift+Z"},
  };
  // Append is kAlways where its neighbours need a frame: it must work on an empty document. The
  // last two rows have rules that give a check mark instead of following the frames.
  const std::vector<ExpectedItem> frame = {
      {32777, u"このフレームにBMPを読み込む(&L)", UpdateRule::kNeedFrame, &C::OnReplaceFrame},
      {32781, u"このフレームにBMPを挿入(&I)", UpdateRule::kNeedFrame, &C::OnInsertFrame},
      {32778, u"このフレームをBMPで保存(&S)", UpdateRule::kNeedFrame, &C::OnSaveFrame},
      {32782, u"フレームの最後にBMPを追加(&A)", UpdateRule::kAlways, &C::OnAppendFrame},
      {0, u"", UpdateRule::kAlways, nullptr},
      {32783, u"このフレームを削除(&D)", UpdateRule::kNeedFrame, &C::OnDeleteFrame, u"Del"},
      {0, u"", UpdateRule::kAlways, nullptr},
      {32785, u"パレットの近似化(&O)", UpdateRule::kCheckApproximate, &C::OnToggleApproximate},
      {32779, u"拡大表示(&Z)", UpdateRule::kCheckZoom, &C::OnToggleZoom},
  };
  const auto menu = MainMenu();
  // Fatal on a mismatch, because the lines below index popups 0 to 2.
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].title, u"ファイル(&F)");
  EXPECT_EQ(menu[1].title, u"編集(&E)");
  EXPECT_EQ(menu[2].title, u"フレーム(&R)");
  for (int p = 0; p < 3; ++p) {
    const auto& expected = p == 0 ? file : p == 1 ? edit : frame;
    const auto items = menu[p].items;
    // Also fatal: the loop runs over the real items and reads `expected` at the same index, so a
    // longer popup would read past the table.
    ASSERT_EQ(items.size(), expected.size()) << "popup " << p;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].id, expected[i].id) << "popup " << p << " item " << i;
      EXPECT_EQ(items[i].text, expected[i].text) << "popup " << p << " item " << i;
      EXPECT_EQ(items[i].rule, expected[i].rule) << "popup " << p << " item " << i;
      EXPECT_TRUE(items[i].handler == expected[i].handler) << "popup " << p << " item " << i;
      EXPECT_EQ(items[i].keys, expected[i].keys) << "popup " << p << " item " << i;
    }
  }
}

using MenuState = CommandsTest;

// Every item's identifier with the state its rule gives it now.
std::vector<std::pair<int, MenuItemState>> AllStates(const CMainCommands& commands) {
  // Built in menu order and asked afresh on every call, so a test can call it again after a change
  // and see the new states.
  std::vector<std::pair<int, MenuItemState>> states;
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuItem& item : popup.items) {
      // Separators share id 0 and name no command, so they would only add entries that cannot be
      // told apart.
      if (item.id != 0) states.emplace_back(item.id, commands.ItemState(item.rule));
    }
  }
  return states;
}

// The expected sets are compared whole, so an item wrongly enabled and one wrongly disabled both
// fail.
TEST_F(MenuState, ExactlyTheTenFrameCommandsFollowWhetherTheDocumentHoldsAFrame) {
  // The identifiers that carry kNeedFrame in the tables above: six in the file popup, four in the
  // frame popup. 32782, append, is absent because it works without a frame.
  const std::set<int> needFrame = {32773, 32774, 32775, 32776, 32777,
                                   32778, 32780, 32781, 32783, 32784};
  // Undo and redo are left out because they follow the history: the deletions below would change
  // their state and blur what is checked here.
  auto disabled = [&] {
    std::set<int> ids;
    for (const auto& [id, state] : AllStates(commands)) {
      if (!state.enabled && id != command_id::kUndo && id != command_id::kRedo) ids.insert(id);
    }
    return ids;
  };
  // At start the window has told itself SetFrameCount(0, 0): position -1.
  EXPECT_EQ(disabled(), needFrame);

  LoadSprFrames(2);
  EXPECT_EQ(disabled(), std::set<int>{});

  // Two deletions empty the two-frame sprite, which must bring back the state at start.
  commands.OnDeleteFrame();
  commands.OnDeleteFrame();
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(disabled(), needFrame);

  // The rule reads the frames, not the window: a scroll bar out of step changes nothing.
  window.scrollPos = 0;
  EXPECT_EQ(disabled(), needFrame);
  // Pushed straight into the document, so no command runs and the window is not told. A default
  // frame is enough, since the rule looks at whether there is one and not at its contents.
  frames.push_back(SpriteFrame{});
  window.scrollPos = -1;
  EXPECT_EQ(disabled(), std::set<int>{});
}

TEST_F(MenuState, UndoAndRedoFollowTheHistory) {
  // An identifier missing from the menu is reported as a failure before false is returned;
  // otherwise a wrong identifier would pass as a disabled item.
  auto enabled = [&](int id) {
    for (const auto& [item, state] : AllStates(commands)) {
      if (item == id) return state.enabled;
    }
    ADD_FAILURE() << "no item " << id;
    return false;
  };
  EXPECT_FALSE(enabled(command_id::kUndo));
  EXPECT_FALSE(enabled(command_id::kRedo));
  LoadSprFrames(2);
  EXPECT_FALSE(enabled(command_id::kUndo)) << "a load starts a new history";
  commands.OnDeleteFrame();
  EXPECT_TRUE(enabled(command_id::kUndo));
  EXPECT_FALSE(enabled(command_id::kRedo));
  // Run by identifier instead of calling OnUndo, so the path from the menu is covered as well.
  ASSERT_TRUE(commands.RunCommand(command_id::kUndo));
  EXPECT_FALSE(enabled(command_id::kUndo));
  EXPECT_TRUE(enabled(command_id::kRedo));
  ASSERT_TRUE(commands.RunCommand(command_id::kRedo));
  EXPECT_TRUE(enabled(command_id::kUndo));
  EXPECT_FALSE(enabled(command_id::kRedo));
}

TEST_F(MenuState, CheckMarksFollowTheirFlagsAndNothingElseIsChecked) {
  // Gathers every checked identifier, so a mark on an unrelated item fails too.
  auto checked = [&] {
    std::set<int> ids;
    for (const auto& [id, state] : AllStates(commands)) {
      if (state.checked) ids.insert(id);
    }
    return ids;
  };
  EXPECT_EQ(commands.m_zoom, 1);
  EXPECT_EQ(commands.m_approximate, 1);
  // 32779 is the zoom item and 32785 the approximation item; both flags start at 1.
  EXPECT_EQ(checked(), (std::set<int>{32779, 32785}));
  commands.OnToggleZoom();
  EXPECT_EQ(checked(), std::set<int>{32785});
  commands.OnToggleApproximate();
  EXPECT_EQ(checked(), std::set<int>{});
  commands.OnToggleZoom();
  EXPECT_EQ(checked(), std::set<int>{32779});
}

// Three toggles give exactly three Show calls at position 3: the frame is drawn again, the
// position stays, and no status text is written.
TEST_F(MenuState, TogglesFlipTheirFlagAndShowTheCurrentFrameAgain) {
  LoadSprFrames(5, "walk.spr", 3);
  commands.OnToggleZoom();
  EXPECT_EQ(commands.m_zoom, 0);
  commands.OnToggleApproximate();
  EXPECT_EQ(commands.m_approximate, 0);
  commands.OnToggleApproximate();
  EXPECT_EQ(commands.m_approximate, 1);
  EXPECT_EQ(window.calls, (std::vector{Call::Show(3), Call::Show(3), Call::Show(3)}));
  EXPECT_TRUE(window.requests.empty());
}

// Counts exits instead of closing anything. RunCommand lives in the base class, so the count rises
// only if the dispatch goes through the virtual OnCancel.
class ExitCounting : public CMainCommands {
 public:
  using CMainCommands::CMainCommands;
  void OnCancel() override { ++exits; }
  int exits = 0;
};

TEST_F(MenuState, RunCommandDispatchesByIdentifierIncludingTheWindowsExit) {
  ExitCounting dialog(window);
  // The window is pointed at this instance in place of the fixture's own commands.
  window.commands = &dialog;
  EXPECT_TRUE(dialog.RunCommand(command_id::kExit));
  EXPECT_EQ(dialog.exits, 1);
  EXPECT_TRUE(window.calls.empty()) << "Exit asks nothing and writes nothing";

  EXPECT_TRUE(dialog.RunCommand(command_id::kToggleZoom));
  EXPECT_EQ(dialog.m_zoom, 0);

  window.Cancel();
  // True means the identifier was found, not that the command succeeded: this load is cancelled at
  // its dialog and still returns true.
  EXPECT_TRUE(dialog.RunCommand(command_id::kLoadSpr));
  ASSERT_EQ(window.requests.size(), 1u);
  EXPECT_EQ(window.requests[0].defaultExtension, u"spr");

  // Mostly the neighbours of valid ranges: 32770 and 32786 enclose 32771 to 32785, 57642 and 57645
  // enclose undo and redo. 0 belongs to the separators, whose null handler must not be called.
  for (int id : {0, 1, command_id::kHelp, 32770, 32786, 57642, 57645}) {
    EXPECT_FALSE(dialog.RunCommand(id)) << id;
  }
  // The single Show comes from the zoom toggle, so neither the cancelled load nor the unknown
  // identifiers reached the window's call list.
  EXPECT_EQ(window.calls, std::vector{Call::Show(0)});
  EXPECT_EQ(dialog.exits, 1);
}

// Two steps: cut after the last slash of either kind, then drop `remove` UTF-16 units from the end
// without looking at them. "D:\work\chara_000.bmp" gives "chara_000.bmp", 13 units, and less 8
// leaves "chara". A name no longer than the count gives an empty text.
TEST(BaseNameRule, TakesTheTextAfterTheLastSeparatorLessAFixedCount) {
  struct Case {
    std::u16string_view path;
    std::size_t remove;
    std::u16string_view expected;
  } cases[] = {
      {u"D:\\work\\chara.spr", 4, u"chara"},
      {u"D:\\work\\chara_000.bmp", 8, u"chara"},
      {u"C:\\sprites\\Monk.SPR", 4, u"Monk"},
      {u"Monk.spr", 4, u"Monk"},             // no separator: the whole text
      {u"/home/u/walk.spr", 4, u"walk"},     // forward slashes count as well
      {u"C:\\a/b\\c/hero.spr", 4, u"hero"},  // the last of either kind
      {u"/home/u\\x/walk_000.bmp", 8, u"walk"},
      {u"D:\\x\\hero.abc", 4, u"hero"},  // removed by count, whatever they are
      {u"D:\\x\\a.spr", 4, u"a"},
      {u"D:\\x\\.spr", 4, u""},  // exactly four characters
      {u"D:\\x\\ab", 4, u""},    // fewer
      {u"D:\\x\\", 4, u""},
      {u"", 8, u""},
      {u"a_000.bmp", 8, u"a"},
      {u"_000.bmp", 8, u""},
      {u"C:\\スプライト\\剣士.spr", 4, u"剣士"},  // one unit per Japanese character
      {u"/tmp/歩く_000.bmp", 8, u"歩く"},
      {u"C:\\剣士.ＳＰＲ", 4, u"剣士"},  // full-width letters are one unit each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseName(c.path, c.remove), c.expected) << Utf8(c.path) << " less " << c.remove;
  }
}

}  // namespace
}  // namespace tessel::test
