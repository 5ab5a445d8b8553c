// The action file beside a sprite: taking it when the sprite is opened or when it is opened or
// dropped itself, the check after frame commands, the question and the undoable fix of its image
// numbers, and writing it beside the sprite when the sprite is saved.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/action_names.h"
#include "commands_fixture.h"
#include "formats/act.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

namespace said_act {
inline constexpr std::u16string_view kActFilter = u"ACTファイル (*.act)|*.act||";
}  // namespace said_act

// A layer as the tests write it: the image number and its type (0: 8-bit, 1: 32-bit).
struct Layer {
  int image = 0;
  int type = 0;
};
using Frame = std::vector<Layer>;
using Action = std::vector<Frame>;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t v = 0;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}

// A version 2.5 action file, written field by field as the format lays it out: each layer at
// (3, -5) with no tint, scale 1, no rotation; every action shows frames for 4 ticks.
std::vector<std::uint8_t> ActBytes(const std::vector<Action>& actions) {
  std::vector<std::uint8_t> out{'A', 'C', 5, 2};
  out.push_back(static_cast<std::uint8_t>(actions.size()));
  out.push_back(static_cast<std::uint8_t>(actions.size() >> 8));
  out.insert(out.end(), 10, 0);
  for (const Action& action : actions) {
    Put32(out, static_cast<std::uint32_t>(action.size()));
    for (const Frame& frame : action) {
      out.insert(out.end(), 32, 0);
      Put32(out, static_cast<std::uint32_t>(frame.size()));
      for (const Layer& layer : frame) {
        Put32(out, 3);
        Put32(out, static_cast<std::uint32_t>(-5));
        Put32(out, static_cast<std::uint32_t>(layer.image));
        Put32(out, 0);  // not mirrored
        out.insert(out.end(), 4, 255);
        PutFloat(out, 1);
        PutFloat(out, 1);
        Put32(out, 0);
        Put32(out, static_cast<std::uint32_t>(layer.type));
        Put32(out, 2);
        Put32(out, 2);
      }
      Put32(out, 0xFFFFFFFFu);  // no event
      Put32(out, 0);            // no anchors
    }
  }
  Put32(out, 0);  // no events
  for (std::size_t i = 0; i < actions.size(); ++i)
    PutFloat(out, 4);
  return out;
}

// Frames showing one image each.
Action Showing(std::initializer_list<int> images) {
  Action action;
  for (const int image : images)
    action.push_back({{image, 0}});
  return action;
}

class ActionCommands : public CommandsTest {
 protected:
  // Loads walk.spr with `count` 8-bit frames and, beside it, walk.act holding `actions`.
  void LoadWithAct(int count, const std::vector<Action>& actions, int current = 0) {
    actBytes = ActBytes(actions);
    actPath = Write("walk.act", actBytes);
    LoadSprFrames(count, "walk.spr", current);
    ASSERT_TRUE(commands.m_document.actions.Held());
  }
  std::vector<std::uint8_t> HeldActBytes() const {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(EncodeAct(*commands.m_document.actions.act, bytes).ok());
    return bytes;
  }
  // Deletes frame `index` and answers the fix question with `fix`.
  void DeleteFrame(int index, bool fix) {
    window.SetFrameCount(static_cast<int>(frames.size()), index);
    window.Forget();
    window.fixAnswers.push_back(fix);
    commands.OnDeleteFrame();
  }

  std::vector<std::uint8_t> actBytes;
  fs::path actPath;
};

