/*
 * Reads and writes sprite animation files and keeps their image numbers in step with the sprite's
 * frames. Decoding checks signature, size and version, then runs ActParser twice over the same
 * bytes: the first walk checks and counts, the memory limit is applied to those counts, and the
 * second walk fills a local ActFile that is moved out at the end. Encoding writes the same fields
 * in the same order, and both directions ask Layout which fields a version has. The remaining
 * functions work on a decoded ActFile: timing, shifting image indices, and comparing them with the
 * images available.
 */
#include "formats/act.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "formats/byte_reader.h"
#include "formats/byte_writer.h"
#include "formats/file_io.h"
#include "formats/limits.h"

namespace tessel {
namespace {

constexpr std::size_t kHeaderSize = 16;  // "AC", version, action count, 10 reserved bytes
// Has to equal the length of ActFrame::unused: Layout::frame() counts with this number, while
// Frame() reads as many bytes as the array holds.
constexpr std::size_t kUnusedSize = 32;
// Four bytes before, x, y and four bytes after: 4 + 4 + 4 + 4.
constexpr std::size_t kAnchorSize = 16;
// The most the header's 16-bit action count can hold; EncodeAct compares with it before narrowing
// the size.
constexpr std::uint32_t kMaxActions = 0xFFFF;

// Any minor number of 1.x passes (0x100 to 0x1FF), but 2.x ends at 0x205, so 0x206 is refused.
bool Supported(std::uint16_t version) {
  return (version >= kActOldestVersion && version < kActVersion20) ||
         (version >= kActVersion20 && version <= kActNewestVersion);
}

// What one record of each kind takes in a file of `version`.
struct Layout {
  std::uint16_t version = 0;

  // A plain number comparison orders versions correctly because the major number is in the high
  // byte: 0x1FF is below 0x200.
  bool v(std::uint16_t at_least) const { return version >= at_least; }
  // Gives 16 bytes for 1.x, 32 from 2.0, 36 for 2.4 and 44 for 2.5. It must agree with what
  // ActParser::Layer reads and PutLayer writes: too large a size would make ReadCount refuse good
  // files.
  std::size_t layer() const {
    std::size_t n = 16;                    // x, y, image, mirror
    if (v(kActVersion20)) n += 4 + 4 + 8;  // tint, scale x, rotation, image type
    if (v(kActVersion24)) n += 4;          // scale y
    if (v(kActVersion25)) n += 8;          // width, height
    return n;
  }
  // A frame without layers or anchors.
  std::size_t frame() const {
    // The unused bytes and the layer count make 36; the event brings it to 40 from 2.0, the anchor
    // count to 44 from 2.3. This is the least a frame can take, which is what ReadCount needs.
    return kUnusedSize + 4 + (v(kActVersion20) ? 4 : 0) + (v(kActVersion23) ? 4 : 0);
  }
};

// Record counts of a whole file, gathered before anything is allocated.
struct Totals {
  // Sums over all actions, kept in 64 bits because many 32-bit counts are added up.
  std::uint64_t frames = 0;
  std::uint64_t layers = 0;
  std::uint64_t anchors = 0;

  // Uses the sizes of the structs in memory, not those of the records in the file; an ActFrame,
  // for one, also holds two vector objects.
  std::uint64_t MemoryNeed(std::uint64_t actions, std::uint64_t events) const {
    return actions * sizeof(ActAction) + frames * sizeof(ActFrame) + layers * sizeof(ActLayer) +
           anchors * sizeof(ActAnchor) + events * sizeof(ActEventName);
  }
};

// Takes the bits over as they are, so NaN and infinity get through; FrameMilliseconds deals with
// them for the interval.
bool ReadF32(ByteReader& r, float& out) {
  std::uint32_t bits = 0;
  if (!r.ReadU32(bits)) return false;
  out = std::bit_cast<float>(bits);
  return true;
}

// The length of the array passed in decides how many bytes are taken, for example 4 for a tint and
// 40 for an event name.
bool ReadArray(ByteReader& r, std::span<std::uint8_t> out) {
  return r.ReadBytes(out);
}

// Reads a count and checks that that many records of at least `recordSize` bytes can follow.
bool ReadCount(ByteReader& r, std::size_t recordSize, std::uint32_t& count) {
  // Dividing the remaining bytes avoids a product that could overflow. With 100 bytes left and
  // 44-byte records, a count of 2 passes and 3 fails; zero passes at the very end of the data.
  return r.ReadU32(count) && count <= r.remaining() / recordSize;
}

// Walks the file once to check its layout and count its records (out == nullptr), or reads it
// into `out`, whose vectors were sized by a first walk. Returns false with `item` set on a
// record that runs past the end.
class ActParser {
 public:
  ActParser(std::span<const std::uint8_t> bytes, Layout layout) : r_(bytes), layout_(layout) {}

