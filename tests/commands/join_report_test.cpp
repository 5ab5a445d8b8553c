// What replace, insert and append tell the user after their own text: colours approximated,
// a true-colour file converted (after the question and each of its answers), other frames
// recoloured by an imposed palette, and why a file was refused.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "formats/limits.h"
#include "formats/png/png.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using JoinReports = CommandsTest;

constexpr std::uint32_t kMagenta = 0xFF00FF;

std::uint32_t RgbOf(const PaletteEntry& e) {
  return std::uint32_t{e.red} << 16 | std::uint32_t{e.green} << 8 | e.blue;
}

// A true-colour PNG of 3 x 2 pixels, top row first: magenta background on the left, entry 5 of
// `palette` three times and a colour one step off entry 9 once. With `alpha` the background is
// fully transparent (a 32-bit file); without, every pixel is opaque (a 24-bit file).
std::vector<std::uint8_t> TrueColourPng(const Palette& palette, bool alpha) {
  const std::uint32_t five = RgbOf(palette[5]);
  const std::uint32_t nearNine = RgbOf(palette[9]) ^ 0x010000;  // red one step off
  const std::uint32_t pixels[6] = {kMagenta, five, five, kMagenta, nearNine, five};
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t p : pixels) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p)});
    rgba.push_back(alpha && p == kMagenta ? 0 : 255);
  }
  std::vector<std::uint8_t> png;
  EXPECT_TRUE(EncodeRgbaPng(3, 2, rgba, png).ok());
  return png;
}

// How many pixels of an 8-bit frame hold index 0 (the fill bytes at the row ends left out).
int BackgroundPixels(const SpriteFrame& frame) {
  const int width = frame.infoHeader.biWidth;
  const auto stride = static_cast<std::size_t>(RowStride(8, width));
  int count = 0;
  for (int y = 0; y < frame.infoHeader.biHeight; ++y) {
    for (int x = 0; x < width; ++x)
      count += frame.pixels[static_cast<std::size_t>(y) * stride + x] == 0 ? 1 : 0;
  }
  return count;
}

