// Third-party BMP files (ImageMagick, Pillow and hand-built forms, see tests/data/bmp/
// make_fixtures.sh) against the pixels Pillow decodes from them, and frames we write against
// what Pillow reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/file_io.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// An image as Pillow saw it: mode, size, palette (P only) and pixels, top row first.
struct PillowImage {
  std::string mode;
  int width = 0;
  int height = 0;
  std::vector<int> palette;  // red, green, blue per entry
  std::vector<int> pixels;   // channels per pixel: 1 (P), 3 (RGB), 4 (RGBA)
};

bool ReadPillowImage(std::istream& in, PillowImage& image) {
  if (!(in >> image.mode >> image.width >> image.height)) return false;
  if (image.mode == "P") {
    int entries = 0;
    in >> entries;
    image.palette.resize(static_cast<std::size_t>(entries) * 3);
    for (int& v : image.palette)
      in >> v;
  }
  const int channels = image.mode == "P" ? 1 : image.mode == "RGB" ? 3 : 4;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * channels);
  for (int& v : image.pixels)
    in >> v;
  return static_cast<bool>(in);
}

// Compares a decoded frame with Pillow's view of the same picture, pixel by pixel.
void ExpectSameImage(const SpriteFrame& frame, const PillowImage& want, const std::string& name) {
  const BitmapInfoHeader& info = frame.infoHeader;
  ASSERT_EQ(info.biWidth, want.width) << name;
  ASSERT_EQ(info.biHeight, want.height) << name;
  ASSERT_GE(frame.pixels.size(), static_cast<std::size_t>(PixelArraySize(info))) << name;
  const bool indexed = want.mode == "P";
  ASSERT_EQ(info.biBitCount, indexed ? 8 : 24) << name;
  const auto stride = static_cast<std::size_t>(RowStride(info.biBitCount, info.biWidth));
  const int channels = indexed ? 1 : want.mode == "RGB" ? 3 : 4;
  if (indexed) {
    for (std::size_t e = 0; e < want.palette.size() / 3; ++e) {
      const PaletteEntry& p = frame.palette[e];
      EXPECT_EQ(p.red, want.palette[3 * e]) << name << " palette entry " << e;
      EXPECT_EQ(p.green, want.palette[3 * e + 1]) << name << " palette entry " << e;
      EXPECT_EQ(p.blue, want.palette[3 * e + 2]) << name << " palette entry " << e;
    }
  }
  EXPECT_EQ(frame.alpha.empty(), channels != 4) << name;
  for (int top = 0; top < want.height; ++top) {
    const std::size_t y = static_cast<std::size_t>(want.height - 1 - top);  // frames are bottom-up
    for (int x = 0; x < want.width; ++x) {
      const int* w = &want.pixels[(static_cast<std::size_t>(top) * want.width + x) * channels];
      const std::uint8_t* p =
          &frame.pixels[y * stride + static_cast<std::size_t>(x) * (indexed ? 1 : 3)];
      const std::string at = name + " pixel " + std::to_string(x) + "," + std::to_string(top);
      if (indexed) {
        EXPECT_EQ(p[0], w[0]) << at;
        continue;
      }
      EXPECT_EQ(p[2], w[0]) << at << " red";
      EXPECT_EQ(p[1], w[1]) << at << " green";
      EXPECT_EQ(p[0], w[2]) << at << " blue";
      if (channels == 4 && !frame.alpha.empty()) {
        EXPECT_EQ(frame.alpha[y * static_cast<std::size_t>(want.width) + x], w[3])
            << at << " alpha";
      }
    }
  }
}

struct Fixture {
  const char* name;
  bool hasColourTable;
  bool keepsHeaders;  // the file is in the frame layout already: its headers stay as they are
};

const Fixture kFixtures[] = {
    {"pil_8bit_short_table_5x3", true, true},
    {"im_8bit_7x4", true, true},
    {"im_v5_8bit_7x4", true, false},
    {"hand_v4_24bit_7x4", false, false},
    {"im_4bit_5x3", true, false},
    {"im_1bit_5x3", true, false},
    {"im_rle8_7x4", true, false},
    {"hand_rle4_5x3", true, false},
    {"pil_24bit_7x4", false, true},
    {"pil_32bit_alpha_7x4", false, false},
    {"im_v5_32bit_alpha_7x4", false, false},
    {"im_v5_16bit_565_7x4", false, false},
    {"hand_16bit_555_7x4", false, false},
    {"hand_topdown_8bit_5x3", true, false},
    {"hand_topdown_24bit_7x4", false, false},
};