  // Both walks go through this same code, so they cannot disagree about the layout. Counts are
  // added to `totals` without clearing it first, so each walk needs a fresh one.
  Status Run(ActFile* out, Totals& totals, std::uint16_t& actionCount, std::uint32_t& eventCount) {
    r_.Seek(4);
    // The result can go unchecked because DecodeAct has already made sure that the 16 header bytes
    // are there.
    r_.ReadU16(actionCount);
    std::array<std::uint8_t, 10> reserved{};
    if (!ReadArray(r_, reserved)) return Truncated(-1);
    // Even an empty action takes 4 bytes, its frame count. With 40 bytes left, 11 actions are
    // refused before anything is resized.
    if (actionCount > r_.remaining() / 4) return Truncated(-1);
    if (out != nullptr) {
      out->reserved = reserved;
      out->actions.resize(actionCount);
    }
    for (std::uint32_t a = 0; a < actionCount; ++a) {
      if (!Action(out != nullptr ? &out->actions[a] : nullptr, totals)) {
        return Truncated(static_cast<std::int32_t>(a));
      }
    }
    eventCount = 0;
    // The event list stands after all actions, so frames are read before the events their indices
    // point to.
    if (layout_.v(kActVersion21)) {
      if (!ReadCount(r_, kActEventNameSize, eventCount)) return Truncated(-1);
      if (out != nullptr) out->events.resize(eventCount);
      for (std::uint32_t e = 0; e < eventCount; ++e) {
        ActEventName name{};
        if (!ReadArray(r_, name)) return Truncated(-1);
        if (out != nullptr) out->events[e] = name;
      }
    }
    if (layout_.v(kActVersion22)) {
      // The intervals have no count of their own: there is one for each action, in action order,
      // after the event list.
      for (std::uint32_t a = 0; a < actionCount; ++a) {
        float interval = 0;
        if (!ReadF32(r_, interval)) return Truncated(-1);
        if (out != nullptr) out->actions[a].interval = interval;
      }
    }
    // The records must use up the bytes exactly; accepting leftovers would lose them when the file
    // is written back.
    if (r_.remaining() != 0) return Status::Fail(FormatError::kTrailingBytes);
    return Status::Ok();
  }

 private:
  static Status Truncated(std::int32_t action) {
    return Status::Fail(FormatError::kTruncatedAct, action);
  }

  bool Action(ActAction* out, Totals& totals) {
    std::uint32_t frameCount = 0;
    if (!ReadCount(r_, layout_.frame(), frameCount)) return false;
    totals.frames += frameCount;
    // The count was bounded by ReadCount, and in the walk that resizes, the total has also passed
    // the memory limit.
    if (out != nullptr) out->frames.resize(frameCount);
    for (std::uint32_t f = 0; f < frameCount; ++f) {
      if (!Frame(out != nullptr ? &out->frames[f] : nullptr, totals)) return false;
    }
    return true;
  }

  bool Frame(ActFrame* out, Totals& totals) {
    ActFrame scratch;
    // The counting walk has no frame to fill, so the fixed fields go into a scratch frame whose
    // vectors stay empty. That keeps this walk free of allocations for layers and anchors.
    ActFrame& frame = out != nullptr ? *out : scratch;
    std::uint32_t layerCount = 0;
    if (!ReadArray(r_, frame.unused) || !ReadCount(r_, layout_.layer(), layerCount)) return false;
    totals.layers += layerCount;
    if (out != nullptr) frame.layers.resize(layerCount);
    for (std::uint32_t i = 0; i < layerCount; ++i) {
      // A new layer for each record, so fields the version lacks keep their defaults, such as a
      // white tint and image type 0.
      ActLayer layer;
      if (!Layer(layer)) return false;
      if (out != nullptr) frame.layers[i] = layer;
    }
    // Comes after the layers in the file, not beside the unused bytes, and before the anchors.
    if (layout_.v(kActVersion20) && !r_.ReadI32(frame.event)) return false;
    if (layout_.v(kActVersion23)) {
      std::uint32_t anchorCount = 0;
      if (!ReadCount(r_, kAnchorSize, anchorCount)) return false;
      totals.anchors += anchorCount;
      if (out != nullptr) frame.anchors.resize(anchorCount);
      for (std::uint32_t i = 0; i < anchorCount; ++i) {
        ActAnchor anchor;
        if (!ReadArray(r_, anchor.before) || !r_.ReadI32(anchor.x) || !r_.ReadI32(anchor.y) ||
            !ReadArray(r_, anchor.after)) {
          return false;
        }
        if (out != nullptr) frame.anchors[i] = anchor;
      }
    }
    return true;
  }

