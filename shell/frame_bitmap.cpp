#include "shell/frame_bitmap.h"

#include <memory>

#include "render/render.h"

namespace tessel {

QImage CreateFrameBitmap(const FrameSequence& frames, int index, bool transparency) {
  if (static_cast<std::size_t>(static_cast<unsigned>(index)) >= frames.size()) return {};
  auto rendered = std::make_unique<RgbaImage>(RenderFrame(
      frames[static_cast<std::size_t>(index)], RenderOptions{.transparency = transparency}));
  if (rendered->empty()) return {};
  // The image shares the rendered pixels instead of copying them (a large frame is hundreds of
  // megabytes) and frees them with its last copy.
  RgbaImage* pixels = rendered.release();
  QImage image(
      pixels->pixels.data(), pixels->width, pixels->height,
      static_cast<qsizetype>(pixels->width) * 4, QImage::Format_RGBA8888,
      [](void* owned) { delete static_cast<RgbaImage*>(owned); }, pixels);
  if (image.isNull()) delete pixels;
  return image;
}

}  // namespace tessel