bool StartsWith(const std::u16string& text, std::u16string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

std::u16string LastStatus(const FakeWindow& window) {
  for (auto call = window.calls.rbegin(); call != window.calls.rend(); ++call) {
    if (call->kind == Call::kStatus) return call->text;
  }
  return {};
}

TrueColourAnswer Answer(TrueColourChoice choice, Background::Rule rule = Background::Rule::kAuto,
                        std::uint32_t rgb = 0) {
  TrueColourAnswer answer;
  answer.choice = choice;
  answer.background.rule = rule;
  answer.background.rgb = rgb;
  return answer;
}

TEST_F(JoinReports, TrueColourFilesAskAndEachAnswerDoesWhatItSays) {
  const std::u16string converted24 = u" (24ビットのファイルをパレットの色に変換)";
  const std::u16string converted32 = u" (32ビットのファイルをパレットの色に変換)";
  struct Case {
    const char* what;
    void (CMainCommands::*command)();
    bool alpha;
    TrueColourAnswer answer;
    Call question;
    // Empty: nothing said and nothing changed (the question was cancelled).
    std::u16string statusStart;
    std::size_t at;      // where the new frame stands
    int bits;            // its depth
    int background = 0;  // 8-bit: how many of its pixels are index 0
  };
  const std::uint32_t five = RgbOf(palette[5]);
  const std::vector<Case> cases = {
      {"replace, convert, background auto: the magenta pixels", &CMainCommands::OnReplaceFrame,
       false, Answer(TrueColourChoice::kConvert), Call::TrueColour(24, false),
       u"置換完了" + converted24 + u" (近似した色:1、ピクセル:1、最大の差:", 1, 8, 2},
      {"insert, convert, no background: magenta approximated too", &CMainCommands::OnInsertFrame,
       false, Answer(TrueColourChoice::kConvert, Background::Rule::kNone),
       Call::TrueColour(24, false), u"挿入完了" + converted24 + u" (近似した色:2、ピクセル:3、", 1,
       8, 0},
      {"append, convert, a chosen colour as background", &CMainCommands::OnAppendFrame, false,
       Answer(TrueColourChoice::kConvert, Background::Rule::kColour, five),
       Call::TrueColour(24, true), u"追加完了" + converted24 + u" (近似した色:2、ピクセル:3、", 3,
       8, 3},
      {"append, keep as a 32-bit image", &CMainCommands::OnAppendFrame, true,
       Answer(TrueColourChoice::kKeep), Call::TrueColour(32, true), u"追加完了", 3, 24},
      {"replace, a 32-bit file: its transparent pixels are the background",
       &CMainCommands::OnReplaceFrame, true, Answer(TrueColourChoice::kConvert),
       Call::TrueColour(32, false), u"置換完了" + converted32 + u" (近似した色:1、ピクセル:1、", 1,
       8, 2},
      {"replace, cancelled", &CMainCommands::OnReplaceFrame, false,
       Answer(TrueColourChoice::kCancel), Call::TrueColour(24, false), u"", 0, 0},
      {"append, cancelled", &CMainCommands::OnAppendFrame, true, Answer(TrueColourChoice::kCancel),
       Call::TrueColour(32, true), u"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (window.modified) window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
    LoadSprFrames(3, "walk.spr", 1);
    const FrameSequence before = frames;
    window.Answer(Write(c.alpha ? "art32.png" : "art24.png", TrueColourPng(palette, c.alpha)));
    window.trueColourAnswers.push_back(c.answer);
    (commands.*c.command)();
    ASSERT_FALSE(window.calls.empty());
    EXPECT_EQ(window.calls.front(), c.question);
    if (c.statusStart.empty()) {
      EXPECT_EQ(window.calls.size(), 1u) << "a cancel says nothing";
      EXPECT_EQ(frames, before);
      EXPECT_FALSE(commands.m_document.history.CanUndo());
      continue;
    }
    const std::u16string said = LastStatus(window);
    EXPECT_TRUE(StartsWith(said, c.statusStart)) << Utf8(said);
    ASSERT_EQ(frames.size(), c.command == &CMainCommands::OnReplaceFrame ? 3u : 4u);
    const SpriteFrame& joined = frames[c.at];
    EXPECT_EQ(joined.infoHeader.biBitCount, c.bits);
    if (c.bits == 8) {
      EXPECT_EQ(BackgroundPixels(joined), c.background);
      EXPECT_EQ(joined.palette, palette) << "converted onto the sprite's own palette";
    }
    // The conversion is one step: undone, the sprite is as it was; redone, as converted.
    const FrameSequence after = frames;
    commands.OnUndo();
    EXPECT_EQ(frames, before);
    commands.OnRedo();
    EXPECT_EQ(frames, after);
  }
}

TEST_F(JoinReports, NoQuestionWithoutApproximationOrBetweenTrueColourFrames) {
  // Approximation off: an append keeps the file as a 32-bit image, as it always has.
  LoadSprFrames(2);
  commands.m_approximate = 0;
  window.Answer(Write("art.png", TrueColourPng(palette, true)));
  commands.OnAppendFrame();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kAppended), Call::Count(3, 0)}));
  EXPECT_EQ(frames.back().infoHeader.biBitCount, 24);

  // A true-colour frame replaced by a true-colour file: nothing to ask.
  window.saveAnswers.push_back(SaveChangesAnswer::kDiscard);
  window.Answer(Write("mixed.spr", SprFile(2, 1, palette)));
  commands.OnLoadSpr();
  commands.m_approximate = 1;
  window.SetFrameCount(3, 2);
  window.Forget();
  window.Answer(dir / "art.png");
  commands.OnReplaceFrame();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kReplaced), Call::Show(2)}));
  EXPECT_EQ(frames[2].infoHeader.biWidth, 3);
}

