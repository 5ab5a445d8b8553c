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

// Details that follow a command's text, each starting with a space: what joining a file or
// applying a palette did, and why a file was refused.
// Colours shown with the nearest colour of the palette: how many, their pixels, the largest
// difference (OKLab distance x 100: black to white is 100).
inline constexpr std::u16string_view kDetailApproximated =
    TESSEL_TEXT("commands", " (近似した色:%1、ピクセル:%2、最大の差:%3)");
// A true-colour file of %1 bits converted onto the sprite's palette.
inline constexpr std::u16string_view kDetailConverted =
    TESSEL_TEXT("commands", " (%1ビットのファイルをパレットの色に変換)");
// Imposing a file's palette changed the colours of %1 frames that were already held.
inline constexpr std::u16string_view kDetailOthersRecoloured =
    TESSEL_TEXT("commands", " (色が変わったほかのフレーム:%1)");
// A palette imposed on every frame changed the colours of %1 of them.
inline constexpr std::u16string_view kDetailRecoloured =
    TESSEL_TEXT("commands", " (色が変わったフレーム:%1)");
// A true-colour file refused by 8-bit frames (%1: 24, or 32 for a file with alpha).
inline constexpr std::u16string_view kDetailTrueColourRefused =
    TESSEL_TEXT("commands",
                " (%1ビットのファイルです。このスプライトのフレームは8ビットです:"
                "変換するか、近似化をオンにしてください)");
// A file that would need more memory to decode than the limit: what it needs, the limit.
inline constexpr std::u16string_view kDetailNeedsMemory =
    TESSEL_TEXT("commands", " (展開に%1必要です。上限は%2です)");

// The question for a true-colour file joining 8-bit frames (%1: 24 or 32), its background
// choices and its answers.
inline constexpr std::u16string_view kTrueColourQuestion =
    TESSEL_TEXT("commands",
                "%1ビットのファイルです。このスプライトのフレームは8ビットです。スプライトのパレッ"
                "トの色に変換しますか?");
inline constexpr std::u16string_view kBackgroundLabel = TESSEL_TEXT("commands", "背景(&B):");
inline constexpr std::u16string_view kBackgroundAuto =
    TESSEL_TEXT("commands", "自動(透明な部分、インデックス0の色、またはマゼンタ)");
inline constexpr std::u16string_view kBackgroundNone = TESSEL_TEXT("commands", "なし");
inline constexpr std::u16string_view kBackgroundColour = TESSEL_TEXT("commands", "指定した色");
inline constexpr std::u16string_view kAnswerConvert = TESSEL_TEXT("commands", "変換");
inline constexpr std::u16string_view kAnswerKeep = TESSEL_TEXT("commands", "32ビットのまま追加");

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
// Offered after kBmp wherever a frame or a run is chosen.
inline constexpr std::u16string_view kPng = TESSEL_TEXT("commands", "PNGファイル (*.png)|*.png||");
inline constexpr std::u16string_view kImages =
    TESSEL_TEXT("commands", "画像ファイル (*.bmp;*.png)|*.bmp;*.png||");
inline constexpr std::u16string_view kPal = TESSEL_TEXT("commands", "PALファイル (*.pal)|*.pal||");
inline constexpr std::u16string_view kEdgePal =
    TESSEL_TEXT("commands", "EDGE PALファイル (*.pal)|*.pal||");
inline constexpr std::u16string_view kRagnarokPal =
    TESSEL_TEXT("commands", "RAGNAROK PALファイル (*.pal)|*.pal||");
// The palette layouts of other editors, offered after the filters above.
inline constexpr std::u16string_view kJascPal =
    TESSEL_TEXT("commands", "JASC-PALファイル (*.pal)|*.pal||");
inline constexpr std::u16string_view kGimpPal =
    TESSEL_TEXT("commands", "GIMPパレット (*.gpl)|*.gpl||");
inline constexpr std::u16string_view kPhotoshopPal =
    TESSEL_TEXT("commands", "Photoshopカラーテーブル (*.act)|*.act||");
inline constexpr std::u16string_view kRiffPal =
    TESSEL_TEXT("commands", "RIFFパレット (*.pal)|*.pal||");
inline constexpr std::u16string_view kPalettes =
    TESSEL_TEXT("commands", "パレットファイル (*.pal;*.gpl;*.act)|*.pal;*.gpl;*.act||");

}  // namespace tessel::filters
