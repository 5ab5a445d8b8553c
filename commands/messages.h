// Every text the commands write into the status line, and the file-request filters. The colon is
// the ASCII colon, the comma the ideographic comma.
#pragma once

#include <string_view>

namespace tessel::messages {

inline constexpr std::u16string_view kLoaded = u"読込完了";
inline constexpr std::u16string_view kNoImages =
    u"注意:このファイルはイメージを1つも持っていません";
inline constexpr std::u16string_view kLoadFailedColours =
    u"読込失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kLoadFailedFirstFile =
    u"読込失敗:連番の最初のファイルを指定してください";
inline constexpr std::u16string_view kLoadFailedFormat =
    u"読込失敗:ファイルの有無、形式を確認してください";
inline constexpr std::u16string_view kSaved = u"保存完了";
inline constexpr std::u16string_view kSaveFailed =
    u"保存失敗:ファイルの属性、空き領域を確認してください";
inline constexpr std::u16string_view kSaveFailedFirstFile =
    u"保存失敗:連番の最初のファイルを指定してください";
inline constexpr std::u16string_view kReplaced = u"置換完了";
inline constexpr std::u16string_view kReplaceFailed =
    u"置換失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kInserted = u"挿入完了";
inline constexpr std::u16string_view kInsertFailed =
    u"挿入失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kAppended = u"追加完了";
inline constexpr std::u16string_view kAppendFailed =
    u"追加失敗:ファイルの有無、色数を確認してください";
inline constexpr std::u16string_view kDeleted = u"削除完了";
// Followed by the name of the step: "元に戻しました:フレームの削除".
inline constexpr std::u16string_view kUndone = u"元に戻しました:";
inline constexpr std::u16string_view kRedone = u"やり直しました:";
inline constexpr std::u16string_view kUndoFailed = u"元に戻せませんでした:メモリが足りません";
inline constexpr std::u16string_view kRedoFailed = u"やり直せませんでした:メモリが足りません";

// The question before unsaved changes would be lost, and its three answers.
inline constexpr std::u16string_view kSaveChanges = u"変更を保存しますか?";
inline constexpr std::u16string_view kAnswerSave = u"保存";
inline constexpr std::u16string_view kAnswerDiscard = u"保存しない";
inline constexpr std::u16string_view kAnswerCancel = u"キャンセル";

// A recovery copy offered at start, followed by its path, and its three answers.
inline constexpr std::u16string_view kRecoveryOffer =
    u"前回の終了時に保存されなかった変更の復元用ファイルがあります。復元しますか?";
inline constexpr std::u16string_view kAnswerRestore = u"復元";
inline constexpr std::u16string_view kAnswerDrop = u"破棄";
inline constexpr std::u16string_view kAnswerLater = u"後で";
inline constexpr std::u16string_view kRestored = u"復元完了:変更はまだ保存されていません";

// The prompt shown when the frame-number box does not hold an integer.
inline constexpr std::u16string_view kEnterInteger = u"整数を入力してください。";

}  // namespace tessel::messages

namespace tessel::filters {

inline constexpr std::u16string_view kSpr = u"SPRファイル (*.spr)|*.spr||";
inline constexpr std::u16string_view kBmp = u"BMPファイル (*.bmp)|*.bmp||";
inline constexpr std::u16string_view kPal = u"PALファイル (*.pal)|*.pal||";
inline constexpr std::u16string_view kEdgePal = u"EDGE PALファイル (*.pal)|*.pal||";
inline constexpr std::u16string_view kRagnarokPal = u"RAGNAROK PALファイル (*.pal)|*.pal||";

}  // namespace tessel::filters
