// The language of the editor's texts. Japanese is the program's own language (the texts in the
// sources are Japanese) and the default; English comes from a translation. Qt's own dialogs and
// buttons are switched to match.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "commands/status_text.h"

namespace tessel {

enum class Language { kJapanese, kEnglish };

// The language the desktop asks for, read as gettext reads it: the messages locale is the first
// of LC_ALL, LC_MESSAGES and LANG that is set; under the C or POSIX locale the texts are the
// program's own. Otherwise the first entry of LANGUAGE (a colon-separated list), or failing that
// the locale, decides: English when it names English, Japanese for anything else. `variable`
// returns a variable's value, empty when unset.
Language LanguageFromEnvironment(const std::function<QString(const char*)>& variable);
// The same from the process's environment.
Language LanguageFromEnvironment();

// The choice made in the menu, remembered across runs; nothing: follow the desktop.
std::optional<Language> RememberedLanguage();
void RememberLanguage(std::optional<Language> language);

// True when an installed font can draw the Japanese texts (a sample of them).
bool FontsCanDrawJapanese();

// What the editor starts in: the remembered choice, else the desktop's; English, with
// `fontFallback` set, when that is Japanese and no font can draw it.
Language StartupLanguage(bool* fontFallback);

// Installs the translations for `language`: the editor's own (none for Japanese) and Qt's.
// Every window gets a LanguageChange event. Returns false when a translation file is missing
// (the texts then stay Japanese).
bool ApplyLanguage(Language language);
Language CurrentLanguage();

// A text from commands/ (status texts, menu items, filters) in the current language.
QString TranslatedText(std::u16string_view text);
// A text in pieces, each translated and then filled in.
QString TranslatedPieces(const StatusPieces& pieces);

}  // namespace tessel
