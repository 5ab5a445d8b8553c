/*
 * Turns composed RGBA frames into a looping GIF in memory with giflib and saves it through
 * WriteFileAtomically. EncodeGif settles on one 256-entry colour table for all frames, either the
 * given palette or one chosen from a histogram of their opaque pixels. A single ColourMapper then
 * turns pixels into table indices while PutFrame writes them row by row. Entry 0 stands for
 * transparency throughout, so opaque pixels get entries 1 to 255. The caller's vector is assigned
 * only after giflib has closed the file successfully.
 */
#include "render/gif/gif_export.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "formats/file_io.h"

namespace tessel {
namespace {

// 0xRRGGBB
using Rgb = std::uint32_t;

Rgb Key(const std::uint8_t* p) {
  return Rgb{p[0]} << 16 | Rgb{p[1]} << 8 | p[2];
}
// `which` is 0 for red, 1 for green and 2 for blue: Channel(0x102030, 1) shifts by 8 and gives
// 0x20.
int Channel(Rgb c, int which) {
  return static_cast<int>(c >> (16 - 8 * which) & 0xFF);
}

// A GIF colour table: entry 0 is the transparent one, entries 1..count-1 are colours.
struct GifPalette {
  std::array<GifColorType, 256> colours{};
  // Starts at 1 because entry 0 is reserved; a palette still at 1 has no colours, and the mapper
  // then answers 0 for all pixels.
  int count = 1;
};

// Maps pixels to palette entries: exact colours through the table, others to the nearest entry
// (plain RGB distance), remembered per colour.
class ColourMapper {
 public:
  explicit ColourMapper(const GifPalette& palette) : palette_(palette) {
    // The first entry of each colour wins, as in the sprite's own palette; entry 0 is never
    // chosen for an opaque pixel, even when another entry repeats its colour.
    for (int i = palette.count - 1; i >= 1; --i) {
      const GifColorType& c = palette.colours[static_cast<std::size_t>(i)];
      const Rgb key = Rgb{c.Red} << 16 | Rgb{c.Green} << 8 | c.Blue;
      // Walking down lets lower entries overwrite higher ones: if 5 and 9 hold the same colour, 9
      // is stored first and 5 replaces it.
      known_[key] = static_cast<std::uint8_t>(i);
    }
  }

  std::uint8_t Index(const std::uint8_t* rgba) {
    // Alpha is tested before any lookup because the key leaves it out: with the threshold at 128,
    // alpha 127 gives 0 and alpha 128 goes on to the colour search.
    if (rgba[3] < kGifOpaqueFrom || palette_.count < 2) return 0;
    const Rgb key = Key(rgba);
    // Neighbours mostly share a colour: ask the table only when it changes.
    if (key == lastKey_ && haveLast_) return lastIndex_;
    haveLast_ = true;
    lastKey_ = key;
    if (const auto it = known_.find(key); it != known_.end()) return lastIndex_ = it->second;
    std::uint8_t best = 1;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 1; i < palette_.count; ++i) {
      const GifColorType& c = palette_.colours[static_cast<std::size_t>(i)];
      const int dr = c.Red - rgba[0];
      const int dg = c.Green - rgba[1];
      const int db = c.Blue - rgba[2];
      const int d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the lowest entry on a tie. The largest distance, 3 x 255 x 255
      // = 195075, fits an int.
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<std::uint8_t>(i);
      }
    }
    // Storing the answer means the scan of the palette runs once per distinct colour, however many
    // pixels and frames use it.
    known_[key] = best;
    return lastIndex_ = best;
  }

 private:
  // Held by reference, so the palette has to outlive the mapper; EncodeGif declares it first.
  const GifPalette& palette_;
  // Needed because lastKey_ starts as 0, which is also black: without the flag a first black pixel
  // would match it and come out as index 0, transparent.
  bool haveLast_ = false;
  Rgb lastKey_ = 0;
  std::uint8_t lastIndex_ = 0;
  std::unordered_map<Rgb, std::uint8_t> known_;
};

GifPalette FromSpritePalette(const Palette& palette) {
  GifPalette out;
  for (std::size_t i = 0; i < 256; ++i)
    out.colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
  out.count = 256;
  return out;
}

struct Counted {
  Rgb colour;
  std::uint64_t count;
};