TEST_F(JoinReports, EightBitFilesReportApproximationsAndRecolouredFrames) {
  // The file's colour at index 1 is missing from the sprite's palette, which has no spare entry.
  Palette filePalette = palette;
  filePalette[1] = {0x10, 0x20, 0x30, 0};
  const fs::path file = Write("odd.bmp", Bmp8File(2, 2, 1, filePalette));

  // Approximating: the frame takes the nearest colour, and the text says so.
  LoadSprFrames(3, "walk.spr", 1);
  const FrameSequence before = frames;
  window.Answer(file);
  commands.OnReplaceFrame();
  const std::u16string approximated = LastStatus(window);
  EXPECT_TRUE(StartsWith(approximated, u"置換完了 (近似した色:1、ピクセル:4、最大の差:"))
      << Utf8(approximated);
  EXPECT_NE(FillOf(frames[1]), 0) << "never the background";
  for (std::size_t k : {0u, 2u})
    EXPECT_EQ(frames[k], before[k]) << "other frames untouched";

  // Imposing: every frame takes the file's palette, and frame 0, which shows index 1, changes.
  commands.OnUndo();
  ASSERT_EQ(frames, before);
  commands.m_approximate = 0;
  window.Forget();
  window.Answer(file);
  commands.OnReplaceFrame();
  EXPECT_EQ(window.calls,
            (std::vector{Call::Status(u"置換完了 (色が変わったほかのフレーム:1)"), Call::Show(1)}));
  for (const SpriteFrame& frame : frames)
    EXPECT_EQ(frame.palette, filePalette);
  commands.OnUndo();
  EXPECT_EQ(frames, before) << "the undo gives every frame its palette back";

  // A file imposing a palette that changes no colour a frame shows says nothing more.
  Palette unused = palette;
  unused[200] = {1, 2, 3, 0};
  window.Forget();
  window.Answer(Write("quiet.bmp", Bmp8File(2, 2, 1, unused)));
  commands.OnReplaceFrame();
  EXPECT_EQ(window.calls, (std::vector{Call::Status(said::kReplaced), Call::Show(1)}));
}

TEST_F(JoinReports, AFileOverTheMemoryLimitSaysWhatItNeeds) {
  struct Restore {
    ~Restore() { SetMemoryLimit(0); }
  } restore;
  // A plain 2000 x 2000 picture: a few kilobytes of PNG, 12 MB of pixels.
  SpriteFrame big = MakeFrame(2000, 2000, 24, Palette{});
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(EncodeFramePng(big, png).ok());
  ASSERT_LT(png.size() * kMemoryPerFileByte, std::size_t{1} << 20);
  SetMemoryLimit(std::uint64_t{1} << 20);
  // What the reader says it needs, as the status line should name it.
  SpriteFrame out;
  bool hasTable = false;
  const Status why = DecodePng(png, out, hasTable);
  ASSERT_EQ(why.error, FormatError::kNeedsTooMuchMemory);
  const std::string size = ByteSize(why.needed);
  const std::u16string needed(size.begin(), size.end());

  LoadSprFrames(2);
  const FrameSequence before = frames;
  const struct {
    void (CMainCommands::*command)();
    std::string file;
    std::u16string_view failed;
  } cases[] = {
      {&CMainCommands::OnAppendFrame, "big.png", said::kAppendFailed},
      {&CMainCommands::OnLoadBmpSequence, "big_000.png", said::kLoadColours},
  };
  for (const auto& c : cases) {
    window.Forget();
    window.Answer(Write(c.file, png));
    (commands.*c.command)();
    ASSERT_FALSE(window.statusLines.empty()) << c.file;
    const StatusPieces& line = window.statusLines.back();
    ASSERT_EQ(line.size(), 2u) << c.file;
    EXPECT_EQ(line[0].text, c.failed) << c.file;
    EXPECT_EQ(line[1].text, u" (展開に%1必要です。上限は%2です)") << c.file;
    ASSERT_EQ(line[1].args.size(), 2u);
    EXPECT_EQ(line[1].args[0], needed) << Utf8(line[1].args[0]);
    EXPECT_EQ(line[1].args[1], u"1.0 MiB");
    EXPECT_EQ(frames, before) << c.file;
  }
}

}  // namespace
}  // namespace tessel::test
