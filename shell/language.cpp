/*
 * Chooses, remembers and switches the language of the texts. At startup the saved choice, or
 * failing that the environment, names a language, and a font check can turn Japanese into English;
 * ApplyLanguage then swaps the translators. The installed translators and the current language sit
 * in one static record, so TranslatedText and CurrentLanguage reflect the last ApplyLanguage call.
 * The source texts are Japanese, so without the editor's own translator they show as they stand.
 */
#include "shell/language.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <memory>

#include "commands/text.h"

namespace tessel {
namespace {

const QString kLanguageKey = QStringLiteral("language");

struct Translators {
  Language current = Language::kJapanese;
  std::unique_ptr<QTranslator> own;
  std::unique_ptr<QTranslator> qt;
};

Translators& Installed() {
  static Translators translators;
  return translators;
}

bool NamesEnglish(const QString& value) {
  // "en", "en_US.UTF-8", "en_GB@euro", "en-AU".
  return value == QLatin1String("en") || value.startsWith(QLatin1String("en_")) ||
         value.startsWith(QLatin1String("en.")) || value.startsWith(QLatin1String("en@")) ||
         value.startsWith(QLatin1String("en-"));
}

bool IsCLocale(const QString& value) {
  return value == QLatin1String("C") || value == QLatin1String("POSIX") ||
         value.startsWith(QLatin1String("C.")) || value.startsWith(QLatin1String("C@"));
}

}  // namespace

Language LanguageFromEnvironment(const std::function<QString(const char*)>& variable) {
  QString locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = variable(name);
    if (!locale.isEmpty()) break;
  }
  // Tested before LANGUAGE is read, so that LC_ALL=C with LANGUAGE=en still gives Japanese.
  if (IsCLocale(locale)) return Language::kJapanese;
  const QString list = variable("LANGUAGE");
  // Empty entries are skipped: ":en:ja" yields "en".
  const QString first = list.section(u':', 0, 0, QString::SectionSkipEmpty);
  const QString decisive = first.isEmpty() ? locale : first;
  return NamesEnglish(decisive) ? Language::kEnglish : Language::kJapanese;
}

Language LanguageFromEnvironment() {
  return LanguageFromEnvironment([](const char* name) { return qEnvironmentVariable(name); });
}

std::optional<Language> RememberedLanguage() {
  const QString value = QSettings().value(kLanguageKey).toString();
  if (value == QLatin1String("ja")) return Language::kJapanese;
  if (value == QLatin1String("en")) return Language::kEnglish;
  return std::nullopt;
}

void RememberLanguage(std::optional<Language> language) {
  QSettings settings;
  if (!language) {
    settings.remove(kLanguageKey);
  } else {
    settings.setValue(kLanguageKey, *language == Language::kEnglish ? QStringLiteral("en")
                                                                    : QStringLiteral("ja"));
  }
}

bool FontsCanDrawJapanese() {
  // Kana and the kanji of the status texts and menus.
  const QString sample = QStringLiteral("読込完了ファイルの保存フレーム");
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
    QFont font(family);
    // The font itself, not a fallback that might also lack the characters.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics metrics(font);
    bool all = true;
    for (const QChar c : sample) {
      if (!metrics.inFont(c)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

Language StartupLanguage(bool* fontFallback) {
  if (fontFallback != nullptr) *fontFallback = false;
  const Language wanted = RememberedLanguage().value_or(LanguageFromEnvironment());
  if (wanted == Language::kJapanese && !FontsCanDrawJapanese()) {
    // The remembered choice is not rewritten, so Japanese comes back once a suitable font is
    // installed.
    if (fontFallback != nullptr) *fontFallback = true;
    return Language::kEnglish;
  }
  return wanted;
}

bool ApplyLanguage(Language language) {
  Translators& installed = Installed();
  // Removing a translator also sends the windows a LanguageChange event.
  installed.own.reset();
  // QTranslator's destructor takes it out of the application, so no removeTranslator call is
  // needed.
  installed.qt.reset();
  // Set back before loading, so that a failed load leaves the record matching the Japanese texts
  // then shown.
  installed.current = Language::kJapanese;
  bool complete = true;
  if (language == Language::kEnglish) {
    auto own = std::make_unique<QTranslator>();
    if (own->load(QStringLiteral(":/tessel/i18n/tessel_en.qm"))) {
      QCoreApplication::installTranslator(own.get());
      // installTranslator does not take ownership; the record keeps the translator alive while it
      // is in use.
      installed.own = std::move(own);
      installed.current = Language::kEnglish;
    } else {
      complete = false;
    }
  }
  auto qt = std::make_unique<QTranslator>();
  // Goes by what was really installed, not by what was asked for, so that Qt's buttons match the
  // editor's texts after a failed load.
  const QString qtName = installed.current == Language::kEnglish ? QStringLiteral("qtbase_en")
                                                                 : QStringLiteral("qtbase_ja");
  // Failing to load this one does not change the result; only the editor's own file counts.
  if (qt->load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    installed.qt = std::move(qt);
  }
  return complete;
}

Language CurrentLanguage() {
  return Installed().current;
}

QString TranslatedText(std::u16string_view text) {
  const QString source = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  // The Japanese text itself is the lookup key; translate returns it unchanged when no translator
  // knows it.
  return QCoreApplication::translate(TESSEL_TEXT_CONTEXT, source.toUtf8().constData());
}

QString TranslatedPieces(const StatusPieces& pieces) {
  QString out;
  // Each pattern is translated before its arguments go in, because a filled-in text would no
  // longer match its key.
  for (const TextPiece& piece : pieces)
    out += QString::fromStdU16String(
        FillText(TranslatedText(piece.text).toStdU16String(), piece.args));
  return out;
}

}  // namespace tessel
