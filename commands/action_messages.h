// The texts of the action file's commands: status texts, the question after a frame change that
// moves its images, the names of actions and directions, and the file-request filters. Each is a
// translation source (commands/text.h).
#pragma once

#include <array>
#include <string_view>

#include "commands/text.h"

namespace tessel::messages {

// Between a command's own text and what it adds about the action file.
inline constexpr std::u16string_view kThen = TESSEL_TEXT("commands", "、");

inline constexpr std::u16string_view kActionLoaded =
    TESSEL_TEXT("commands", "アクションファイルも読み込みました(%1アクション)");
// %1: why, as the format library says it.
inline constexpr std::u16string_view kActionLoadFailed =
    TESSEL_TEXT("commands", "アクションファイルの読込失敗:%1");
inline constexpr std::u16string_view kActionNeedsSprite =
    TESSEL_TEXT("commands", "読込失敗:先にスプライトを読み込んでください");
inline constexpr std::u16string_view kActionSaveFailed = TESSEL_TEXT(
    "commands", "アクションファイルの保存失敗:ファイルの属性、空き領域を確認してください");

// The action file refers to an image the sprite lacks: %1 the highest image used, %2 how many the
// sprite has.
inline constexpr std::u16string_view kActionImageMissing = TESSEL_TEXT(
    "commands", "アクションファイルは画像%1を使っていますが、スプライトの画像は%2枚です");
inline constexpr std::u16string_view kActionRgbaImageMissing = TESSEL_TEXT(
    "commands",
    "アクションファイルは32ビット画像%1を使っていますが、スプライトの32ビット画像は%2枚です");
// Images the action file uses moved: %1 the first of them.
inline constexpr std::u16string_view kActionImagesMoved =
    TESSEL_TEXT("commands", "アクションファイルが使う画像%1以降の番号がずれました");
inline constexpr std::u16string_view kActionRgbaImagesMoved =
    TESSEL_TEXT("commands", "アクションファイルが使う32ビット画像%1以降の番号がずれました");

// The question after such a change, and its two answers.
inline constexpr std::u16string_view kFixActionFile =
    TESSEL_TEXT("commands",
                "アクションファイルの画像番号を合わせますか?"
                "アクションファイルはスプライトの保存時にスプライトの横に保存されます。");
inline constexpr std::u16string_view kAnswerFix = TESSEL_TEXT("commands", "合わせる");
inline constexpr std::u16string_view kAnswerLeave = TESSEL_TEXT("commands", "そのまま");
// After the fix: %1 layers whose image number moved.
inline constexpr std::u16string_view kActionFixed =
    TESSEL_TEXT("commands", "アクションファイルの画像番号を合わせました(%1か所)");
// %1 layers that showed the deleted image.
inline constexpr std::u16string_view kActionLayersCleared =
    TESSEL_TEXT("commands", "削除した画像を表示していた%1か所は空になりました");

// Exporting the chosen action.
inline constexpr std::u16string_view kExportFailed = TESSEL_TEXT("commands", "書き出し失敗:%1");

// The name of the undoable fix.
inline constexpr std::u16string_view kFixActionName =
    TESSEL_TEXT("commands", "アクションファイルの画像番号の修正");

// Directions, in the order of the actions of a group.
inline constexpr std::array<std::u16string_view, 8> kDirections = {
    TESSEL_TEXT("commands", "南"), TESSEL_TEXT("commands", "南西"),
    TESSEL_TEXT("commands", "西"), TESSEL_TEXT("commands", "北西"),
    TESSEL_TEXT("commands", "北"), TESSEL_TEXT("commands", "北東"),
    TESSEL_TEXT("commands", "東"), TESSEL_TEXT("commands", "南東"),
};

// Groups of monsters (and most other characters) and of player bodies.
inline constexpr std::array<std::u16string_view, 5> kMonsterGroups = {
    TESSEL_TEXT("commands", "待機"), TESSEL_TEXT("commands", "歩行"),
    TESSEL_TEXT("commands", "攻撃"), TESSEL_TEXT("commands", "被弾"),
    TESSEL_TEXT("commands", "死亡"),
};
inline constexpr std::array<std::u16string_view, 13> kPlayerGroups = {
    TESSEL_TEXT("commands", "待機"),     TESSEL_TEXT("commands", "歩行"),
    TESSEL_TEXT("commands", "座り"),     TESSEL_TEXT("commands", "拾う"),
    TESSEL_TEXT("commands", "戦闘待機"), TESSEL_TEXT("commands", "攻撃1"),
    TESSEL_TEXT("commands", "被弾"),     TESSEL_TEXT("commands", "凍結1"),
    TESSEL_TEXT("commands", "死亡"),     TESSEL_TEXT("commands", "凍結2"),
    TESSEL_TEXT("commands", "攻撃2"),    TESSEL_TEXT("commands", "攻撃3"),
    TESSEL_TEXT("commands", "詠唱"),
};
// A group without a name: %1 its number.
inline constexpr std::u16string_view kNumberedGroup = TESSEL_TEXT("commands", "グループ%1");
// An action outside groups of eight: %1 its number.
inline constexpr std::u16string_view kNumberedAction = TESSEL_TEXT("commands", "アクション%1");

}  // namespace tessel::messages

namespace tessel::filters {

inline constexpr std::u16string_view kAct = TESSEL_TEXT("commands", "ACTファイル (*.act)|*.act||");
inline constexpr std::u16string_view kGif = TESSEL_TEXT("commands", "GIFファイル (*.gif)|*.gif||");
// The PNG filter is filters::kPng of commands/messages.h.

}  // namespace tessel::filters

namespace tessel::messages {

// The preview cannot draw the chosen action: %1 why.
inline constexpr std::u16string_view kActionCannotShow =
    TESSEL_TEXT("commands", "このアクションは表示できません:%1");

}  // namespace tessel::messages
