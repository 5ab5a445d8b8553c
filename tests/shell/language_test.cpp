// The editor's language: chosen from the desktop's settings or the menu, remembered, English
// when no font can draw Japanese, and every text (menus, status line, filters, Qt's own buttons)
// shown in it.
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <map>

#include "commands/messages.h"
#include "formats/spr.h"
#include "scripted_dlg.h"
#include "shell/language.h"
#include "support/test_support.h"

namespace tessel {

using test::ScriptedDlg;

namespace {

QString Q(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text));
}

// In the order of the columns of fromEnvironment_data. Environment and fromEnvironment pair these
// names with the values by index, and both count to 4, so a variable added here needs a change
// there too.
const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four variables (empty: unset) for the length of a test.
class Environment {
 public:
  // `values` must hold at least four entries. As an empty one unsets its variable, a variable that
  // is set but empty cannot be asked for.
  explicit Environment(const QStringList& values) {
    for (int i = 0; i < 4; ++i) {
      saved_[i] = qgetenv(kVariables[i]);
      // Kept apart from the value, because qgetenv gives an empty array both for an unset variable
      // and for an empty one, and the destructor has to tell them apart.
      had_[i] = qEnvironmentVariableIsSet(kVariables[i]);
      if (values[i].isEmpty())
        qunsetenv(kVariables[i]);
      else
        qputenv(kVariables[i], values[i].toUtf8());
    }
  }
  // Puts back what the constructor found. Two of these in one scope undo each other in reverse
  // order, so the outer one ends with the environment from before the test.
  ~Environment() {
    for (int i = 0; i < 4; ++i) {
      if (had_[i])
        qputenv(kVariables[i], saved_[i]);
      else
        qunsetenv(kVariables[i]);
    }
  }

 private:
  QByteArray saved_[4];
  bool had_[4] = {};
};

// Lists the menu bar's titles first, then works through the menus as a queue, level by level. The
// order depends on the structure alone and not on the texts, so the lists of two windows in
// different languages can be compared index by index.
QStringList MenuTexts(CMainDlg& dlg) {
  QStringList texts;
  QList<QMenu*> menus;
  for (QAction* action : dlg.menuBar()->actions()) {
    texts << action->text();
    // Each entry of the menu bar has to own a menu, since the loop below calls each queued one
    // without a null check.
    menus << action->menu();
  }
  while (!menus.isEmpty()) {
    for (QAction* action : menus.takeFirst()->actions()) {
      if (action->isSeparator()) continue;
      texts << action->text();
      if (action->menu() != nullptr) menus << action->menu();
    }
  }
  return texts;
}

}  // namespace

// init and cleanup run around every test function and every data row, so each starts with no
// remembered language. cleanup also returns to Japanese, which everyMenuTextIsTranslated depends
// on for its first window.
class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // A remembered choice would win over the environment, and the tests that set LANG would then
  // check nothing.
  void init() { RememberLanguage(std::nullopt); }
  void cleanup() {
    RememberLanguage(std::nullopt);
    ApplyLanguage(Language::kJapanese);
  }

  void fromEnvironment_data();
  void fromEnvironment();
  void textsInTheChosenLanguage_data();
  void textsInTheChosenLanguage();
  void everyMenuTextIsTranslated();
  void menuChoiceSwitchesAndIsRemembered();
  void withoutAJapaneseFontEnglish();
};

