// Builders for small SPR files written out byte by byte in the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frames/sprite_frame.h"

namespace tessel::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// "SP", the version bytes and the two image counts.
inline Bytes SprHeader(std::uint8_t major, std::uint8_t minor, std::uint16_t indexed,
                       std::uint16_t rgb) {
  return {'S',
          'P',
          major,
          minor,
          static_cast<std::uint8_t>(indexed),
          static_cast<std::uint8_t>(indexed >> 8),
          static_cast<std::uint8_t>(rgb),
          static_cast<std::uint8_t>(rgb >> 8)};
}

// 1024 palette bytes as the file stores them (red, green, blue, fourth): entry i is
// (i, 255 - i, i ^ 0x5A, 0x80 | i / 2) so that every byte position is told apart.
inline Bytes FilePalette() {
  Bytes out;
  for (int i = 0; i < 256; ++i) {
    out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(static_cast<std::uint8_t>(255 - i));
    out.push_back(static_cast<std::uint8_t>(i ^ 0x5A));
    out.push_back(static_cast<std::uint8_t>(0x80 | i / 2));
  }
  return out;
}

// FilePalette() as the frames hold it (blue, green, red, fourth).
inline Palette FramePalette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    p[i] = {static_cast<std::uint8_t>(i ^ 0x5A), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(0x80 | i / 2)};
  }
  return p;
}

}  // namespace tessel::test
