/*
 * Picks an action's menu text from fixed tables, the file's action count choosing between the
 * player names and the monster names.
 */
#include "commands/action_names.h"

#include "commands/action_messages.h"

namespace tessel {

bool InGroupsOfEight(std::size_t actionCount) {
  // Zero divides by eight too, so an empty file is ruled out first.
  return actionCount > 0 && actionCount % kDirectionsPerGroup == 0;
}

TextPiece ActionGroupName(std::size_t actionCount, std::size_t group) {
  // 104 actions make 13 groups, exactly the names in this table.
  if (actionCount == kPlayerActionCount && group < messages::kPlayerGroups.size()) {
    return {messages::kPlayerGroups[group], {}};
  }
  if (actionCount != kPlayerActionCount && group < messages::kMonsterGroups.size()) {
    return {messages::kMonsterGroups[group], {}};
  }
  return {messages::kNumberedGroup, {NumberText(static_cast<long long>(group))}};
}

std::u16string_view DirectionName(std::size_t action) {
  // Action 10 gives 10 % 8 = 2, "西".
  return messages::kDirections[action % kDirectionsPerGroup];
}

TextPiece NumberedActionName(std::size_t action) {
  return {messages::kNumberedAction, {NumberText(static_cast<long long>(action))}};
}

}  // namespace tessel
