/*
 * Assembles a BMP from a layout, building the info header, masks and colour table first because
 * the file header's size and default pixel offset depend on their length, and writing the fields
 * without checking that they agree.
 */
#include "bmp/bmp_builder.h"

#include "formats/byte_writer.h"

namespace tessel::test {

std::vector<std::uint8_t> BuildBmp(const BmpLayout& layout) {
  std::vector<std::uint8_t> info;
  ByteWriter w(info);
  w.PutU32(layout.biSize);
  w.PutI32(layout.biWidth);
  w.PutI32(layout.biHeight);
  w.PutU16(1);
  w.PutU16(layout.biBitCount);
  w.PutU32(layout.biCompression);
  w.PutU32(layout.biSizeImage);
  w.PutI32(2835);
  w.PutI32(2835);
  w.PutU32(layout.biClrUsed);
  w.PutU32(0);
  for (std::uint32_t m : layout.masks)
    w.PutU32(m);
  // A 108-byte header with four masks has 56 bytes here and gains 52 zeros. A biSize below 40
  // still gets all 40 bytes.
  if (layout.biSize > 40 && info.size() < layout.biSize) info.resize(layout.biSize, 0);
  for (const PaletteEntry& e : layout.table) {
    w.PutU8(e.blue);
    w.PutU8(e.green);
    w.PutU8(e.red);
    w.PutU8(e.fourth);
  }
  const auto offset =
      layout.bfOffBits.value_or(static_cast<std::uint32_t>(kFileHeaderSize + info.size()));
  std::vector<std::uint8_t> file;
  ByteWriter f(file);
  f.PutU16(layout.bfType);
  f.PutU32(static_cast<std::uint32_t>(kFileHeaderSize + info.size() + layout.pixels.size()));
  f.PutU16(0);
  f.PutU16(0);
  f.PutU32(offset);
  f.PutBytes(info);
  f.PutBytes(layout.pixels);
  return file;
}

std::vector<PaletteEntry> RampTable(int n) {
  std::vector<PaletteEntry> table;
  for (int i = 0; i < n; ++i) {
    // Values wrap at 256: entry 200 has green 400 - 256 = 144 and red 600 - 512 = 88.
    table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                     static_cast<std::uint8_t>(3 * i), 0});
  }
  return table;
}

}  // namespace tessel::test
