// Action files (.act): the animation that goes with a sprite of the same name. Each action is a
// list of frames, each frame a list of layers, each layer one image of the sprite placed,
// mirrored, scaled, rotated and tinted. Read and written field for field, so that a file that is
// read and written back is the same file byte for byte, the bytes nobody uses included.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formats/error.h"
#include "frames/sprite_frame.h"

namespace tessel {

// Versions as major << 8 | minor (the file stores the minor byte first: 05 02 is 2.5).
inline constexpr std::uint16_t kActVersion20 = 0x200;
inline constexpr std::uint16_t kActVersion21 = 0x201;  // adds the event list
inline constexpr std::uint16_t kActVersion22 = 0x202;  // adds a frame interval per action
inline constexpr std::uint16_t kActVersion23 = 0x203;  // adds anchors per frame
inline constexpr std::uint16_t kActVersion24 = 0x204;  // adds a separate vertical scale
inline constexpr std::uint16_t kActVersion25 = 0x205;  // adds the drawn width and height
// 1.x files have layers with only position, image and mirror, and frames without events.
inline constexpr std::uint16_t kActOldestVersion = 0x100;
inline constexpr std::uint16_t kActNewestVersion = kActVersion25;

// Which of the sprite's two image lists a layer draws from.
enum class ActImageType : std::int32_t {
  kIndexed = 0,  // among the 8-bit images
  kRgba = 1,     // among the 32-bit images, which the sprite keeps after all 8-bit ones
};

struct ActLayer {
  std::int32_t x = 0;  // the image's centre relative to the frame's origin (the feet)
  std::int32_t y = 0;
  std::int32_t image = -1;  // negative: an empty layer
  std::int32_t mirror = 0;  // non-zero: flipped horizontally
  // From 2.0; older files get these values.
  std::array<std::uint8_t, 4> tint = {255, 255, 255, 255};  // red, green, blue, alpha multipliers
  float scaleX = 1;
  float scaleY = 1;            // stored from 2.4; earlier files repeat scaleX here
  std::int32_t rotation = 0;   // degrees, clockwise on screen
  std::int32_t imageType = 0;  // ActImageType; other values are kept but draw nothing
  // From 2.5: the drawn size, for information only.
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const ActLayer&, const ActLayer&) = default;
};

struct ActAnchor {
  std::array<std::uint8_t, 4> before{};  // meaning unknown, kept as read
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::array<std::uint8_t, 4> after{};  // meaning unknown, kept as read

  friend bool operator==(const ActAnchor&, const ActAnchor&) = default;
};

struct ActFrame {
  std::array<std::uint8_t, 32> unused{};  // two rectangles in very old files; kept as read
  std::vector<ActLayer> layers;           // drawn in order, later ones on top
  std::int32_t event = -1;                // from 2.0: index into ActFile::events, -1 for none
  std::vector<ActAnchor> anchors;         // from 2.3

  friend bool operator==(const ActFrame&, const ActFrame&) = default;
};

struct ActAction {
  std::vector<ActFrame> frames;
  float interval = 0;  // from 2.2: frame time in 25 ms ticks; 0 in older files

  friend bool operator==(const ActAction&, const ActAction&) = default;
};

inline constexpr std::size_t kActEventNameSize = 40;
// An event name as stored: zero-padded, the bytes after the terminator kept as read.
using ActEventName = std::array<std::uint8_t, kActEventNameSize>;

struct ActFile {
  std::uint16_t version = kActVersion25;
  std::array<std::uint8_t, 10> reserved{};  // header bytes after the action count, kept as read
  std::vector<ActAction> actions;
  std::vector<ActEventName> events;  // from 2.1 ("attack.wav", "atk")

  friend bool operator==(const ActFile&, const ActFile&) = default;
};

// "2.5"
std::string ActVersionText(std::uint16_t version);

// The event name up to its first zero byte.
std::string EventText(const ActEventName& name);

// Parses a whole action file held in memory. On failure `out` is left as it was. Refused:
// no "AC" signature (kNotAct), a version other than 1.x and 2.0-2.5 (kUnsupportedActVersion),
// a count or record that runs past the end (kTruncatedAct, `item` the action concerned or -1 for
// the header and the lists after the actions), bytes after the last record (kTrailingBytes), and
// a file whose records would need more memory than the limit.
Status DecodeAct(std::span<const std::uint8_t> bytes, ActFile& out);

// The bytes of `act` in the layout of its version (fields the version lacks are not written).
// Fails with kUnsupportedActVersion for a version DecodeAct refuses and kUnsupportedFrame when
// there are more actions than the header can count.
Status EncodeAct(const ActFile& act, std::vector<std::uint8_t>& out);

// Reads and parses the file; `out` is untouched on failure.
Status LoadAct(const std::filesystem::path& path, ActFile& out);
// Writes the file atomically: on failure an existing file is left as it was.
Status SaveAct(const ActFile& act, const std::filesystem::path& path);

// The action file that goes with a sprite: the same name with ".act" (".ACT" beside an ".SPR"
// is tried first). Empty when neither exists.
std::filesystem::path ActionFileBeside(const std::filesystem::path& sprite);

// How long each frame of an action is shown, in milliseconds: interval x 25 ms from version 2.2,
// and 150 ms for older files or an interval that is zero, negative or not a number.
double FrameMilliseconds(const ActFile& act, std::size_t action);
inline constexpr double kActTickMilliseconds = 25;
inline constexpr double kActDefaultFrameMilliseconds = 150;

// --- Keeping the image references in step with the sprite ---

// Where frame `index` of a sprite's frame sequence stands in the file's image lists: 8-bit
// frames count among the 8-bit images, 24-bit frames among the 32-bit ones (the SPR writer puts
// every 8-bit image first). False for an index past the end or a frame of another depth.
struct ActImageRef {
  ActImageType type = ActImageType::kIndexed;
  std::int32_t index = 0;
};
bool ImageRefOfFrame(const FrameSequence& frames, std::size_t index, ActImageRef& ref);

struct ActFixup {
  std::int32_t shifted = 0;  // layers whose image index moved
  std::int32_t cleared = 0;  // layers that showed the deleted image and are empty now
};

// After an image of `ref.type` was inserted at `ref.index`: layers of that type that show an
// image at or after it move up by one.
ActFixup ShiftAfterInsert(ActFile& act, ActImageRef ref);
// After the image at `ref` was deleted: layers that showed it become empty (-1), layers of that
// type that show a later image move down by one.
ActFixup ShiftAfterDelete(ActFile& act, ActImageRef ref);

// The highest image index each type's layers use, against what the sprite has.
struct ActImageUse {
  std::int32_t highestIndexed = -1;  // -1: no layer uses an 8-bit image
  std::int32_t highestRgba = -1;
  std::int32_t indexedImages = 0;  // what the sprite holds
  std::int32_t rgbaImages = 0;
  std::int32_t unknownTypeLayers = 0;  // layers with an image type other than 0 and 1

  bool indexedPresent() const { return highestIndexed < indexedImages; }
  bool rgbaPresent() const { return highestRgba < rgbaImages; }
  bool ok() const { return indexedPresent() && rgbaPresent(); }
};
ActImageUse CheckActImages(const ActFile& act, std::int32_t indexedImages, std::int32_t rgbaImages);
// The same for a frame sequence, counting its 8-bit and 24-bit frames.
ActImageUse CheckActImages(const ActFile& act, const FrameSequence& frames);

}  // namespace tessel
