// The window's side of PNG files, palette layouts, the true-colour question and the memory
// limit: what the dialogs offer, what choosing in them does, and the status lines in English.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "commands/messages.h"
#include "formats/error.h"
#include "formats/image_formats.h"
#include "formats/limits.h"
#include "formats/palette_file.h"
#include "formats/png/png.h"
#include "formats/spr.h"
#include "scripted_dlg.h"
#include "shell/language.h"
#include "shell_test_main.h"
#include "support/test_support.h"

namespace tessel {

using test::ScriptedDlg;

namespace {

QString Q(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text));
}

// Frame i is 6 + i pixels wide and 5 high, so Sprite(3) holds widths 6, 7 and 8 and the frames can
// be told apart. They all carry DistinctPalette(0), the palette that art.png takes its entry 7
// from. Changing it here alone would stop two pixels of that file from matching a palette entry
// exactly.
FrameSequence Sprite(int count) {
  FrameSequence frames;
  for (int i = 0; i < count; ++i) {
    SpriteFrame frame = test::PatternFrame(6 + i, 5, 8, i);
    frame.palette = test::DistinctPalette(0);
    frames.push_back(std::move(frame));
  }
  return frames;
}

// A 24-bit PNG of 2 x 2 pixels: two of them pure green, two of them entry 7 of the palette.
std::vector<std::uint8_t> GreenAndSeven(const Palette& palette) {
  const PaletteEntry& seven = palette[7];
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 4; ++i) {
    // Even pixels are green, which in a picture two pixels wide makes the left column green and
    // the right column entry 7. Every pixel gets an alpha of 0xFF, so nothing in the file is
    // transparent.
    if (i % 2 == 0) {
      rgba.insert(rgba.end(), {0x00, 0xFF, 0x00, 0xFF});
    } else {
      rgba.insert(rgba.end(), {seven.red, seven.green, seven.blue, 0xFF});
    }
  }
  std::vector<std::uint8_t> png;
  EncodeRgbaPng(2, 2, rgba, png);
  return png;
}

// Steps from row to row by the stride but reads only biWidth bytes of each, so padding at the end
// of a row is not counted as index 0. One byte per pixel is assumed, so the caller checks the bit
// count first. The order of the rows makes no difference to the count.
int IndexZeroPixels(const SpriteFrame& frame) {
  int count = 0;
  const auto stride = static_cast<std::size_t>(RowStride(8, frame.infoHeader.biWidth));
  for (int y = 0; y < frame.infoHeader.biHeight; ++y) {
    for (int x = 0; x < frame.infoHeader.biWidth; ++x)
      count += frame.pixels[static_cast<std::size_t>(y) * stride + x] == 0;
  }
  return count;
}

}  // namespace

// The tests share one folder, filled once by initTestCase, and some of them add files to it.
// Everything else they touch that outlives a window (language, memory limit, settings) is put back
// by cleanup, which Qt Test runs after each test function and each data row.
class ImageDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();

  void imageDialogsOfferPngAndChoosingAFilterSetsTheSuffix_data();
  void imageDialogsOfferPngAndChoosingAFilterSetsTheSuffix();
  void aSpriteFromAPngRunSuggestsPng();
  void paletteDialogsListTheLayoutsAndSaveByTheChosenOne();
  void trueColourQuestionOffersWhatFitsAndConverts();
  void memoryLimitIsAskedAppliedAndRemembered();
  void statusLinesInEnglish();

 private:
  // Created in initTestCase and not in the constructor, so File() must not be called before that
  // has run. The folder lives as long as the test object.
  std::unique_ptr<test::TempDir> dir_;
  QString File(const char* name) const {
    return QString::fromStdU16String((dir_->path() / name).u16string());
  }
};

void ImageDialogsTest::initTestCase() {
  dir_ = std::make_unique<test::TempDir>();
  // A failing QVERIFY in initTestCase makes Qt Test skip all the test functions, so none of them
  // needs to check that hero.spr is there.
  QVERIFY(SaveSpr(Sprite(3), dir_->path() / "hero.spr"));
  // Built from the same palette as the sprite's frames: the right-hand pixels then have an exact
  // match in the sprite, while green is left to be chosen as the background.
  test::WriteBytes(dir_->path() / "art.png", GreenAndSeven(test::DistinctPalette(0)));
}

// These three are shared by the whole process, so one test's choice would leak into the next. The
// memory limit test relies on this: it expects the dialog to open with 256, as it does when no
// limit has been chosen.
void ImageDialogsTest::cleanup() {
  ApplyLanguage(Language::kJapanese);
  SetMemoryLimit(0);
  QSettings().clear();
}

