// The action file reader and writer: every version's layout read from bytes written here field
// by field, written back byte for byte, and damaged files refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/act.h"
#include "formats/byte_writer.h"
#include "support/test_support.h"

namespace tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One layer's fields, written as the given version stores them.
struct LayerFields {
  std::int32_t x, y, image, mirror;
  std::uint8_t tint[4];
  float scaleX, scaleY;
  std::int32_t rotation, type, width, height;
};

constexpr LayerFields kLayerA = {-12, 7, 3, 1, {10, 20, 30, 40}, 1.5f, 2.5f, 90, 1, 33, 44};
constexpr LayerFields kLayerB = {5, -9, -1, 0, {255, 255, 255, 255}, 1.0f, 1.0f, 0, 0, 0, 0};

// A file with two actions: the first has one frame with layers A and B (event 0, one anchor),
// the second one frame without layers (no event). Two events, the first padded with junk after
// its terminator. Written by hand from the layout, not by the encoder under test.
Bytes HandWritten(std::uint16_t version) {
  Bytes out;
  ByteWriter w(out);
  auto v = [&](std::uint16_t at) { return version >= at; };
  w.PutBytes(std::vector<std::uint8_t>{'A', 'C', static_cast<std::uint8_t>(version & 0xFF),
                                       static_cast<std::uint8_t>(version >> 8)});
  w.PutU16(2);
  for (std::uint8_t i = 0; i < 10; ++i)
    w.PutU8(static_cast<std::uint8_t>(0xA0 + i));  // reserved, not zero
  auto putLayer = [&](const LayerFields& l) {
    w.PutI32(l.x);
    w.PutI32(l.y);
    w.PutI32(l.image);
    w.PutI32(l.mirror);
    if (!v(0x200)) return;
    w.PutBytes(l.tint);
    w.PutU32(std::bit_cast<std::uint32_t>(l.scaleX));
    if (v(0x204)) w.PutU32(std::bit_cast<std::uint32_t>(l.scaleY));
    w.PutI32(l.rotation);
    w.PutI32(l.type);
    if (v(0x205)) {
      w.PutI32(l.width);
      w.PutI32(l.height);
    }
  };
  auto putUnused = [&](std::uint8_t seed) {
    for (std::uint8_t i = 0; i < 32; ++i)
      w.PutU8(static_cast<std::uint8_t>(seed + i));
  };
  // Action 0
  w.PutU32(1);
  putUnused(1);
  w.PutU32(2);
  putLayer(kLayerA);
  putLayer(kLayerB);
  if (v(0x200)) w.PutI32(0);
  if (v(0x203)) {
    w.PutU32(1);
    w.PutBytes(std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF});
    w.PutI32(-4);
    w.PutI32(17);
    w.PutBytes(std::vector<std::uint8_t>{1, 2, 3, 4});
  }
  // Action 1
  w.PutU32(1);
  putUnused(100);
  w.PutU32(0);
  if (v(0x200)) w.PutI32(-1);
  if (v(0x203)) w.PutU32(0);
  if (v(0x201)) {
    w.PutU32(2);
    Bytes name(40, 0);
    std::memcpy(name.data(), "attack.wav", 10);
    name[20] = 0x7F;  // junk after the terminator
    w.PutBytes(name);
    Bytes atk(40, 0);
    std::memcpy(atk.data(), "atk", 3);
    w.PutBytes(atk);
  }
  if (v(0x202)) {
    w.PutU32(std::bit_cast<std::uint32_t>(4.0f));
    w.PutU32(std::bit_cast<std::uint32_t>(std::nanf("")));  // kept bit for bit
  }
  return out;
}

