// Every text the commands write into the status line, and the file-request filters. The colon is
// the ASCII colon, the comma the ideographic comma. Each is a translation source (commands/text.h).
#pragma once

#include <string_view>

#include "commands/text.h"

namespace tessel::messages {

inline constexpr std::u16string_view kLoaded = TESSEL_TEXT("commands", "読込完了");
inline constexpr std::u16string_view kNoImages =
    TESSEL_TEXT("commands", "注意:このファイルはイメージを1つも持っていません");
inline constexpr std::u16string_view kLoadFailedColours =
    TESSEL_TEXT("commands", "読込失敗:ファイルの有無、色数を確認してください");
inline constexpr std::u16string_view kLoadFailedFirstFile =
    TESSEL_TEXT("commands", "読込失敗:連番の最初のファイルを指定してください");
inline constexpr std::u16string_view kLoadFailedFormat =
    TESSEL_TEXT("commands", "読込失敗:ファイルの有無、形式を確認してください");
inline constexpr std::u16string_view kSaved = TESSEL_TEXT("commands", "保存完了");
inline constexpr std::u16string_view kSaveFailed =
    TESSEL_TEXT("commands", "保存失敗:ファイルの属性、空き領域を確認してください");
inline constexpr std::u16string_view kSaveFailedFirstFile =
    TESSEL_TEXT("commands", "保存失敗:連番の最初のファイルを指定してください");
inline constexpr std::u16string_view kReplaced = TESSEL_TEXT("commands", "置換完了");
inline constexpr std::u16string_view kReplaceFailed =
    TESSEL_TEXT("commands", "置換失敗:ファイルの有無、色数を確認してください");
inline constexpr std::u16string_view kInserted = TESSEL_TEXT("commands", "挿入完了");
inline constexpr std::u16string_view kInsertFailed =
    TESSEL_TEXT("commands", "挿入失敗:ファイルの有無、色数を確認してください");
inline constexpr std::u16string_view kAppended = TESSEL_TEXT("commands", "追加完了");
inline constexpr std::u16string_view kAppendFailed =
    TESSEL_TEXT("commands", "追加失敗:ファイルの有無、色数を確認してください");
inline constexpr std::u16string_view kDeleted = TESSEL_TEXT("commands", "削除完了");
// Followed by the name of the step: "元に戻しました:フレームの削除".
inline constexpr std::u16string_view kUndone = TESSEL_TEXT("commands", "元に戻しました:");
inline constexpr std::u16string_view kRedone = TESSEL_TEXT("commands", "やり直しました:");
inline constexpr std::u16string_view kUndoFailed =
    TESSEL_TEXT("commands", "元に戻せませんでした:メモリが足りません");
inline constexpr std::u16string_view kRedoFailed =
    TESSEL_TEXT("commands", "やり直せませんでした:メモリが足りません");

// The question before unsaved changes would be lost, and its three answers.
inline constexpr std::u16string_view kSaveChanges = TESSEL_TEXT("commands", "変更を保存しますか?");
inline constexpr std::u16string_view kAnswerSave = TESSEL_TEXT("commands", "保存");
inline constexpr std::u16string_view kAnswerDiscard = TESSEL_TEXT("commands", "保存しない");
inline constexpr std::u16string_view kAnswerCancel = TESSEL_TEXT("commands", "キャンセル");

// A recovery copy offered at start, followed by its path, and its three answers.
inline constexpr std::u16string_view kRecoveryOffer = TESSEL_TEXT(
    "commands", "前回の終了時に保存されなかった変更の復元用ファイルがあります。復元しますか?");
inline constexpr std::u16string_view kAnswerRestore = TESSEL_TEXT("commands", "復元");
inline constexpr std::u16string_view kAnswerDrop = TESSEL_TEXT("commands", "破棄");
inline constexpr std::u16string_view kAnswerLater = TESSEL_TEXT("commands", "後で");
inline constexpr std::u16string_view kRestored =
    TESSEL_TEXT("commands", "復元完了:変更はまだ保存されていません");

// The prompt shown when the frame-number box does not hold an integer.
inline constexpr std::u16string_view kEnterInteger =
    TESSEL_TEXT("commands", "整数を入力してください。");

}  // namespace tessel::messages

namespace tessel::filters {

inline constexpr std::u16string_view kSpr = TESSEL_TEXT("commands", "SPRファイル (*.spr)|*.spr||");
inline constexpr std::u16string_view kBmp = TESSEL_TEXT("commands", "BMPファイル (*.bmp)|*.bmp||");
inline constexpr std::u16string_view kPal = TESSEL_TEXT("commands", "PALファイル (*.pal)|*.pal||");
inline constexpr std::u16string_view kEdgePal =
    TESSEL_TEXT("commands", "EDGE PALファイル (*.pal)|*.pal||");
inline constexpr std::u16string_view kRagnarokPal =
    TESSEL_TEXT("commands", "RAGNAROK PALファイル (*.pal)|*.pal||");

}  // namespace tessel::filters