void LanguageTest::fromEnvironment_data() {
  QTest::addColumn<QStringList>("values");  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  QTest::addColumn<bool>("english");
  QTest::newRow("nothing set") << QStringList{"", "", "", ""} << false;
  QTest::newRow("LANG=C") << QStringList{"", "", "", "C"} << false;
  QTest::newRow("LANG=C.UTF-8") << QStringList{"", "", "", "C.UTF-8"} << false;
  QTest::newRow("LANG=POSIX") << QStringList{"", "", "", "POSIX"} << false;
  QTest::newRow("LANG=en_US.UTF-8") << QStringList{"", "", "", "en_US.UTF-8"} << true;
  QTest::newRow("LANG=en") << QStringList{"", "", "", "en"} << true;
  QTest::newRow("LANG=ja_JP.UTF-8") << QStringList{"", "", "", "ja_JP.UTF-8"} << false;
  QTest::newRow("LANG=de_DE: not English") << QStringList{"", "", "", "de_DE.UTF-8"} << false;
  // Begins with the same letter as "en", so a test of the first letter alone would fail here.
  QTest::newRow("LANG=eo: not English") << QStringList{"", "", "", "eo"} << false;
  QTest::newRow("LC_MESSAGES over LANG") << QStringList{"", "", "en_GB", "ja_JP"} << true;
  QTest::newRow("LC_ALL over LC_MESSAGES") << QStringList{"", "ja_JP", "en_GB", "en_US"} << false;
  // LC_ALL hides LANG even when it names the C locale, so the en_US in LANG is not reached.
  QTest::newRow("LC_ALL=C over LANG") << QStringList{"", "C", "", "en_US.UTF-8"} << false;
  // LANGUAGE is a list separated by colons and goes before the other three: en_GB is taken
  // although LANG is Japanese.
  QTest::newRow("LANGUAGE first") << QStringList{"en_GB:ja", "", "", "ja_JP.UTF-8"} << true;
  QTest::newRow("LANGUAGE names Japanese first") << QStringList{"ja:en", "", "", "en_US"} << false;
  // The first language named decides. French is not English, and the en after it is not tried.
  QTest::newRow("LANGUAGE names French first") << QStringList{"fr:en", "", "", "en_US"} << false;
  // The empty entry before the colon is skipped and does not count as a language, so en is the
  // first one named.
  QTest::newRow("LANGUAGE with an empty entry") << QStringList{":en", "", "", "ja_JP"} << true;
  // LANGUAGE has no effect when the locale itself is C, the exception to its going first.
  QTest::newRow("LANGUAGE under the C locale") << QStringList{"en", "", "", "C"} << false;
}

void LanguageTest::fromEnvironment() {
  QFETCH(QStringList, values);
  QFETCH(bool, english);
  std::map<std::string, QString> variables;
  for (int i = 0; i < 4; ++i)
    variables[kVariables[i]] = values[i];
  // The lookup goes through a map filled from the row, so this half does not touch the real
  // environment. at() throws for a name outside the four, which would show up a further variable
  // being read.
  const Language got =
      LanguageFromEnvironment([&](const char* name) { return variables.at(name); });
  QCOMPARE(got == Language::kEnglish, english);
  // The process's own environment is read the same way.
  const Environment environment(values);
  // The overload without arguments reads the real environment, which the guard above has set to
  // the same row. Both readings must agree.
  QCOMPARE(LanguageFromEnvironment(), got);
}

void LanguageTest::textsInTheChosenLanguage_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("fileMenu");
  QTest::addColumn<QString>("loaded");
  QTest::addColumn<QString>("sprFilter");
  QTest::addColumn<QString>("qtCancel");
  QTest::newRow("C: the program's own texts") << "C" << Q(u"ファイル(&F)") << Q(messages::kLoaded)
                                              << Q(u"SPRファイル (*.spr)") << Q(u"キャンセル");
  QTest::newRow("ja_JP") << "ja_JP.UTF-8" << Q(u"ファイル(&F)") << Q(messages::kLoaded)
                         << Q(u"SPRファイル (*.spr)") << Q(u"キャンセル");
  QTest::newRow("en_US") << "en_US.UTF-8"
                         << "&File"
                         << "Loaded"
                         << "SPR files (*.spr)"
                         << "Cancel";
}