// Median cut: the box of colours with the widest channel is split at the pixel-count median of
// that channel until there are `boxes` boxes or none can be split; each box gives the
// count-weighted mean of its colours.
std::vector<Rgb> MedianCut(std::vector<Counted> colours, std::size_t boxes) {
  struct Box {
    std::size_t begin, end;
  };
  auto widest = [&](const Box& b, int& channel) {
    int best = -1;
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 255, hi = 0;
      for (std::size_t i = b.begin; i < b.end; ++i) {
        lo = std::min(lo, Channel(colours[i].colour, ch));
        hi = std::max(hi, Channel(colours[i].colour, ch));
      }
      // A strict comparison from -1: the channel is set even for a width of 0, and on a tie red
      // goes before green and green before blue.
      if (hi - lo > best) best = hi - lo, channel = ch;
    }
    return best;
  };
  std::vector<Box> list = {{0, colours.size()}};
  while (list.size() < boxes) {
    std::size_t pick = list.size();
    int pickChannel = 0;
    int pickWidth = 0;
    for (std::size_t b = 0; b < list.size(); ++b) {
      int channel = 0;
      const int width = list[b].end - list[b].begin > 1 ? widest(list[b], channel) : 0;
      if (width > pickWidth) pick = b, pickWidth = width, pickChannel = channel;
    }
    if (pick == list.size()) break;  // every box holds one colour
    Box& box = list[pick];
    const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [&](const Counted& a, const Counted& b) {
      return Channel(a.colour, pickChannel) < Channel(b.colour, pickChannel);
    });
    std::uint64_t total = 0;
    for (auto it = first; it != last; ++it)
      total += it->count;
    std::uint64_t seen = 0;
    // Colours go to the lower half while their pixels stay within half the total. Counts 1, 1, 1,
    // 1 split after the second; for 5, 1, 1, 1 the first alone exceeds 4, so the max below moves
    // the split past it. Both halves thus keep at least one colour.
    std::size_t split = box.begin;
    while (split + 1 < box.end && seen + colours[split].count <= total / 2)
      seen += colours[split++].count;
    split = std::max(split, box.begin + 1);
    // Built while box.end still holds the old end. The push_back has to come last, since it may
    // reallocate the list and leave `box` dangling.
    const Box upper{split, box.end};
    box.end = split;
    list.push_back(upper);
  }
  std::vector<Rgb> out;
  for (const Box& b : list) {
    std::uint64_t sum[3] = {0, 0, 0};
    std::uint64_t n = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      for (int ch = 0; ch < 3; ++ch)
        sum[ch] += Channel(colours[i].colour, ch) * colours[i].count;
      n += colours[i].count;
    }
    Rgb c = 0;
    // Adding n / 2 rounds to the nearest value: 10 counted 3 times and 20 counted once sum to 50,
    // and (50 + 2) / 4 gives 13.
    for (int ch = 0; ch < 3; ++ch)
      c = c << 8 | static_cast<Rgb>((sum[ch] + n / 2) / n);
    out.push_back(c);
  }
  return out;
}

// A palette for the frames: their own colours when at most 255 are opaque, otherwise a median
// cut of them.
GifPalette ChoosePalette(const std::vector<RgbaImage>& frames) {
  std::unordered_map<Rgb, std::uint64_t> histogram;
  for (const RgbaImage& frame : frames) {
    for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
      // The same threshold as in ColourMapper::Index, so colours of pixels that end up transparent
      // take no room in the table.
      if (frame.pixels[i + 3] >= kGifOpaqueFrom) ++histogram[Key(&frame.pixels[i])];
    }
  }
  std::vector<Counted> colours;
  colours.reserve(histogram.size());
  for (const auto& [colour, count] : histogram)
    colours.push_back({colour, count});
  // The hash map's iteration order is unspecified; sorting by colour keeps it from deciding the
  // order of the table or how median cut breaks ties.
  std::sort(colours.begin(), colours.end(),
            [](const Counted& a, const Counted& b) { return a.colour < b.colour; });
  std::vector<Rgb> chosen;
  if (colours.size() <= 255) {
    for (const Counted& c : colours)
      chosen.push_back(c.colour);
  } else {
    chosen = MedianCut(std::move(colours), 255);
  }
  GifPalette palette;
  for (const Rgb c : chosen) {
    // The count doubles as the next free index, so colours start at entry 1, and 255 of them end
    // at entry 255 with a count of 256.
    palette.colours[static_cast<std::size_t>(palette.count++)] = {static_cast<GifByteType>(c >> 16),
                                                                  static_cast<GifByteType>(c >> 8),
                                                                  static_cast<GifByteType>(c)};
  }
  return palette;
}

// The write callback given to EGifOpen, which keeps the vector's address in UserData. An exception
// must not pass through giflib's C code, so running out of memory becomes a count of 0, which
// giflib takes as a failed write.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

// Closes the file on every path out of EncodeGif.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    if (gif != nullptr) EGifCloseFile(gif, nullptr);
  }
};