void ImageDialogsTest::imageDialogsOfferPngAndChoosingAFilterSetsTheSuffix_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("filter");  // chosen in the dialog; empty: the first
  QTest::addColumn<QString>("suffix");  // the default suffix then
  const int load = command_id::kLoadBmpSequence;
  const int save = command_id::kSaveBmpSequence;
  const int frame = command_id::kSaveFrame;
  QTest::newRow("run, as it opens") << load << QString() << "bmp";
  QTest::newRow("run, PNG chosen") << load << Q(u"PNGファイル (*.png)") << "png";
  QTest::newRow("save run, PNG chosen") << save << Q(u"PNGファイル (*.png)") << "png";
  // This filter names two extensions, so it cannot decide on one; the suffix stays at the bmp the
  // dialog was opened with.
  QTest::newRow("save run, all images: the request's own")
      << save << Q(u"画像ファイル (*.bmp *.png)") << "bmp";
  // The words "then BMP" in this tag are what makes the test function open the dialog twice.
  // Renaming the row without them would drop the first round.
  QTest::newRow("save frame, PNG, then BMP again") << frame << Q(u"BMPファイル (*.bmp)") << "bmp";
}

void ImageDialogsTest::imageDialogsOfferPngAndChoosingAFilterSetsTheSuffix() {
  QFETCH(int, command);
  QFETCH(QString, filter);
  QFETCH(QString, suffix);
  ScriptedDlg dlg;
  dlg.answers = {File("hero.spr")};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  // std::nullopt cancels the dialog. The commands run only to record what their dialogs showed, so
  // nothing is loaded or written.
  dlg.answers = {std::nullopt};
  // Only the last row takes this extra round: the dialog is opened with PNG chosen and must switch
  // to png, so the bmp found after the second round is a real change back and not a leftover of
  // the start.
  if (QByteArray(QTest::currentDataTag()).contains("then BMP")) {
    dlg.filterAnswers = {Q(u"PNGファイル (*.png)")};
    QVERIFY(dlg.RunCommand(command));
    QCOMPARE(dlg.fileDialogs.back().suffixAfterFilter, QStringLiteral("png"));
    dlg.answers = {std::nullopt};
  }
  dlg.filterAnswers = {filter};
  QVERIFY(dlg.RunCommand(command));
  // Taken after the last RunCommand, because a further dialog would be appended to the same list
  // and could move its elements.
  const test::SeenFileDialog& seen = dlg.fileDialogs.back();
  // The BMP filter stays first and as it was; PNG and every image follow.
  QCOMPARE(seen.nameFilters, (QStringList{Q(u"BMPファイル (*.bmp)"), Q(u"PNGファイル (*.png)"),
                                          Q(u"画像ファイル (*.bmp *.png)")}));
  // The suffix the dialog opened with, before any filter was chosen. It is bmp in every row; only
  // the value after the filter differs.
  QCOMPARE(seen.defaultSuffix, QStringLiteral("bmp"));
  QCOMPARE(seen.suffixAfterFilter, suffix);
}

void ImageDialogsTest::aSpriteFromAPngRunSuggestsPng() {
  ScriptedDlg dlg;
  // Answers are used up in order: the first dialog loads hero.spr, the second is the frame's save
  // dialog and is cancelled.
  dlg.answers = {File("hero.spr"), std::nullopt};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  QVERIFY(dlg.RunCommand(command_id::kSaveFrame));
  QCOMPARE(dlg.fileDialogs.back().selectedFilter, Q(u"BMPファイル (*.bmp)"));

  // The sprite has three frames, so the run takes the numbers 000 to 002. From then on the
  // document goes by the PNG run, and the append dialog below proposes the next free number,
  // hero_003.png.
  dlg.answers = {File("hero_000.png")};
  QVERIFY(dlg.RunCommand(command_id::kSaveBmpSequence));
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kSaved));
  dlg.answers = {std::nullopt};
  QVERIFY(dlg.RunCommand(command_id::kAppendFrame));
  const test::SeenFileDialog& seen = dlg.fileDialogs.back();
  QCOMPARE(seen.defaultSuffix, QStringLiteral("png"));
  QCOMPARE(seen.selectedFilter, Q(u"PNGファイル (*.png)"));
  // Checked before the index below, since an empty list would make selectedFiles[0] invalid.
  QCOMPARE(seen.selectedFiles.size(), 1);
  QCOMPARE(QFileInfo(seen.selectedFiles[0]).fileName(), QStringLiteral("hero_003.png"));
}

