// A status line made of texts that are translated one by one: the command's own text first, then
// details such as " (近似した色:%1、…)" whose numbers and names are filled in after translation.
// A text put together beforehand could not be found by the editor's translation lookup.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel {

// What fills a %1 … %9 of a part: plain text (a number, a file name), or a text of the program
// that is translated itself (the name of an undone step).
struct TextArg {
  std::u16string text;
  bool translated = false;
};

struct TextPart {
  std::u16string_view source;  // a TESSEL_TEXT, with %1 … %9 where the arguments go
  std::vector<TextArg> args;
};

struct StatusText {
  std::vector<TextPart> parts;

  StatusText() = default;
  // One text without arguments: what SetStatusText(text) shows.
  explicit StatusText(std::u16string_view text) { parts.push_back({text, {}}); }

  StatusText& Add(std::u16string_view source, std::vector<TextArg> args = {}) {
    parts.push_back({source, std::move(args)});
    return *this;
  }
  // The whole line in the program's own language (no translation).
  std::u16string Compose() const;
};

// `text` with each %k (1 to 9) replaced by args[k - 1]; a % not followed by the number of an
// argument stays as it is. Used on the source texts and, by the editor, on their translations.
std::u16string FillIn(std::u16string_view text, std::span<const std::u16string> args);

// A number as text, and one with one decimal ("7.5").
std::u16string NumberText(unsigned long long value);
std::u16string DecimalText(double value);

}  // namespace tessel