TEST_F(ActionCommands, OpeningASpriteTakesTheActionFileBesideIt) {
  struct Case {
    const char* name;
    const char* actName;  // nothing beside when null
    std::vector<std::uint8_t> act;
    std::u16string status;
    bool held;
  };
  const std::vector<Action> fits{Showing({0, 1, 2}), Showing({2})};
  const std::vector<Action> tooFar{Showing({0, 5})};
  std::vector<std::uint8_t> truncated = ActBytes(fits);
  truncated.resize(truncated.size() - 3);
  const Case cases[] = {
      {"no action file", nullptr, {}, u"読込完了", false},
      {"one that fits", "walk.act", ActBytes(fits),
       u"読込完了、アクションファイルも読み込みました(2アクション)", true},
      {"upper-case name", "walk.ACT", ActBytes(fits),
       u"読込完了、アクションファイルも読み込みました(2アクション)", true},
      {"images missing", "walk.act", ActBytes(tooFar),
       u"読込完了、アクションファイルも読み込みました(1アクション)、"
       u"アクションファイルは画像5を使っていますが、スプライトの画像は3枚です",
       true},
      {"truncated", "walk.act", truncated, u"読込完了、アクションファイルの読込失敗:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    if (c.actName != nullptr) WriteBytes(folder / c.actName, c.act);
    const fs::path spr = folder / "walk.spr";
    WriteBytes(spr, SprFile(3, 0, palette));
    window.Answer(spr);
    commands.OnLoadSpr();
    ASSERT_EQ(window.calls.size(), 2u);
    const std::u16string status = window.calls[0].text;
    if (c.name == std::string("truncated")) {
      EXPECT_EQ(status.substr(0, c.status.size()), c.status) << Utf8(status);
      EXPECT_GT(status.size(), c.status.size()) << "says why";
    } else {
      EXPECT_EQ(window.calls[0], Call::Status(c.status));
    }
    EXPECT_EQ(window.calls[1], Call::Count(3, 0));
    EXPECT_EQ(commands.m_document.actions.Held(), c.held);
    if (c.held) {
#ifdef _WIN32
      // Names that differ only in case are one file here: either spelling is that file.
      EXPECT_TRUE(fs::equivalent(commands.m_document.actions.location, folder / c.actName));
#else
      EXPECT_EQ(fs::path(commands.m_document.actions.location).filename(), c.actName);
#endif
    }
    EXPECT_FALSE(commands.m_document.Modified());
    window.Forget();
  }
}

TEST_F(ActionCommands, OpeningAnotherSpriteForgetsTheActionFile) {
  LoadWithAct(3, {Showing({0, 1})});
  window.saveAnswers.clear();
  LoadSprFrames(2, "other.spr");
  EXPECT_FALSE(commands.m_document.actions.Held());
}

// Five frames; the action file's first action shows images 1 to 4, the second image 0.
TEST_F(ActionCommands, FrameCommandsSayWhatMovedAndAskOnlyWhenAShiftWouldHelp) {
  struct Case {
    const char* name;
    enum { kDelete, kInsert, kAppend, kReplace } command;
    int current;
    std::u16string warning;  // empty: nothing said after the command's own text
    bool asks;
  };
  const Case cases[] = {
      {"delete in the middle", Case::kDelete, 2,
       u"アクションファイルは画像4を使っていますが、スプライトの画像は4枚です", true},
      {"delete the first: all used images move", Case::kDelete, 0,
       u"アクションファイルは画像4を使っていますが、スプライトの画像は4枚です", true},
      {"insert: images from 2 on move up", Case::kInsert, 2,
       u"アクションファイルが使う画像2以降の番号がずれました", true},
      {"insert before image 0", Case::kInsert, 0,
       u"アクションファイルが使う画像0以降の番号がずれました", true},
      {"append moves nothing", Case::kAppend, 2, u"", false},
      {"replace in place moves nothing", Case::kReplace, 2, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands.m_document.Clear();
    LoadWithAct(5, {Showing({1, 2, 3, 4}), Showing({0})}, c.current);
    window.Answer(Write("new.bmp", Bmp8File(2, 2, 77, palette)));
    if (c.asks) window.fixAnswers.push_back(false);
    std::u16string_view own;
    switch (c.command) {
      case Case::kDelete:
        window.answers.clear();
        commands.OnDeleteFrame();
        own = said::kDeleted;
        break;
      case Case::kInsert:
        commands.OnInsertFrame();
        own = said::kInserted;
        break;
      case Case::kAppend:
        commands.OnAppendFrame();
        own = said::kAppended;
        break;
      case Case::kReplace:
        commands.OnReplaceFrame();
        own = said::kReplaced;
        break;
    }
    std::vector<Call> expected{Call::Status(own), window.calls.at(1)};
    if (!c.warning.empty()) {
      expected.push_back(Call::Status(std::u16string(own) + u"、" + c.warning));
      expected.push_back(Call::FixQuestion(c.warning));
    }
    EXPECT_EQ(window.calls, expected);
    EXPECT_EQ(HeldActBytes(), actBytes) << "answered no: the action file is as it was";
    EXPECT_EQ(commands.m_document.history.UndoCount(), 1u);
    EXPECT_TRUE(window.fixAnswers.empty());
    window.fixAnswers.clear();
  }
}

TEST_F(ActionCommands, TheCheckFollowsWhatTheJoinReported) {
  // The file's colour at index 1 is missing from the sprite's palette, which has no spare entry:
  // the insert reports it approximated, and the images the action file uses from 1 on moved.
  Palette filePalette = palette;
  filePalette[1] = {0x10, 0x20, 0x30, 0};
  const fs::path file = Write("odd.bmp", Bmp8File(2, 2, 1, filePalette));
  constexpr std::u16string_view kApproximated = u" (近似した色:%1、ピクセル:%2、最大の差:%3)";
  const struct {
    bool fix;
    std::u16string then;  // what the last line says after the report
  } cases[] = {
      {false, u"、アクションファイルが使う画像1以降の番号がずれました"},
      {true, u"、アクションファイルの画像番号を合わせました(2か所)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fix ? "fixed" : "left");
    commands.m_document.Clear();
    LoadWithAct(3, {Showing({0, 1, 2})}, 1);
    window.Forget();
    window.Answer(file);
    window.fixAnswers.push_back(c.fix);
    commands.OnInsertFrame();
    ASSERT_TRUE(window.fixAnswers.empty()) << "asked whether to fix";

    // Each line keeps the command's text and its report as pieces of their own, so that each is
    // translated on its own; the action file's part follows them.
    ASSERT_GE(window.statusLines.size(), 2u);
    const StatusPieces& report = window.statusLines.front();
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].text, said::kInserted);
    EXPECT_EQ(report[1].text, kApproximated);
    EXPECT_EQ(report[1].args.at(0), u"1");
    const StatusPieces& last = window.statusLines.back();
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(JoinedText({last[0], last[1]}), JoinedText(report));
    EXPECT_EQ(JoinedText({last[2], last[3]}), c.then);
    EXPECT_EQ(frames.size(), 4u);
  }
}

TEST_F(ActionCommands, ImagesOfTheOtherDepthAreCountedApart) {
  // Two 8-bit images, then two 32-bit ones that the action file draws as its images 0 and 1.
  actBytes = ActBytes({{{{1, 1}}, {{0, 0}}}});
  Write("walk.act", actBytes);
  window.Answer(Write("walk.spr", SprFile(2, 2, palette)));
  commands.OnLoadSpr();
  ASSERT_EQ(frames.size(), 4u);
  window.SetFrameCount(4, 2);  // the first 32-bit image
  window.Forget();
  window.fixAnswers.push_back(true);
  commands.OnDeleteFrame();
  const std::u16string warning =
      u"アクションファイルは32ビット画像1を使っていますが、スプライトの32ビット画像は1枚です";
  EXPECT_EQ(window.calls.at(2), Call::Status(u"削除完了、" + warning));
  EXPECT_EQ(window.calls.at(3), Call::FixQuestion(warning));
  EXPECT_EQ(HeldActBytes(), ActBytes({{{{0, 1}}, {{0, 0}}}}))
      << "the 32-bit layer moved down, the 8-bit one kept its number";
}

TEST_F(ActionCommands, TheFixIsAStepThatUndoAndRedoTakeBackExactly) {
  LoadWithAct(5, {Showing({1, 2, 3, 4}), Showing({0})});
  DeleteFrame(2, true);
  const std::vector<std::uint8_t> fixed =
      ActBytes({{{{1, 0}}, {{-1, 0}}, {{2, 0}}, {{3, 0}}}, Showing({0})});
  ASSERT_EQ(HeldActBytes(), fixed);
  EXPECT_EQ(window.calls.back(), Call::Show(2)) << "the view is drawn again with the fixed file";
  EXPECT_EQ(window.calls.at(window.calls.size() - 2),
            Call::Status(u"削除完了、アクションファイルの画像番号を合わせました(2か所)、"
                         u"削除した画像を表示していた1か所は空になりました"));
  EXPECT_EQ(commands.m_document.history.UndoCount(), 2u);
  EXPECT_TRUE(window.modified);

  window.Forget();
  commands.OnUndo();
  EXPECT_EQ(window.calls.at(0), Call::Status(u"元に戻しました:アクションファイルの画像番号の修正"));
  EXPECT_EQ(HeldActBytes(), actBytes);
  EXPECT_EQ(frames.size(), 4u) << "the deletion still stands";
  commands.OnRedo();
  EXPECT_EQ(HeldActBytes(), fixed);
  commands.OnUndo();
  commands.OnUndo();
  EXPECT_EQ(frames.size(), 5u);
  EXPECT_EQ(HeldActBytes(), actBytes);
  EXPECT_FALSE(window.modified);
  commands.OnRedo();
  commands.OnRedo();
  EXPECT_EQ(HeldActBytes(), fixed);
  EXPECT_EQ(ReadBytes(actPath), actBytes) << "nothing written before the sprite is saved";
}

TEST_F(ActionCommands, SavingTheSpriteWritesTheActionFileAsUndoLeftIt) {
  LoadWithAct(5, {Showing({1, 2, 3, 4}), Showing({0})});
  DeleteFrame(2, true);
  const std::vector<std::uint8_t> fixed = HeldActBytes();
  const fs::path spr = dir / "walk.spr";

  window.Answer(spr);
  commands.OnSaveSpr();
  EXPECT_EQ(ReadBytes(actPath), fixed);
  EXPECT_FALSE(commands.m_document.Modified());

  // Undoing the fix and saving again puts the old numbers back, beside the sprite that still
  // lacks the frame: the files on disk are always the document as shown.
  commands.OnUndo();
  EXPECT_TRUE(commands.m_document.Modified());
  window.Answer(spr);
  commands.OnSaveSpr();
  EXPECT_EQ(ReadBytes(actPath), actBytes);

  // A sprite saved under a new name gets the fixed file beside it, and the old one stays.
  commands.OnRedo();
  window.Answer(dir / "RUN.SPR");
  commands.OnSaveSpr();
  EXPECT_EQ(ReadBytes(dir / "RUN.ACT"), fixed);
  EXPECT_EQ(ReadBytes(actPath), actBytes);
  EXPECT_EQ(fs::path(commands.m_document.actions.location).filename(), "RUN.ACT");
}

TEST_F(ActionCommands, AnActionFileLeftUnsavedKeepsTheDocumentModified) {
  LoadWithAct(5, {Showing({1, 2, 3, 4})});
  DeleteFrame(2, true);
  // A BMP run holds no action file: the fix is still unsaved after it.
  window.Answer(dir / "walk_000.bmp");
  commands.OnSaveBmpSequence();
  EXPECT_EQ(window.calls.back(), Call::Status(said::kSaved));
  EXPECT_TRUE(window.modified);
  EXPECT_TRUE(commands.m_document.Modified());

  // Where the action file cannot be written the sprite save says so and nothing counts as saved.
  fs::create_directory(dir / "blocked.act");
  window.Forget();
  window.Answer(dir / "blocked.spr");
  commands.OnSaveSpr();
  EXPECT_EQ(
      window.calls.back(),
      Call::Status(u"アクションファイルの保存失敗:ファイルの属性、空き領域を確認してください"));
  EXPECT_TRUE(window.modified);
  EXPECT_TRUE(fs::is_directory(dir / "blocked.act"));
}

TEST_F(ActionCommands, OpeningOrDroppingAnActionFile) {
  const fs::path other = Write("other.act", ActBytes({Showing({0}), Showing({1}), Showing({9})}));
  const fs::path broken = Write("broken.act", {'A', 'C', 5, 2, 1});
  struct Case {
    const char* name;
    bool frames;
    bool drop;
    fs::path file;
    std::u16string status;  // a prefix when `says why`
    bool saysWhy;
    bool held;
  };
  const Case cases[] = {
      {"opened", true, false, other,
       u"読込完了、アクションファイルは画像9を使っていますが、スプライトの画像は3枚です", false,
       true},
      {"dropped", true, true, other,
       u"読込完了、アクションファイルは画像9を使っていますが、スプライトの画像は3枚です", false,
       true},
      {"broken", true, false, broken, u"アクションファイルの読込失敗:", true, false},
      {"missing", true, false, dir / "nothing.act", u"アクションファイルの読込失敗:", true, false},
      {"no sprite yet", false, true, other, u"読込失敗:先にスプライトを読み込んでください", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands.m_document.Clear();
    if (c.frames) LoadSprFrames(3, "plain.spr");
    if (c.drop) {
      commands.OnDropFiles({c.file.u16string()});
    } else {
      window.Answer(c.file);
      commands.OnLoadActionFile();
      EXPECT_EQ(window.requests, std::vector{Open(u"act", said_act::kActFilter, u"plain.act")});
    }
    ASSERT_FALSE(window.calls.empty());
    const std::u16string& status = window.calls[0].text;
    EXPECT_EQ(status.substr(0, c.status.size()), c.status) << Utf8(status);
    EXPECT_EQ(status.size() > c.status.size(), c.saysWhy) << Utf8(status);
    EXPECT_EQ(commands.m_document.actions.Held(), c.held);
    EXPECT_FALSE(commands.m_document.Modified());
    window.Forget();
  }
}

TEST_F(ActionCommands, UndoingAFixLeavesAnActionFileOpenedSinceAlone) {
  LoadWithAct(5, {Showing({1, 2, 3, 4})});
  DeleteFrame(2, true);
  const std::vector<std::uint8_t> other = ActBytes({Showing({0})});
  window.Answer(Write("other.act", other));
  commands.OnLoadActionFile();
  commands.OnUndo();
  EXPECT_EQ(HeldActBytes(), other);
  commands.OnUndo();
  EXPECT_EQ(frames.size(), 5u);
  EXPECT_EQ(HeldActBytes(), other);
}

}  // namespace
}  // namespace tessel::test