void ImageDialogsTest::paletteDialogsListTheLayoutsAndSaveByTheChosenOne() {
  ScriptedDlg dlg;
  dlg.answers = {File("hero.spr")};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));

  dlg.answers = {std::nullopt};
  QVERIFY(dlg.RunCommand(command_id::kLoadPalette));
  QCOMPARE(dlg.fileDialogs.back().nameFilters,
           (QStringList{Q(u"PALファイル (*.pal)"), Q(u"パレットファイル (*.pal *.gpl *.act)"),
                        Q(u"JASC-PALファイル (*.pal)"), Q(u"GIMPパレット (*.gpl)"),
                        Q(u"Photoshopカラーテーブル (*.act)"), Q(u"RIFFパレット (*.pal)")}));

  // The name the user typed keeps .pal; the chosen filter says which .pal layout.
  const struct {
    int command;
    // The last case leaves this empty, so no filter is chosen and the first one stays in force;
    // its file must then decode as kEdge.
    const char16_t* filter;
    const char* name;
    PaletteKind kind;
    const char* suffix;
  } cases[] = {
      {command_id::kSavePalette, u"JASC-PALファイル (*.pal)", "jasc.pal", PaletteKind::kJasc,
       "pal"},
      {command_id::kSavePalette, u"GIMPパレット (*.gpl)", "gimp.gpl", PaletteKind::kGimp, "gpl"},
      {command_id::kSaveEdgePalette, u"RIFFパレット (*.pal)", "riff.pal", PaletteKind::kRiff,
       "pal"},
      {command_id::kSaveEdgePalette, u"", "edge.pal", PaletteKind::kEdge, "pal"},
  };
  // Each pass saves through the dialog, then decodes the file from disk. The name alone would
  // prove nothing: three of the four cases end in .pal and differ only in the layout inside.
  for (const auto& c : cases) {
    dlg.answers = {File(c.name)};
    dlg.filterAnswers = {Q(c.filter)};
    QVERIFY(dlg.RunCommand(c.command));
    QCOMPARE(dlg.statusLine()->text(), Q(messages::kSaved));
    QCOMPARE(dlg.fileDialogs.back().nameFilters.size(), 6);
    QCOMPARE(dlg.fileDialogs.back().suffixAfterFilter, QString::fromLatin1(c.suffix));
    Palette back{};
    PaletteKind kind{};
    // DecodePalette is given the bytes and no file name, so the kind it reports comes from the
    // content.
    QVERIFY(DecodePalette(test::ReadBytes(dir_->path() / c.name), back, &kind).ok());
    QCOMPARE(int(kind), int(c.kind));
  }
}

void ImageDialogsTest::trueColourQuestionOffersWhatFitsAndConverts() {
  ScriptedDlg dlg;
  dlg.answers = {File("hero.spr")};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  // A copy, so that the comparison after the cancelled question sees a change to any frame and not
  // just to their number.
  const FrameSequence before = dlg.m_document.frames;

  // Replacing: convert or cancel. Cancelled, nothing changes and nothing is said.
  dlg.statusLine()->clear();
  dlg.answers = {File("art.png")};
  // The first value is the index of the background to choose, the second the text of the button to
  // press. With -1 no background is picked, which does for answers that do not convert.
  dlg.trueColourAnswers = {{-1, Q(messages::kAnswerCancel)}};
  QVERIFY(dlg.RunCommand(command_id::kReplaceFrame));
  QCOMPARE(dlg.trueColourDialogs.size(), 1u);
  // Used only until the next RunCommand, which records another question in the same list and may
  // move this one.
  const test::SeenTrueColourDialog& asked = dlg.trueColourDialogs[0];
  QVERIFY(asked.question.startsWith(QStringLiteral("24ビットのファイルです。")));
  QCOMPARE(asked.buttons, (QStringList{Q(u"変換"), Q(u"キャンセル")}));
  QCOMPARE(asked.backgrounds.size(), 3);
  QVERIFY(asked.backgrounds[2].startsWith(Q(u"指定した色")));
  QVERIFY(dlg.m_document.frames == before);
  QVERIFY(dlg.statusLine()->text().isEmpty());

  // Appending: keeping it is offered too. Converted with the green pixels as the background,
  // chosen through the colour picker.
  dlg.answers = {File("art.png")};
  dlg.colourAnswers = {QColor(0x00, 0xFF, 0x00)};
  // Background 2 is the "specified colour" entry checked above, the third of three. It opens the
  // colour picker, whose answer is the green set in colourAnswers.
  dlg.trueColourAnswers = {{2, Q(messages::kAnswerConvert)}};
  QVERIFY(dlg.RunCommand(command_id::kAppendFrame));
  QCOMPARE(dlg.trueColourDialogs.back().buttons,
           (QStringList{Q(u"変換"), Q(u"32ビットのまま追加"), Q(u"キャンセル")}));
  QCOMPARE(dlg.m_document.frames.size(), 4u);
  const SpriteFrame& added = dlg.m_document.frames.back();
  QCOMPARE(int(added.infoHeader.biBitCount), 8);
  // Both green pixels became index 0, the background. The other two match entry 7 of the palette,
  // so a count of 3 or 4 would mean that they were mapped to the background as well.
  QCOMPARE(IndexZeroPixels(added), 2);
  QCOMPARE(dlg.statusLine()->text(), Q(u"追加完了 (24ビットのファイルをパレットの色に変換)"));

  // Kept: a 32-bit image at the end.
  dlg.answers = {File("art.png")};
  dlg.trueColourAnswers = {{-1, Q(messages::kAnswerKeep)}};
  QVERIFY(dlg.RunCommand(command_id::kAppendFrame));
  QCOMPARE(int(dlg.m_document.frames.back().infoHeader.biBitCount), 24);
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kAppended));
}