TEST(BmpFixtures, DecodeToThePixelsPillowSees) {
  const auto dir = test::DataDir() / "bmp";
  for (const Fixture& f : kFixtures) {
    const std::string name = f.name;
    std::ifstream expected(dir / (name + ".txt"));
    PillowImage want;
    ASSERT_TRUE(ReadPillowImage(expected, want)) << name;
    const std::vector<std::uint8_t> bytes = test::ReadBytes(dir / (name + ".bmp"));
    SpriteFrame frame;
    bool hasTable = false;
    const Status s = DecodeBmp(bytes, frame, hasTable);
    ASSERT_TRUE(s.ok()) << name << ": " << Describe(s);
    EXPECT_EQ(hasTable, f.hasColourTable) << name;
    ExpectSameImage(frame, want, name);

    const BitmapInfoHeader& info = frame.infoHeader;
    EXPECT_EQ(info.biSize, 40u) << name;
    EXPECT_EQ(info.biCompression, 0u) << name;
    EXPECT_EQ(info.biPlanes, 1) << name;
    if (!f.keepsHeaders) {
      // Plain headers, as for a frame made from scratch, with the file's resolution.
      SpriteFrame plain = MakeFrame(info.biWidth, info.biHeight, info.biBitCount, Palette{});
      plain.infoHeader.biXPelsPerMeter = info.biXPelsPerMeter;
      plain.infoHeader.biYPelsPerMeter = info.biYPelsPerMeter;
      EXPECT_EQ(frame.fileHeader, plain.fileHeader) << name;
      EXPECT_EQ(info, plain.infoHeader) << name;
    }
  }
}

TEST(BmpFixtures, KeptHeadersAreTheFilesOwn) {
  const auto dir = test::DataDir() / "bmp";
  // 24-bit with pixels at byte 54: the file header comes back as the file has it.
  SpriteFrame frame;
  bool hasTable = true;
  ASSERT_TRUE(DecodeBmp(test::ReadBytes(dir / "pil_24bit_7x4.bmp"), frame, hasTable).ok());
  EXPECT_FALSE(hasTable);
  EXPECT_EQ(frame.fileHeader.bfOffBits, 54u);
  EXPECT_EQ(frame.fileHeader.bfSize, 150u);
  EXPECT_EQ(frame.infoHeader.biSizeImage, 96u);
  EXPECT_EQ(frame.infoHeader.biXPelsPerMeter, 3780);
  EXPECT_EQ(frame.palette, Palette{});

  // Six colours: the rest of the palette is zero, and the frame no longer claims only six
  // entries, since it holds 256 from now on.
  ASSERT_TRUE(
      DecodeBmp(test::ReadBytes(dir / "pil_8bit_short_table_5x3.bmp"), frame, hasTable).ok());
  EXPECT_TRUE(hasTable);
  EXPECT_EQ(frame.fileHeader.bfOffBits, 14u + 40 + 6 * 4);
  EXPECT_EQ(frame.infoHeader.biClrUsed, 0u);
  EXPECT_EQ(frame.palette[5], (PaletteEntry{90, 0, 90, 0}));
  for (int e = 6; e < 256; ++e)
    EXPECT_EQ(frame.palette[e], PaletteEntry{}) << "entry " << e;
}

// --- Frames we write, read back by us and by Pillow -------------------------------------------

std::vector<SpriteFrame> RoundTripFrames() {
  std::vector<SpriteFrame> frames;
  for (int width : {1, 2, 3, 5, 7})
    frames.push_back(test::PatternFrame(width, 3, 8, width));
  for (int width : {1, 2, 5})
    frames.push_back(test::PatternFrame(width, 2, 24, width));
  frames.push_back(test::PatternFrame(5, 3, 24, 4, /*withAlpha=*/true));
  frames.push_back(test::PatternFrame(1, 1, 24, 9, /*withAlpha=*/true));
  // Header fields a frame may carry from a file of its own.
  SpriteFrame tagged = test::PatternFrame(6, 4, 8, 2);
  tagged.fileHeader.bfReserved1 = 7;
  tagged.infoHeader.biXPelsPerMeter = 2835;
  tagged.infoHeader.biClrUsed = 16;
  tagged.infoHeader.biClrImportant = 3;
  frames.push_back(tagged);
  SpriteFrame roomy = test::PatternFrame(3, 2, 8, 3);  // biSizeImage above the padded size
  roomy.infoHeader.biSizeImage = 12;
  roomy.pixels.resize(12, 0xAB);
  frames.push_back(roomy);
  SpriteFrame tableIn24 = test::PatternFrame(4, 2, 24, 6);
  tableIn24.infoHeader.biClrUsed = 5;
  frames.push_back(tableIn24);
  return frames;
}