void LanguageTest::textsInTheChosenLanguage() {
  QFETCH(QString, lang);
  QFETCH(QString, fileMenu);
  QFETCH(QString, loaded);
  QFETCH(QString, sprFilter);
  QFETCH(QString, qtCancel);
  // The other three variables are unset so that LANG alone decides, whatever the machine running
  // the test has set.
  const Environment environment({"", "", "", lang});
  // Starts as the wrong answer, so the check below passes only if StartupLanguage writes to it.
  // The rows that expect Japanese also need a font that can draw it; otherwise the fallback would
  // be reported.
  bool fallback = true;
  const Language language = StartupLanguage(&fallback);
  QVERIFY(!fallback);
  // Applied before the window is built, because the menu is checked right after construction
  // without waiting for a language change.
  QVERIFY(ApplyLanguage(language));
  QCOMPARE(CurrentLanguage(), language);

  test::TempDir dir;
  FrameSequence sprite{test::PatternFrame(6, 5, 8, 0)};
  QVERIFY(SaveSpr(sprite, dir / "one.spr"));
  ScriptedDlg dlg;
  QCOMPARE(dlg.menuBar()->actions().at(0)->text(), fileMenu);
  dlg.answers = {QString::fromStdU16String((dir / "one.spr").u16string())};
  QVERIFY(dlg.RunCommand(command_id::kLoadSpr));
  QCOMPARE(dlg.statusLine()->text(), loaded);
  QCOMPARE(dlg.fileDialogs.at(0).nameFilters, QStringList{sprFilter});
  // The text Qt itself uses for a Cancel button, looked up in Qt's own context, so this covers the
  // translation of Qt's dialogs and not only the program's.
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);
}

void LanguageTest::everyMenuTextIsTranslated() {
  ScriptedDlg japanese;
  // The texts are copied before the language changes. The first window stays alive and may be
  // retranslated, so reading its menus later could give English on both sides.
  const QStringList ja = MenuTexts(japanese);
  QVERIFY(ApplyLanguage(Language::kEnglish));
  ScriptedDlg english;
  const QStringList en = MenuTexts(english);
  // Checked first, because the loop uses one index for both lists.
  QCOMPARE(en.size(), ja.size());
  // Only the language names themselves stay as they are.
  const QStringList same{Q(u"日本語"), QStringLiteral("English")};
  for (qsizetype i = 0; i < en.size(); ++i) {
    if (same.contains(ja[i])) continue;
    QVERIFY2(en[i] != ja[i], qPrintable(ja[i]));
    // Hiragana, katakana and the common kanji block. A text that differs from the Japanese one
    // could still be half translated, and this catches what is left over.
    static const QRegularExpression kana(
        QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
    // The language menu keeps its Japanese name beside the English one.
    if (!en[i].contains(QStringLiteral("Language"))) {
      QVERIFY2(!en[i].contains(kana), qPrintable(en[i]));
    }
  }
}

void LanguageTest::menuChoiceSwitchesAndIsRemembered() {
  const Environment environment({"", "", "", "ja_JP.UTF-8"});
  // A null pointer is allowed where the caller does not care whether the font fallback was taken.
  QVERIFY(ApplyLanguage(StartupLanguage(nullptr)));
  ScriptedDlg dlg;
  dlg.SetStatusText(messages::kSaved);
  // Searches the submenus directly below the first menu, one level deep, and returns null if no
  // text matches. It looks the item up anew on each call, so no QAction is held across a language
  // change that might replace it.
  const auto item = [&](const QString& text) -> QAction* {
    QMenu* file = dlg.menuBar()->actions().at(0)->menu();
    for (QAction* action : file->actions()) {
      if (action->menu() == nullptr) continue;
      for (QAction* choice : action->menu()->actions()) {
        if (choice->text() == text) return choice;
      }
    }
    return nullptr;
  };
  QVERIFY(item(QStringLiteral("English")) != nullptr);
  item(QStringLiteral("English"))->trigger();
  // Waits for the event loop, through which the switch may reach the menus; the checks after it
  // can then compare at once.
  QTRY_COMPARE(dlg.menuBar()->actions().at(0)->text(), QStringLiteral("&File"));
  // The status line says what it said, now in English.
  QCOMPARE(dlg.statusLine()->text(), QStringLiteral("Saved"));
  QCOMPARE(RememberedLanguage(), std::optional<Language>(Language::kEnglish));
  QVERIFY(item(QStringLiteral("English"))->isChecked());
  // The next start keeps it, whatever the desktop says.
  QCOMPARE(StartupLanguage(nullptr), Language::kEnglish);

  item(Q(u"日本語"))->trigger();
  QTRY_COMPARE(dlg.menuBar()->actions().at(0)->text(), Q(u"ファイル(&F)"));
  QCOMPARE(dlg.statusLine()->text(), Q(messages::kSaved));
  QCOMPARE(RememberedLanguage(), std::optional<Language>(Language::kJapanese));

  // Following the desktop again forgets the choice.
  const Environment english({"", "", "", "en_US.UTF-8"});
  // The inner guard has set LANG to English by now, so going back to the desktop's setting shows
  // as a switch from Japanese to English.
  item(Q(u"デスクトップの設定に従う"))->trigger();
  QTRY_COMPARE(dlg.menuBar()->actions().at(0)->text(), QStringLiteral("&File"));
  QCOMPARE(RememberedLanguage(), std::nullopt);
}

void LanguageTest::withoutAJapaneseFontEnglish() {
  if (!QFile::exists(QStringLiteral("/usr/share/fonts/truetype/dejavu"))) {
    // The font configuration below names only this folder, so without it the child would have no
    // fonts at all.
    QSKIP("needs the DejaVu fonts");
  }
  // This program again, with a font configuration that knows only the DejaVu fonts.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("fonts.conf"));
  QFile file(config);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The only font folder listed is DejaVu's, and the cache goes to the temporary folder, so the
  // system's font cache is neither used nor changed.
  file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                            "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                            "<cachedir>%1</cachedir></fontconfig>\n")
                 .arg(dir.filePath(QStringLiteral("cache")))
                 .toUtf8());
  // Closed here so that the whole file is on disk before the child reads it.
  file.close();
  // Starts this executable with --font-check and returns the line it prints. A child that does not
  // finish within 60 seconds gives an empty string, which matches neither expected line and so
  // fails the comparison.
  const auto run = [&](bool onlyDejaVu) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (onlyDejaVu) environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Points the child at an empty settings folder. It does not redirect its settings itself, and
    // a language remembered there would decide in place of LANG.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // The first three would take precedence over the LANG set above.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "TESSEL_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--font-check")});
    if (!process.waitForFinished(60000)) return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  };
  QCOMPARE(run(true), QStringLiteral("font:no language:en fallback:yes"));
  // The control run: the same child with the system's fonts must stay Japanese, which shows that
  // the fonts made the difference. It needs a Japanese font on the machine.
  QCOMPARE(run(false), QStringLiteral("font:yes language:ja fallback:no"));
}

}  // namespace tessel

