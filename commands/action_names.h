// What the action menu calls the actions of a file: groups of eight, one action per direction,
// named after the characters' conventions (monsters and most other characters; player bodies,
// which have 104 actions), numbered where no convention names them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/status_text.h"

namespace tessel {

inline constexpr std::size_t kDirectionsPerGroup = 8;
inline constexpr std::size_t kPlayerActionCount = 104;

// Whether the file's actions come in whole groups of eight.
bool InGroupsOfEight(std::size_t actionCount);
// The name of group `group` (a TESSEL_TEXT), or else "グループ%1" with its number.
TextPiece ActionGroupName(std::size_t actionCount, std::size_t group);
// The direction of action `action` within its group: "南", "南西", ...
std::u16string_view DirectionName(std::size_t action);
// One action on its own (files not in groups of eight): "アクション%1".
TextPiece NumberedActionName(std::size_t action);

}  // namespace tessel
