// Status texts made of several of the program's texts, some with numbers or names filled in:
// "削除完了" followed by "アクションファイルが画像57を使っていますが…". Each piece is looked up in
// the translations on its own and then filled in, so a composed text is shown in the user's
// language as a whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

struct TextPiece {
  // A text of the program (a TESSEL_TEXT literal, which lives as long as the program), %1 %2 ...
  // marking where the arguments go.
  std::u16string_view text;
  std::vector<std::u16string> args;  // what %1, %2, ... stand for, in order
};
using StatusPieces = std::vector<TextPiece>;

// `text` with %1 .. %9 replaced by args[0] .. args[8]; a marker without its argument, and any
// other %, stays as written. Arguments are not searched for markers themselves.
std::u16string FillText(std::u16string_view text, const std::vector<std::u16string>& args);

// The pieces filled in and joined, in the program's own language.
std::u16string JoinedText(const StatusPieces& pieces);

// A number as decimal digits, and one with one decimal ("7.5").
std::u16string NumberText(long long value);
std::u16string DecimalText(double value);

}  // namespace tessel
