#include "shell/frame_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessel {
namespace {

// Larger pictures than this are not sprite frames; refusing them keeps a damaged header from
// asking for gigabytes of display memory.
constexpr std::int32_t kMaxDisplaySide = 32768;

}  // namespace

QImage CreateFrameBitmap(const FrameSequence& frames, int index) {
  if (static_cast<std::size_t>(static_cast<unsigned>(index)) >= frames.size()) return {};
  const SpriteFrame& frame = frames[static_cast<std::size_t>(index)];
  const BitmapInfoHeader& info = frame.infoHeader;
  if (info.biWidth <= 0 || info.biHeight <= 0 || info.biWidth > kMaxDisplaySide ||
      info.biHeight > kMaxDisplaySide) {
    return {};
  }

  QImage image;
  if (info.biBitCount == 8) {
    image = QImage(info.biWidth, info.biHeight, QImage::Format_Indexed8);
    if (image.isNull()) return {};
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& e = frame.palette[static_cast<std::size_t>(i)];
      colours[i] = qRgb(e.red, e.green, e.blue);
    }
    image.setColorTable(colours);
  } else if (info.biBitCount == 24) {
    // Frame rows hold blue, green, red per pixel, which is Qt's BGR888 layout.
    image = QImage(info.biWidth, info.biHeight, QImage::Format_BGR888);
    if (image.isNull()) return {};
  } else {
    return {};
  }
  // Row padding included, which QImage::fill leaves alone for 24-bit images.
  std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));

  // The frame's rows are padded to 4 bytes, as are the image's; both strides agree, but the copy
  // is bounded by each buffer on its own so that neither is overrun whatever the header says.
  const auto stride = static_cast<std::size_t>(RowStride(info.biBitCount, info.biWidth));
  const auto rowBytes = std::min(stride, static_cast<std::size_t>(image.bytesPerLine()));
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(PixelArraySize(info), 0));
  const std::size_t available = std::min(wanted, frame.pixels.size());
  const int height = image.height();
  for (int row = 0; row < height; ++row) {
    const std::size_t start = static_cast<std::size_t>(row) * stride;
    if (start >= available) break;
    const std::size_t count = std::min(rowBytes, available - start);
    // Rows are stored bottom-up; the image's first line is the top one.
    std::memcpy(image.scanLine(height - 1 - row), frame.pixels.data() + start, count);
  }
  return image;
}

}  // namespace tessel
