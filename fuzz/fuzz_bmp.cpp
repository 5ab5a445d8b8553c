// Any bytes given to the BMP reader either fail cleanly or give a frame that the rest of the
// program can rely on: 8 or 24 bits, bottom-up, within the size limits, with at least the pixel
// bytes its headers promise, and an alpha plane of exactly one byte per pixel when there is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/bmp.h"
#include "fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessel::SpriteFrame frame;
  bool hasColourTable = false;
  const tessel::Status s = tessel::DecodeBmp(std::span(data, size), frame, hasColourTable);
  if (!s.ok()) return 0;
  const tessel::BitmapInfoHeader& info = frame.infoHeader;
  if (info.biBitCount != 8 && info.biBitCount != 24) std::abort();
  if (info.biWidth < 1 || info.biWidth > 65535 || info.biHeight < 1 || info.biHeight > 65535) {
    std::abort();
  }
  if (frame.pixels.size() < static_cast<std::size_t>(tessel::PixelArraySize(info))) std::abort();
  if (!frame.alpha.empty() &&
      frame.alpha.size() != static_cast<std::size_t>(info.biWidth) * info.biHeight) {
    std::abort();
  }
  // What was read must also be writable, and read back as the same picture.
  const auto bytes = tessel::EncodeFrameBmp(frame);
  tessel::SpriteFrame back;
  bool backHasTable = false;
  if (!tessel::DecodeBmp(bytes, back, backHasTable).ok()) std::abort();
  if (back.infoHeader.biWidth != info.biWidth || back.infoHeader.biHeight != info.biHeight ||
      back.infoHeader.biBitCount != info.biBitCount || back.alpha != frame.alpha) {
    std::abort();
  }
  return 0;
}