  bool Layer(ActLayer& layer) {
    if (!r_.ReadI32(layer.x) || !r_.ReadI32(layer.y) || !r_.ReadI32(layer.image) ||
        !r_.ReadI32(layer.mirror)) {
      return false;
    }
    if (!layout_.v(kActVersion20)) return true;
    if (!ReadArray(r_, layer.tint) || !ReadF32(r_, layer.scaleX)) return false;
    // Set before the 2.4 check, so that a version with a single scale stretches both ways alike: a
    // stored 1.5 gives 1.5 by 1.5. From 2.4 the next read replaces it.
    layer.scaleY = layer.scaleX;
    if (layout_.v(kActVersion24) && !ReadF32(r_, layer.scaleY)) return false;
    if (!r_.ReadI32(layer.rotation) || !r_.ReadI32(layer.imageType)) return false;
    if (layout_.v(kActVersion25) && (!r_.ReadI32(layer.width) || !r_.ReadI32(layer.height))) {
      return false;
    }
    return true;
  }

  ByteReader r_;
  Layout layout_;
};

void PutF32(ByteWriter& w, float value) {
  w.PutU32(std::bit_cast<std::uint32_t>(value));
}

// Mirrors ActParser::Layer; a change in field order or version check has to be made in both, and
// in Layout::layer().
void PutLayer(ByteWriter& w, const Layout& layout, const ActLayer& layer) {
  w.PutI32(layer.x);
  w.PutI32(layer.y);
  w.PutI32(layer.image);
  w.PutI32(layer.mirror);
  if (!layout.v(kActVersion20)) return;
  w.PutBytes(layer.tint);
  PutF32(w, layer.scaleX);
  // Below 2.4 only scaleX goes out, so a differing scaleY is lost and reads back equal to scaleX.
  if (layout.v(kActVersion24)) PutF32(w, layer.scaleY);
  w.PutI32(layer.rotation);
  w.PutI32(layer.imageType);
  if (layout.v(kActVersion25)) {
    w.PutI32(layer.width);
    w.PutI32(layer.height);
  }
}

// Same order as ActParser::Frame: unused bytes, layers, event, anchors.
void PutFrame(ByteWriter& w, const Layout& layout, const ActFrame& frame) {
  w.PutBytes(frame.unused);
  w.PutU32(static_cast<std::uint32_t>(frame.layers.size()));
  for (const ActLayer& layer : frame.layers)
    PutLayer(w, layout, layer);
  if (layout.v(kActVersion20)) w.PutI32(frame.event);
  if (layout.v(kActVersion23)) {
    w.PutU32(static_cast<std::uint32_t>(frame.anchors.size()));
    for (const ActAnchor& anchor : frame.anchors) {
      w.PutBytes(anchor.before);
      w.PutI32(anchor.x);
      w.PutI32(anchor.y);
      w.PutBytes(anchor.after);
    }
  }
}

// The visitor gets each layer by reference and may change it, but must not add or remove layers
// while the loops run.
template <typename Visit>
void ForEachLayer(ActFile& act, Visit visit) {
  for (ActAction& action : act.actions) {
    for (ActFrame& frame : action.frames) {
      for (ActLayer& layer : frame.layers)
        visit(layer);
    }
  }
}

// Layers from 1.x files carry image type 0 by default, so they count as showing 8-bit images.
bool Shows(const ActLayer& layer, ActImageType type) {
  return layer.image >= 0 && layer.imageType == static_cast<std::int32_t>(type);
}

}  // namespace

std::string ActVersionText(std::uint16_t version) {
  // The minor number is printed in decimal: 0x10A becomes "1.10".
  return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

std::string EventText(const ActEventName& name) {
  // Without a zero byte the search ends at name.end(), and all 40 bytes make up the text.
  const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
  return std::string(name.begin(), end);
}

Status DecodeAct(std::span<const std::uint8_t> bytes, ActFile& out) {
  // The signature is tested before the length: a short file of another kind gives kNotAct, while a
  // bare "AC" gives kTruncatedAct.
  if (bytes.size() < 2 || bytes[0] != 'A' || bytes[1] != 'C')
    return Status::Fail(FormatError::kNotAct);
  if (bytes.size() < kHeaderSize) return Status::Fail(FormatError::kTruncatedAct);
  const auto version = static_cast<std::uint16_t>(bytes[3] << 8 | bytes[2]);
  if (!Supported(version)) return Status::Fail(FormatError::kUnsupportedActVersion);
  const Layout layout{version};

  // First walk: the layout is sound and every count fits the bytes; nothing is allocated.
  Totals totals;
  std::uint16_t actionCount = 0;
  std::uint32_t eventCount = 0;
  Status status = ActParser(bytes, layout).Run(nullptr, totals, actionCount, eventCount);
  if (!status.ok()) return status;
  // Has to stand between the walks, since the second one allocates what the first one counted.
  status = CheckMemoryNeed(totals.MemoryNeed(actionCount, eventCount), bytes.size());
  if (!status.ok()) return status;

  try {
    ActFile act;
    act.version = version;
    // Separate totals, because Run would add the second walk's counts to the first's.
    Totals again;
    status = ActParser(bytes, layout).Run(&act, again, actionCount, eventCount);
    if (!status.ok()) return status;
    // The caller's object changes only here, after the whole file has been read.
    out = std::move(act);
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
  return Status::Ok();
}

Status EncodeAct(const ActFile& act, std::vector<std::uint8_t>& out) {
  if (!Supported(act.version)) return Status::Fail(FormatError::kUnsupportedActVersion);
  // Without this check 65536 actions would be written as a count of 0, followed by 65536 action
  // records.
  if (act.actions.size() > kMaxActions) return Status::Fail(FormatError::kUnsupportedFrame);
  const Layout layout{act.version};
  std::vector<std::uint8_t> bytes;
  ByteWriter w(bytes);
  w.PutU8('A');
  w.PutU8('C');
  w.PutU8(static_cast<std::uint8_t>(act.version & 0xFF));
  w.PutU8(static_cast<std::uint8_t>(act.version >> 8));
  w.PutU16(static_cast<std::uint16_t>(act.actions.size()));
  w.PutBytes(act.reserved);
  for (const ActAction& action : act.actions) {
    w.PutU32(static_cast<std::uint32_t>(action.frames.size()));
    for (const ActFrame& frame : action.frames)
      PutFrame(w, layout, frame);
  }
  if (layout.v(kActVersion21)) {
    w.PutU32(static_cast<std::uint32_t>(act.events.size()));
    for (const ActEventName& name : act.events)
      w.PutBytes(name);
  }
  if (layout.v(kActVersion22)) {
    for (const ActAction& action : act.actions)
      PutF32(w, action.interval);
  }
  // `out` is replaced only once encoding is complete. A std::bad_alloc before that passes to the
  // caller; SaveAct turns it into kOutOfMemory.
  out = std::move(bytes);
  return Status::Ok();
}

Status LoadAct(const std::filesystem::path& path, ActFile& out) {
  std::vector<std::uint8_t> bytes;
  Status status = ReadWholeFile(path, bytes);
  if (!status.ok()) return status;
  return DecodeAct(bytes, out);
}

Status SaveAct(const ActFile& act, const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    Status status = EncodeAct(act, bytes);
    if (!status.ok()) return status;
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
  return WriteFileAtomically(path, bytes);
}

std::filesystem::path ActionFileBeside(const std::filesystem::path& sprite) {
  const std::filesystem::path::string_type ext = sprite.extension().native();
  // Only an extension in full capitals counts as upper case; a name ending in ".Spr" tries ".act"
  // first.
  const bool upper = ext.size() == 4 && ext[1] == 'S' && ext[2] == 'P' && ext[3] == 'R';
  std::filesystem::path first = sprite;
  first.replace_extension(upper ? ".ACT" : ".act");
  std::filesystem::path second = sprite;
  second.replace_extension(upper ? ".act" : ".ACT");
  std::error_code ec;
  // With the error_code argument a failed lookup counts as not found instead of throwing.
  if (std::filesystem::is_regular_file(first, ec)) return first;
  if (std::filesystem::is_regular_file(second, ec)) return second;
  return {};
}

double FrameMilliseconds(const ActFile& act, std::size_t action) {
  if (act.version < kActVersion22 || action >= act.actions.size()) {
    return kActDefaultFrameMilliseconds;
  }
  // An interval of 4 ticks gives 100 ms. Infinity falls back to the default too, as does an action
  // index past the end above.
  const double interval = act.actions[action].interval;
  if (!std::isfinite(interval) || interval <= 0) return kActDefaultFrameMilliseconds;
  return interval * kActTickMilliseconds;
}

bool ImageRefOfFrame(const FrameSequence& frames, std::size_t index, ActImageRef& ref) {
  if (index >= frames.size()) return false;
  const std::uint16_t bits = frames[index].infoHeader.biBitCount;
  if (bits != 8 && bits != 24) return false;
  // Counts the earlier frames of the same depth. With depths 8, 24, 8, 24, index 3 has one 24-bit
  // frame before it and becomes kRgba, 1.
  std::int32_t before = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (frames[i].infoHeader.biBitCount == bits) ++before;
  }
  ref.type = bits == 8 ? ActImageType::kIndexed : ActImageType::kRgba;
  ref.index = before;
  return true;
}

ActFixup ShiftAfterInsert(ActFile& act, ActImageRef ref) {
  ActFixup fixup;
  ForEachLayer(act, [&](ActLayer& layer) {
    // The upper bound keeps the increment from overflowing; a layer at INT32_MAX stays as it is
    // and is not counted. Inserting at 2 turns images 1, 2, 5 into 1, 3, 6, with 2 shifted.
    if (Shows(layer, ref.type) && layer.image >= ref.index && layer.image < INT32_MAX) {
      ++layer.image;
      ++fixup.shifted;
    }
  });
  return fixup;
}

ActFixup ShiftAfterDelete(ActFile& act, ActImageRef ref) {
  ActFixup fixup;
  ForEachLayer(act, [&](ActLayer& layer) {
    if (!Shows(layer, ref.type)) return;
    // Deleting image 2 turns images 1, 2, 5 into 1, -1, 4, with one cleared and one shifted.
    if (layer.image == ref.index) {
      layer.image = -1;
      ++fixup.cleared;
    } else if (layer.image > ref.index) {
      --layer.image;
      ++fixup.shifted;
    }
  });
  return fixup;
}

// Gathers the highest index per type and leaves the verdict to ActImageUse: a highest index of 7
// needs 8 images. Loops by hand because ForEachLayer takes an ActFile it may change.
ActImageUse CheckActImages(const ActFile& act, std::int32_t indexedImages,
                           std::int32_t rgbaImages) {
  ActImageUse use;
  use.indexedImages = indexedImages;
  use.rgbaImages = rgbaImages;
  for (const ActAction& action : act.actions) {
    for (const ActFrame& frame : action.frames) {
      for (const ActLayer& layer : frame.layers) {
        // Empty layers are skipped before the type is looked at, so an odd type on them is not
        // counted as unknown.
        if (layer.image < 0) continue;
        if (layer.imageType == static_cast<std::int32_t>(ActImageType::kIndexed)) {
          use.highestIndexed = std::max(use.highestIndexed, layer.image);
        } else if (layer.imageType == static_cast<std::int32_t>(ActImageType::kRgba)) {
          use.highestRgba = std::max(use.highestRgba, layer.image);
        } else {
          ++use.unknownTypeLayers;
        }
      }
    }
  }
  return use;
}

ActImageUse CheckActImages(const ActFile& act, const FrameSequence& frames) {
  std::int32_t indexed = 0;
  std::int32_t rgba = 0;
  for (const SpriteFrame& frame : frames) {
    // Frames of any other depth count in neither list, in line with ImageRefOfFrame.
    if (frame.infoHeader.biBitCount == 8) ++indexed;
    if (frame.infoHeader.biBitCount == 24) ++rgba;
  }
  return CheckActImages(act, indexed, rgba);
}

}  // namespace tessel