TEST(DecodeAct, EveryVersionsLayout) {
  struct Case {
    std::uint16_t version;
    std::size_t size;  // worked out from the layout
  };
  // Header 16 + per action 4 + per frame 32 + 4 (+ 4 event from 2.0, + 4 anchors from 2.3),
  // layers 16 / 32 / 36 / 44, anchor 16, events 4 + 2 x 40, intervals 2 x 4.
  const Case cases[] = {
      {0x101, 16 + 2 * (4 + 36) + 2 * 16},
      {0x200, 16 + 2 * (4 + 40) + 2 * 32},
      {0x201, 16 + 2 * (4 + 40) + 2 * 32 + 84},
      {0x202, 16 + 2 * (4 + 40) + 2 * 32 + 84 + 8},
      {0x203, 16 + 2 * (4 + 44) + 2 * 32 + 16 + 84 + 8},
      {0x204, 16 + 2 * (4 + 44) + 2 * 36 + 16 + 84 + 8},
      {0x205, 16 + 2 * (4 + 44) + 2 * 44 + 16 + 84 + 8},
  };
  for (const Case& c : cases) {
    const std::string name = ActVersionText(c.version);
    const Bytes bytes = HandWritten(c.version);
    ASSERT_EQ(bytes.size(), c.size) << name;
    ActFile act;
    ASSERT_TRUE(DecodeAct(bytes, act).ok()) << name;
    const bool v20 = c.version >= 0x200;
    EXPECT_EQ(act.version, c.version) << name;
    EXPECT_EQ(act.reserved[0], 0xA0) << name;
    EXPECT_EQ(act.reserved[9], 0xA9) << name;
    ASSERT_EQ(act.actions.size(), 2u) << name;
    ASSERT_EQ(act.actions[0].frames.size(), 1u) << name;
    const ActFrame& frame = act.actions[0].frames[0];
    EXPECT_EQ(frame.unused[0], 1) << name;
    EXPECT_EQ(frame.unused[31], 32) << name;
    ASSERT_EQ(frame.layers.size(), 2u) << name;
    const ActLayer& a = frame.layers[0];
    EXPECT_EQ(a.x, -12) << name;
    EXPECT_EQ(a.y, 7) << name;
    EXPECT_EQ(a.image, 3) << name;
    EXPECT_EQ(a.mirror, 1) << name;
    const std::array<std::uint8_t, 4> tint = v20 ? std::array<std::uint8_t, 4>{10, 20, 30, 40}
                                                 : std::array<std::uint8_t, 4>{255, 255, 255, 255};
    EXPECT_EQ(a.tint, tint) << name;
    EXPECT_EQ(a.scaleX, v20 ? 1.5f : 1.0f) << name;
    EXPECT_EQ(a.scaleY, c.version >= 0x204 ? 2.5f : a.scaleX) << name;
    EXPECT_EQ(a.rotation, v20 ? 90 : 0) << name;
    EXPECT_EQ(a.imageType, v20 ? 1 : 0) << name;
    EXPECT_EQ(a.width, c.version >= 0x205 ? 33 : 0) << name;
    EXPECT_EQ(a.height, c.version >= 0x205 ? 44 : 0) << name;
    EXPECT_EQ(frame.layers[1].image, -1) << name;
    EXPECT_EQ(frame.event, v20 ? 0 : -1) << name;
    if (c.version >= 0x203) {
      ASSERT_EQ(frame.anchors.size(), 1u) << name;
      EXPECT_EQ(frame.anchors[0].x, -4) << name;
      EXPECT_EQ(frame.anchors[0].y, 17) << name;
      EXPECT_EQ(frame.anchors[0].before[0], 0xDE) << name;
      EXPECT_EQ(frame.anchors[0].after[3], 4) << name;
    } else {
      EXPECT_TRUE(frame.anchors.empty()) << name;
    }
    EXPECT_TRUE(act.actions[1].frames[0].layers.empty()) << name;
    if (c.version >= 0x201) {
      ASSERT_EQ(act.events.size(), 2u) << name;
      EXPECT_EQ(EventText(act.events[0]), "attack.wav") << name;
      EXPECT_EQ(EventText(act.events[1]), "atk") << name;
    } else {
      EXPECT_TRUE(act.events.empty()) << name;
    }
    EXPECT_EQ(act.actions[0].interval, c.version >= 0x202 ? 4.0f : 0.0f) << name;

    // Written back: the same bytes, junk, unused and NaN bits included.
    Bytes again;
    ASSERT_TRUE(EncodeAct(act, again).ok()) << name;
    EXPECT_EQ(again, bytes) << name;
  }
}