TEST(BmpRoundTrip, EveryWrittenFrameReadsBackIdentical) {
  test::TempDir dir;
  for (const SpriteFrame& frame : RoundTripFrames()) {
    const std::string name =
        std::to_string(frame.infoHeader.biWidth) + "x" + std::to_string(frame.infoHeader.biHeight) +
        "@" + std::to_string(frame.infoHeader.biBitCount) + (frame.alpha.empty() ? "" : "+alpha");
    FrameSequence one{frame};
    ASSERT_TRUE(SaveFrameBmp(one, 0, dir / "f.bmp")) << name;
    FrameSequence back;
    ASSERT_EQ(LoadBmpFrame(back, 0, dir / "f.bmp", true), 1) << name;
    SpriteFrame want = frame;
    if (frame.alpha.empty()) {
      // The frame layout: the file header tells where the pixels are in the file.
      const auto n = static_cast<std::uint32_t>(PixelArraySize(frame.infoHeader));
      want.fileHeader.bfOffBits = 1078;
      want.fileHeader.bfSize = 1078 + n;
      EXPECT_EQ(test::ReadBytes(dir / "f.bmp").size(), 1078 + n) << name;
    } else {
      // 32 bits behind a 108-byte header and no colour table: the frame gets the palette of the
      // sprite it joins, here none.
      const auto n = static_cast<std::size_t>(frame.infoHeader.biWidth) *
                     static_cast<std::size_t>(frame.infoHeader.biHeight) * 4;
      EXPECT_EQ(test::ReadBytes(dir / "f.bmp").size(), 14 + 108 + n) << name;
      want.palette = Palette{};
    }
    EXPECT_EQ(back[0].fileHeader, want.fileHeader) << name;
    EXPECT_EQ(back[0].infoHeader, want.infoHeader) << name;
    EXPECT_EQ(back[0].palette, want.palette) << name;
    EXPECT_EQ(back[0].pixels, want.pixels) << name;
    EXPECT_EQ(back[0].alpha, want.alpha) << name;
  }
}

TEST(BmpRoundTrip, TwentyFourBitFrameIsTheDocumentedSize) {
  const SpriteFrame frame = test::PatternFrame(5, 2, 24, 1);
  EXPECT_EQ(EncodeFrameBmp(frame).size(), 14u + 40 + 1024 + 2 * 16);
}

// Runs Pillow over the written files and returns what it saw, in the fixtures' text form.
bool PillowAvailable() {
#ifdef _WIN32
  return false;  // the Windows build runs under Wine, away from the machine's Python
#else
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
#endif
}