int main(int argc, char** argv) {
  // Handled before anything of Qt Test, which would otherwise read the arguments itself and run
  // the tests again inside the child.
  if (argc == 2 && qstrcmp(argv[1], "--font-check") == 0) {
    // The child of withoutAJapaneseFontEnglish: what this font configuration gives.
    QApplication app(argc, argv);
    bool fallback = false;
    const tessel::Language language = tessel::StartupLanguage(&fallback);
    // withoutAJapaneseFontEnglish compares this line as a whole, so its wording and order have to
    // change in both places.
    std::printf("font:%s language:%s fallback:%s\n", tessel::FontsCanDrawJapanese() ? "yes" : "no",
                language == tessel::Language::kEnglish ? "en" : "ja", fallback ? "yes" : "no");
    return 0;
  }
  const QByteArray platform = qgetenv("TESSEL_QPA_PLATFORM");
  // Has to come before the QApplication below, which picks its platform plugin when it is
  // constructed.
  if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
  QApplication app(argc, argv);
  QTemporaryDir settingsDir;
  // Sends the user's settings to a temporary folder, so that the tests neither read nor overwrite
  // a real choice of language. It has to be set before the first QSettings object is made, and
  // settingsDir has to live until the tests are done.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  tessel::LanguageTest test;
  const int result = QTest::qExec(&test, argc, argv);
  return result;
}

#include "language_test.moc"
