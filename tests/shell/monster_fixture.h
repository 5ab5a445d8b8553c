// A small monster-like sprite and its action file, made here rather than taken from the game:
// six 8-bit images of a round creature and forty actions (idle, walk, attack, damaged, dead in
// the eight directions), the eastern directions drawn mirrored as real files do.
#pragma once

#include <filesystem>

#include "formats/act.h"
#include "frames/sprite_frame.h"

namespace tessel::test {

inline constexpr int kMonsterImages = 6;
// Frames per action in each group, and the interval of each group in 25 ms ticks.
inline constexpr int kMonsterFrames[5] = {2, 4, 3, 1, 2};
inline constexpr float kMonsterIntervals[5] = {6, 3, 4, 8, 5};

FrameSequence MonsterFrames();
ActFile MonsterAct();
// Writes `folder`/monster.spr and monster.act.
bool WriteMonster(const std::filesystem::path& folder);

}  // namespace tessel::test