// Must come after the screen descriptor and before the first frame. The extension has two blocks,
// the 11-byte identifier and the loop data, and then a terminator.
bool PutLoop(GifFileType* gif) {
  static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  GifByteType loop[3] = {1, 0, 0};  // sub-block 1: repeat count 0, for ever
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

// Writes one full-canvas image. The control extension goes first because it applies to the image
// that follows it. `row` is scratch space that must hold at least frame.width entries.
bool PutFrame(GifFileType* gif, const RgbaImage& frame, int delay, ColourMapper& mapper,
              std::vector<GifPixelType>& row) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_BACKGROUND;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = 0;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
      GIF_OK) {
    return false;
  }
  // No colour map of its own (the null), so the indices refer to the file's global table.
  if (EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, nullptr) != GIF_OK) {
    return false;
  }
  const auto width = static_cast<std::size_t>(frame.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(frame.height); ++y) {
    const std::uint8_t* in = frame.pixels.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x)
      row[x] = mapper.Index(in + x * 4);
    if (EGifPutLine(gif, row.data(), frame.width) != GIF_OK) return false;
  }
  return true;
}

}  // namespace

// The negated test also catches NaN. Clamping happens on the double, before the cast, so a huge
// time can't overflow the int. 25 ms gives floor(3.0) = 3, while 14 ms gives floor(1.9) = 1 and is
// raised to 2.
int GifDelay(double milliseconds) {
  if (!(milliseconds > 0)) return kGifShortestDelay;
  const double centiseconds = std::floor(milliseconds / 10 + 0.5);
  return static_cast<int>(std::clamp(centiseconds, double{kGifShortestDelay}, 65535.0));
}

Status EncodeGif(const std::vector<RgbaImage>& frames, const std::vector<double>& milliseconds,
                 const Palette* palette, std::vector<std::uint8_t>& out) {
  if (frames.empty() || frames.front().empty()) return Status::Fail(FormatError::kNoFrames);
  const int width = frames.front().width;
  const int height = frames.front().height;
  // PutFrame reads rows without checking bounds and shares one row buffer, so all sizes and array
  // lengths are settled here.
  for (const RgbaImage& f : frames) {
    if (f.width != width || f.height != height ||
        f.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
      return Status::Fail(FormatError::kUnsupportedFrame);
    }
  }
  try {
    const GifPalette colours =
        palette != nullptr ? FromSpritePalette(*palette) : ChoosePalette(frames);
    ColourMapper mapper(colours);
    // Declared before `closer` so that it is destroyed after it: on an early return the closer
    // still closes the file, and giflib may write its last bytes here.
    std::vector<std::uint8_t> bytes;
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    int error = 0;
    GifCloser closer{EGifOpen(&bytes, WriteToVector, &error)};
    if (closer.gif == nullptr) return Status::Fail(FormatError::kWriteFailed);
    // Delays, transparency and looping are extensions of GIF89a, hence the newer version.
    EGifSetGifVersion(closer.gif, true);
    // Giflib takes only powers of two as a map size, so the full 256 entries are passed even when
    // fewer are in use; the rest stay black.
    ColorMapObject* map = GifMakeMapObject(256, colours.colours.data());
    if (map == nullptr) return Status::Fail(FormatError::kOutOfMemory);
    const int screen = EGifPutScreenDesc(closer.gif, width, height, 8, 0, map);
    GifFreeMapObject(map);  // the file keeps its own copy
    if (screen != GIF_OK || !PutLoop(closer.gif)) return Status::Fail(FormatError::kWriteFailed);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const double ms = i < milliseconds.size() ? milliseconds[i] : kActDefaultFrameMilliseconds;
      if (!PutFrame(closer.gif, frames[i], GifDelay(ms), mapper, row)) {
        return Status::Fail(FormatError::kWriteFailed);
      }
    }
    // Closing writes the file's trailer, so the bytes are complete only afterwards. The closer is
    // emptied first because EGifCloseFile frees the file even when it fails, and a second close
    // would touch freed memory.
    GifFileType* gif = closer.gif;
    closer.gif = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK) return Status::Fail(FormatError::kWriteFailed);
    out = std::move(bytes);
  } catch (const std::bad_alloc&) {
    return Status::Fail(FormatError::kOutOfMemory);
  }
  return Status::Ok();
}

// False for an empty sequence too; `palette` is then left as it was.
bool IndexedOnlyPalette(const FrameSequence& frames, Palette& palette) {
  const SpriteFrame* last = nullptr;
  for (const SpriteFrame& frame : frames) {
    if (frame.infoHeader.biBitCount != 8) return false;
    last = &frame;
  }
  if (last == nullptr) return false;
  palette = last->palette;
  return true;
}

// Nothing is written to `path` until composing and encoding have both succeeded.
Status SaveActionGif(const ActFile& act, std::size_t action, const ActionImages& images,
                     const Palette* palette, int scale, const std::filesystem::path& path) {
  ComposedAction composed;
  Status status = ComposeAction(act, action, images, scale, composed);
  if (!status.ok()) return status;
  std::vector<std::uint8_t> bytes;
  status = EncodeGif(composed.frames, composed.milliseconds, palette, bytes);
  if (!status.ok()) return status;
  return WriteFileAtomically(path, bytes);
}

}  // namespace tessel