TEST(DecodeAct, DamagedFilesAreRefusedAndLeaveTheOutputAlone) {
  const Bytes good = HandWritten(0x205);
  auto with = [&](std::size_t at, std::uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i)
      b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes lyingActions = good;
  lyingActions[4] = 0xFF;
  lyingActions[5] = 0xFF;
  // Offsets in the 2.5 file: action 0's frame count at 16, its layer count at 16 + 4 + 32, the
  // anchor count after two 44-byte layers and the event index.
  const std::size_t frameCount = 16;
  const std::size_t layerCount = 16 + 4 + 32;
  const std::size_t anchorCount = layerCount + 4 + 2 * 44 + 4;
  const std::size_t eventCount = good.size() - 8 - 84;
  struct Case {
    const char* name;
    Bytes file;
    FormatError error;
    std::int32_t item;
  };
  const Case cases[] = {
      {"empty", {}, FormatError::kNotAct, -1},
      {"sprite signature", {'S', 'P', 5, 2, 0, 0}, FormatError::kNotAct, -1},
      {"header cut short", Bytes(good.begin(), good.begin() + 10), FormatError::kTruncatedAct, -1},
      {"version 2.6", with(0, 'A' | 'C' << 8 | 0x0206u << 16), FormatError::kUnsupportedActVersion,
       -1},
      {"version 3.0", with(0, 'A' | 'C' << 8 | 0x0300u << 16), FormatError::kUnsupportedActVersion,
       -1},
      {"version 0.9", with(0, 'A' | 'C' << 8 | 0x0009u << 16), FormatError::kUnsupportedActVersion,
       -1},
      {"a byte after the end", trailing, FormatError::kTrailingBytes, -1},
      {"65535 actions", lyingActions, FormatError::kTruncatedAct, -1},
      {"4 billion frames", with(frameCount, 0xFFFFFFFF), FormatError::kTruncatedAct, 0},
      {"one frame too many", with(frameCount, 2), FormatError::kTruncatedAct, 0},
      {"4 billion layers", with(layerCount, 0xFFFFFFFF), FormatError::kTruncatedAct, 0},
      {"4 billion anchors", with(anchorCount, 0xFFFFFFFF), FormatError::kTruncatedAct, 0},
      {"4 billion events", with(eventCount, 0xFFFFFFFF), FormatError::kTruncatedAct, -1},
      {"no intervals", Bytes(good.begin(), good.end() - 8), FormatError::kTruncatedAct, -1},
  };
  const ActFile held = [] {
    ActFile a;
    a.actions.resize(3);
    return a;
  }();
  for (const Case& c : cases) {
    ActFile act = held;
    const Status status = DecodeAct(c.file, act);
    EXPECT_EQ(status.error, c.error) << c.name << ": " << Describe(status);
    EXPECT_EQ(status.item, c.item) << c.name;
    EXPECT_EQ(act, held) << c.name;
  }
  // Every cut of a good file fails, and none reads past its end (the sanitizer build checks).
  for (std::size_t n = 0; n < good.size(); ++n) {
    ActFile act = held;
    EXPECT_FALSE(DecodeAct(std::span(good.data(), n), act).ok()) << "cut at " << n;
    EXPECT_EQ(act, held) << "cut at " << n;
  }
}

TEST(DecodeAct, DescribesFailuresByAction) {
  EXPECT_EQ(Describe(Status::Fail(FormatError::kTruncatedAct, 3)),
            "truncated action file (action 3)");
  EXPECT_EQ(Describe(Status::Fail(FormatError::kTrailingBytes)), "unexpected bytes after the end");
}

TEST(EncodeAct, RefusesWhatTheLayoutCannotHold) {
  ActFile act;
  act.version = 0x206;
  Bytes out;
  EXPECT_EQ(EncodeAct(act, out).error, FormatError::kUnsupportedActVersion);
  act.version = 0x205;
  act.actions.resize(0x10000);
  EXPECT_EQ(EncodeAct(act, out).error, FormatError::kUnsupportedFrame);
}

TEST(ActFile, SavedAndLoadedBeside) {
  test::TempDir dir;
  ActFile act;
  ASSERT_TRUE(DecodeAct(HandWritten(0x204), act).ok());
  ASSERT_TRUE(SaveAct(act, dir / "mob.act").ok());
  EXPECT_EQ(test::ReadBytes(dir / "mob.act"), HandWritten(0x204));
  ActFile back;
  ASSERT_TRUE(LoadAct(dir / "mob.act", back).ok());
  Bytes again;  // compared as bytes: the NaN interval is not equal to itself
  ASSERT_TRUE(EncodeAct(back, again).ok());
  EXPECT_EQ(again, HandWritten(0x204));
  EXPECT_EQ(ActionFileBeside(dir / "mob.spr"), dir / "mob.act");
  EXPECT_EQ(ActionFileBeside(dir / "other.spr"), std::filesystem::path());
  test::WriteBytes(dir / "UP.ACT", HandWritten(0x204));
  EXPECT_EQ(ActionFileBeside(dir / "UP.SPR"), dir / "UP.ACT");
#ifdef _WIN32
  // Names that differ only in case are one file here: either spelling is that file.
  EXPECT_TRUE(std::filesystem::equivalent(ActionFileBeside(dir / "UP.spr"), dir / "UP.ACT"));
#else
  EXPECT_EQ(ActionFileBeside(dir / "UP.spr"), dir / "UP.ACT");
#endif
}

TEST(FrameMilliseconds, IntervalTicksOrTheDefault) {
  struct Case {
    std::uint16_t version;
    float interval;
    double ms;
  };
  const Case cases[] =
      {
          {0x202, 4.0f, 100},  {0x205, 1.5f, 37.5},         {0x205, 0.0f, 150},
          {0x205, -2.0f, 150}, {0x205, std::nanf(""), 150}, {0x205, INFINITY, 150},
          {0x201, 4.0f, 150},  // no interval before 2.2
      };
  for (const Case& c : cases) {
    ActFile act;
    act.version = c.version;
    act.actions.resize(1);
    act.actions[0].interval = c.interval;
    EXPECT_EQ(FrameMilliseconds(act, 0), c.ms) << ActVersionText(c.version) << " " << c.interval;
  }
}

}  // namespace
}  // namespace tessel