TEST(BmpRoundTrip, PillowReadsWrittenFramesAsTheSameImage) {
  if (!PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
  test::TempDir dir;
  const std::vector<SpriteFrame> frames = RoundTripFrames();
  const std::string script = R"(
import sys
from PIL import Image
out = open(sys.argv[1], "w")
for name in sys.argv[2:]:
    im = Image.open(name)
    im.load()
    t = [im.mode, str(im.size[0]), str(im.size[1])]
    if im.mode == "P":
        pal = im.getpalette()
        t.append(str(len(pal) // 3))
        t += [str(v) for v in pal]
        t += [str(v) for v in im.getdata()]
    else:
        for p in im.getdata():
            t += [str(v) for v in p]
    out.write(" ".join(t) + "\n")
)";
  std::ofstream(dir / "read.py") << script;
  std::string command =
      "/usr/bin/python3 '" + (dir / "read.py").string() + "' '" + (dir / "seen.txt").string() + "'";
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const auto path = dir / ("f" + std::to_string(k) + ".bmp");
    FrameSequence one{frames[k]};
    ASSERT_TRUE(SaveFrameBmp(one, 0, path));
    command += " '" + path.string() + "'";
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream seen(dir / "seen.txt");
  for (std::size_t k = 0; k < frames.size(); ++k) {
    PillowImage image;
    ASSERT_TRUE(ReadPillowImage(seen, image)) << "file " << k;
    const bool alpha = !frames[k].alpha.empty();
    EXPECT_EQ(image.mode, frames[k].infoHeader.biBitCount == 8 ? "P"
                          : alpha                              ? "RGBA"
                                                               : "RGB")
        << "file " << k;
    ExpectSameImage(frames[k], image, "file " + std::to_string(k));
  }
}

// GNOME's viewers read BMP through gdk-pixbuf, which refuses a 32-bit file with a colour table.
TEST(BmpRoundTrip, GdkPixbufOpensThirtyTwoBitFrames) {
  if (std::system("/usr/bin/python3 -c 'import gi' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "/usr/bin/python3 with python3-gi is not installed";
  }
  test::TempDir dir;
  const SpriteFrame frame = test::PatternFrame(5, 3, 24, 2, true);
  test::WriteBytes(dir / "f.bmp", EncodeFrameBmp(frame));
  std::ofstream(dir / "read.py") << R"(
import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
p = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
out = open(sys.argv[2], "w")
out.write("%d %d %d %d\n" % (p.get_width(), p.get_height(), p.get_n_channels(), p.get_rowstride()))
out.write(" ".join(str(b) for b in p.get_pixels()) + "\n")
)";
  const std::string command = "/usr/bin/python3 '" + (dir / "read.py").string() + "' '" +
                              (dir / "f.bmp").string() + "' '" + (dir / "seen.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream seen(dir / "seen.txt");
  int width = 0, height = 0, channels = 0, rowstride = 0;
  seen >> width >> height >> channels >> rowstride;
  ASSERT_EQ(width, 5);
  ASSERT_EQ(height, 3);
  ASSERT_EQ(channels, 4) << "alpha kept";
  std::vector<int> bytes;
  for (int b = 0; seen >> b;)
    bytes.push_back(b);
  const auto stride = static_cast<std::size_t>(RowStride(24, 5));
  for (int top = 0; top < 3; ++top) {
    for (int x = 0; x < 5; ++x) {
      const auto y = static_cast<std::size_t>(2 - top);
      const std::uint8_t* p = &frame.pixels[y * stride + 3 * static_cast<std::size_t>(x)];
      const int* q = &bytes[static_cast<std::size_t>(top * rowstride + 4 * x)];
      const std::string at = "pixel " + std::to_string(x) + "," + std::to_string(top);
      EXPECT_EQ(q[0], p[2]) << at;
      EXPECT_EQ(q[1], p[1]) << at;
      EXPECT_EQ(q[2], p[0]) << at;
      EXPECT_EQ(q[3], frame.alpha[y * 5 + static_cast<std::size_t>(x)]) << at;
    }
  }
}

// Earlier versions put the sprite's 256-entry palette between the 108-byte header and the pixels.
TEST(BmpRoundTrip, OlderThirtyTwoBitFramesWithAColourTableStillRead) {
  SpriteFrame frame = test::PatternFrame(6, 4, 24, 5, true);
  std::vector<std::uint8_t> now = EncodeFrameBmp(frame);
  ASSERT_EQ(now.size(), 14u + 108 + 6 * 4 * 4);
  std::vector<std::uint8_t> old(now.begin(), now.begin() + 14 + 108);
  for (const PaletteEntry& e : frame.palette) {
    old.insert(old.end(), {e.blue, e.green, e.red, e.fourth});
  }
  old.insert(old.end(), now.begin() + 14 + 108, now.end());
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      old[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(2, static_cast<std::uint32_t>(old.size()));  // bfSize
  put32(10, 14 + 108 + 1024);                        // bfOffBits
  put32(14 + 32, 256);                               // biClrUsed
  SpriteFrame back;
  bool hasTable = false;
  ASSERT_TRUE(DecodeBmp(old, back, hasTable).ok());
  EXPECT_TRUE(hasTable);
  EXPECT_EQ(back.palette, frame.palette);
  EXPECT_EQ(back.pixels, frame.pixels);
  EXPECT_EQ(back.alpha, frame.alpha);
}

}  // namespace
}  // namespace tessel