namespace tessel::test {
namespace {

TEST(ActionNames, ConventionsByTheActionCount) {
  struct Case {
    std::size_t count;
    std::size_t group;
    std::u16string name;  // as the menu shows it
  };
  const Case cases[] = {
      {40, 0, u"待機"},   {40, 1, u"歩行"},   {40, 2, u"攻撃"},
      {40, 3, u"被弾"},   {40, 4, u"死亡"},   {56, 5, u"グループ5"},  // a monster with more groups
      {8, 0, u"待機"},    {104, 2, u"座り"},  {104, 4, u"戦闘待機"},
      {104, 5, u"攻撃1"}, {104, 12, u"詠唱"}, {112, 2, u"攻撃"},  // not a player body
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinedText({ActionGroupName(c.count, c.group)}), c.name)
        << c.count << " actions, group " << c.group;
  }
  EXPECT_TRUE(InGroupsOfEight(40));
  EXPECT_FALSE(InGroupsOfEight(12));
  EXPECT_FALSE(InGroupsOfEight(0));
  EXPECT_EQ(JoinedText({NumberedActionName(7)}), u"アクション7");
  const std::u16string_view directions[] = {u"南", u"南西", u"西", u"北西",
                                            u"北", u"北東", u"東", u"南東"};
  for (std::size_t a = 0; a < 16; ++a)
    EXPECT_EQ(DirectionName(a), directions[a % 8]) << a;
}

TEST(StatusText, FillsNumberedMarkersOnly) {
  EXPECT_EQ(FillText(u"画像%1を、%2枚", {u"57", u"56"}), u"画像57を、56枚");
  EXPECT_EQ(FillText(u"%2 before %1", {u"a", u"b"}), u"b before a");
  EXPECT_EQ(FillText(u"100% and %3", {u"x"}), u"100% and %3") << "no argument: kept";
  EXPECT_EQ(FillText(u"%1", {u"%2"}), u"%2") << "arguments are not searched";
}

}  // namespace
}  // namespace tessel::test
