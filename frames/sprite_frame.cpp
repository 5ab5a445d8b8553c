/*
 * Holds the size rules for pixel arrays, the default headers of a new frame and the removal of
 * frames from a sequence. MakeFrame works through ResetFrame, which takes the array length and the
 * header sizes from one RowStride result so that they agree.
 */
#include "frames/sprite_frame.h"

namespace tessel {

FrameSequence g_frames;

// Adding 3 before the whole-number division rounds up to a multiple of 4: 5 pixels at 24 bits are
// 15 bytes and give 16.
std::int64_t RowStride(std::int64_t bitCount, std::int64_t width) {
  return (bitCount / 8 * width + 3) / 4 * 4;
}

std::int64_t PixelArraySize(const BitmapInfoHeader& info) {
  if (info.biSizeImage != 0) return info.biSizeImage;
  const std::int64_t size = RowStride(info.biBitCount, info.biWidth) * info.biHeight;
  return size > 0 ? size : 0;
}

void ResetFrame(SpriteFrame& frame, std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                const Palette& palette) {
  const std::int64_t size = RowStride(bitCount, width) * height;
  // Only 8-bit frames count a colour table before the pixels, which start at 14 + 40 + 1024 =
  // 1078, or at 54 for 24 bits.
  const std::uint32_t offset =
      kFileHeaderSize + kInfoHeaderSize + (bitCount == 8 ? kPaletteBytes : 0);
  frame.fileHeader = {};
  frame.fileHeader.bfType = kBitmapSignature;
  frame.fileHeader.bfOffBits = offset;
  frame.fileHeader.bfSize = static_cast<std::uint32_t>(offset + size);
  frame.infoHeader = {};
  frame.infoHeader.biSize = kInfoHeaderSize;
  frame.infoHeader.biWidth = width;
  frame.infoHeader.biHeight = height;
  frame.infoHeader.biPlanes = 1;
  frame.infoHeader.biBitCount = bitCount;
  frame.infoHeader.biSizeImage = bitCount == 8 ? static_cast<std::uint32_t>(size) : 0;
  frame.palette = palette;
  // The size must not be negative, as the cast would turn it into a huge count.
  frame.pixels.assign(static_cast<std::size_t>(size), 0);
  frame.alpha.clear();
}

SpriteFrame MakeFrame(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                      const Palette& palette) {
  SpriteFrame frame;
  ResetFrame(frame, width, height, bitCount, palette);
  return frame;
}

void ClearFrames(FrameSequence& frames) {
  frames.clear();
}

void ClearFrames() {
  ClearFrames(g_frames);
}

std::int32_t DeleteFrame(FrameSequence& frames, std::uint32_t index) {
  if (index >= frames.size()) return static_cast<std::int32_t>(frames.size());
  frames.erase(frames.begin() + index);
  return static_cast<std::int32_t>(frames.size());
}

std::int32_t DeleteFrame(std::uint32_t index) {
  return DeleteFrame(g_frames, index);
}

}  // namespace tessel