void ImageDialogsTest::memoryLimitIsAskedAppliedAndRemembered() {
  {
    ScriptedDlg dlg;
    QAction* item = nullptr;
    for (QAction* action : dlg.menuBar()->actions().at(0)->menu()->actions()) {
      // Looked up by its Japanese text directly in the first menu, without going into submenus, so
      // the test has to run in Japanese.
      if (action->text() == Q(u"メモリの上限(&M)...")) item = action;
    }
    QVERIFY(item != nullptr);
    // One answer for two openings: the second trigger finds the list empty, which counts as
    // cancelling.
    dlg.memoryLimitAnswers = {64};
    item->trigger();
    QCOMPARE(dlg.memoryLimitShown, std::vector<int>{256});
    // The dialog asks in MiB and the limit is kept in bytes: 64 << 20 is 67,108,864.
    QCOMPARE(MemoryLimit(), std::uint64_t{64} << 20);
    // Cancelled: nothing changes.
    item->trigger();
    QCOMPARE(MemoryLimit(), std::uint64_t{64} << 20);
  }
  // Clears the limit held by the process. Without this the check at the end would pass on the
  // value left by the first window, whether or not the new one read the settings.
  SetMemoryLimit(0);
  ScriptedDlg next;
  // A new window applies what was chosen.
  QCOMPARE(MemoryLimit(), std::uint64_t{64} << 20);
}

void ImageDialogsTest::statusLinesInEnglish() {
  QVERIFY(ApplyLanguage(Language::kEnglish));
  ScriptedDlg dlg;
  dlg.answers = {File("hero.spr")};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  QVERIFY(dlg.RunCommand(command_id::kDeleteFrame));
  QVERIFY(dlg.RunCommand(command_id::kUndo));
  QCOMPARE(dlg.statusLine()->text(), QStringLiteral("Undone: Delete frame"));
  QVERIFY(dlg.RunCommand(command_id::kRedo));
  QCOMPARE(dlg.statusLine()->text(), QStringLiteral("Redone: Delete frame"));

  // The refusal of a true-colour file reads as the format library words it.
  dlg.m_approximate = 0;
  dlg.answers = {File("art.png")};
  QVERIFY(dlg.RunCommand(command_id::kReplaceFrame));
  // The refusal is built by hand with the depths of the case, a 24-bit file against 8-bit frames,
  // so that the expected detail comes from the same function that words it for the window.
  Status refusal = Status::Fail(FormatError::kDepthMismatch, 0);
  refusal.fileBits = 24;
  refusal.frameBits = 8;
  const QString detail = QString::fromStdString(TrueColourRefusalDetail(refusal));
  QCOMPARE(dlg.statusLine()->text(), TranslatedText(messages::kReplaceFailed) + u' ' + detail);
  // The wording is also pinned literally, because the comparison above would still hold if both
  // sides changed together.
  QVERIFY(dlg.statusLine()->text().contains(QStringLiteral(
      "(24-bit file; this sprite's frames are 8-bit: convert it or turn approximation on)")));

  // Back in Japanese, the same line in Japanese, its detail included.
  QVERIFY(ApplyLanguage(Language::kJapanese));
  // Waits, since the window may take up the new language only once events are processed.
  QTRY_VERIFY(dlg.statusLine()->text().startsWith(Q(messages::kReplaceFailed) + Q(u" (24ビット")));
}

}  // namespace tessel

TESSEL_QTEST_MAIN(tessel::ImageDialogsTest)
#include "image_dialogs_test.moc"
