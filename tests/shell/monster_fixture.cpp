#include "monster_fixture.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "formats/spr.h"

namespace tessel::test {
namespace {

Palette MonsterPalette() {
  Palette palette{};
  palette[0] = {255, 0, 255, 0};  // the background, magenta as sprite tools keep it
  palette[1] = {20, 20, 20, 0};   // outline
  palette[2] = {255, 255, 255, 0};
  for (int i = 0; i < kMonsterImages; ++i) {
    // A body colour per image, from pink to orange, so the frames can be told apart.
    palette[10 + i] = {static_cast<std::uint8_t>(160 - 20 * i),
                       static_cast<std::uint8_t>(110 + 15 * i), 240, 0};
  }
  return palette;
}

// Image k: a round body whose height breathes with k, an eye on its left, outlined.
SpriteFrame MonsterImage(int k, const Palette& palette) {
  constexpr int kWidth = 24;
  constexpr int kHeight = 22;
  SpriteFrame frame = MakeFrame(kWidth, kHeight, 8, palette);
  const auto stride = static_cast<int>(RowStride(8, kWidth));
  const double cx = (kWidth - 1) / 2.0;
  const double ry = 8.0 + (k % 3);
  const double rx = 10.0 - (k % 3) * 0.5;
  const double cy = kHeight - 1 - ry;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x - cx) / rx;
      const double dy = (y - cy) / ry;
      const double d = dx * dx + dy * dy;
      std::uint8_t index = 0;
      if (d <= 1.0) index = d > 0.75 ? 1 : static_cast<std::uint8_t>(10 + k);
      const int ex = static_cast<int>(cx) - 4;
      const int ey = static_cast<int>(cy) - 2;
      if (std::abs(x - ex) <= 1 && std::abs(y - ey) <= 1) index = (x == ex && y == ey) ? 1 : 2;
      // Rows are stored from the bottom up.
      frame.pixels[static_cast<std::size_t>((kHeight - 1 - y) * stride + x)] = index;
    }
  }
  return frame;
}

}  // namespace

FrameSequence MonsterFrames() {
  const Palette palette = MonsterPalette();
  FrameSequence frames;
  for (int k = 0; k < kMonsterImages; ++k)
    frames.push_back(MonsterImage(k, palette));
  return frames;
}

ActFile MonsterAct() {
  ActFile act;
  act.version = kActVersion25;
  for (int group = 0; group < 5; ++group) {
    for (int direction = 0; direction < 8; ++direction) {
      ActAction action;
      action.interval = kMonsterIntervals[group];
      for (int f = 0; f < kMonsterFrames[group]; ++f) {
        ActFrame frame;
        ActLayer body;
        body.image = (group * 2 + f) % kMonsterImages;
        // Walking moves the body along; attacking lunges towards the facing side.
        body.x = group == 1 ? 2 * f - 3 : (group == 2 ? f * 3 : 0);
        body.y = -11 - (group == 1 ? f % 2 : 0);
        body.mirror = direction >= 5 ? 1 : 0;
        body.width = 24;
        body.height = 22;
        if (group == 3) body.tint = {255, 160, 160, 255};  // damaged flashes red
        if (group == 4) body.rotation = 90 * f;            // dead falls over
        frame.layers.push_back(body);
        action.frames.push_back(frame);
      }
      act.actions.push_back(action);
    }
  }
  return act;
}

bool WriteMonster(const std::filesystem::path& folder) {
  return SaveSpr(MonsterFrames(), folder / "monster.spr") &&
         SaveAct(MonsterAct(), folder / "monster.act").ok();
}

}  // namespace tessel::test
