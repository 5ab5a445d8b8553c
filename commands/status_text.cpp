/*
 * Builds status texts from templates and arguments. JoinedText fills each piece through FillText
 * and appends the results in order, while the number helpers produce strings fit to be arguments.
 */
#include "commands/status_text.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

namespace tessel {

std::u16string FillText(std::u16string_view text, const std::vector<std::u16string>& args) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only one digit is read, so "%12" is marker 1 followed by a plain "2".
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
      const auto n = static_cast<std::size_t>(text[i + 1] - u'1');
      // With no such argument, control falls through and the percent sign is copied as it stands.
      if (n < args.size()) {
        out += args[n];
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::u16string JoinedText(const StatusPieces& pieces) {
  std::u16string out;
  for (const TextPiece& piece : pieces)
    out += FillText(piece.text, piece.args);
  return out;
}

std::u16string NumberText(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string DecimalText(double value) {
  // Always a full stop, whatever the C locale says: the texts around it are the program's own.
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  // A value too long for the buffer, such as 1e100 with its 101 digits, gives "?".
  if (error != std::errc{}) return u"?";
  return std::u16string(text, end);
}

}  // namespace tessel
