// The display image built from a frame record, and the preview window that shows it.
#include <QtTest>
#include <cstring>

#include "shell/frame_bitmap.h"
#include "shell/preview_dlg.h"
#include "shell_test_main.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// A frame whose pixel array is `arrayBytes` long and filled with non-zero bytes, so that copied
// bytes can be told from the zeros of the image's fresh memory.
SpriteFrame FilledFrame(int bits, int width, int height, std::uint32_t sizeImage,
                        std::size_t arrayBytes) {
  SpriteFrame frame =
      MakeFrame(width, height, static_cast<std::uint16_t>(bits), test::DistinctPalette(3));
  frame.infoHeader.biSizeImage = sizeImage;
  frame.pixels.resize(arrayBytes);
  for (std::size_t k = 0; k < arrayBytes; ++k) {
    frame.pixels[k] = static_cast<std::uint8_t>(k % 251 + 1);
  }
  return frame;
}

QImage PatternImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
  }
  return image;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void copyStaysInsideBothBuffers_data();
  void copyStaysInsideBothBuffers();
  void imageCarriesPaletteAndColourOrder();
  void noImageWithoutAShowableFrame_data();
  void noImageWithoutAShowableFrame();

  void zoomDoublesEveryPixel_data();
  void zoomDoublesEveryPixel();
  void nullBitmapIsIgnored();
  void keepsClientTopLeftWhenTheFrameChanges();
  void enterEscapeAndCloseLeaveItOpen();
  void pressAnywhereAndDragMovesIt();
};

void PreviewTest::copyStaysInsideBothBuffers_data() {
  QTest::addColumn<int>("bits");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<uint>("sizeImage");
  QTest::addColumn<int>("arrayBytes");
  QTest::addColumn<int>("copied");

  QTest::newRow("8-bit 10x7, computed size: stride 12") << 8 << 10 << 7 << 0u << 84 << 84;
  QTest::newRow("24-bit 10x7, computed size: stride 32") << 24 << 10 << 7 << 0u << 224 << 224;
  QTest::newRow("8-bit 10x7, biSizeImage 80 wins") << 8 << 10 << 7 << 80u << 84 << 80;
  QTest::newRow("biSizeImage beyond both buffers") << 8 << 10 << 7 << 5000u << 84 << 84;
  QTest::newRow("biSizeImage beyond the image only") << 8 << 10 << 7 << 5000u << 5000 << 84;
  QTest::newRow("array shorter than the header says") << 24 << 10 << 7 << 0u << 100 << 100;
  QTest::newRow("1x1 24-bit, padded to 4") << 24 << 1 << 1 << 0u << 4 << 4;
}

void PreviewTest::copyStaysInsideBothBuffers() {
  QFETCH(int, bits);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(uint, sizeImage);
  QFETCH(int, arrayBytes);
  QFETCH(int, copied);

  FrameSequence frames;
  frames.push_back(
      FilledFrame(bits, width, height, sizeImage, static_cast<std::size_t>(arrayBytes)));
  const QImage image = CreateFrameBitmap(frames, 0);
  QVERIFY(!image.isNull());
  QCOMPARE(image.size(), QSize(width, height));

  // Byte k of the frame's bottom-up array belongs to row k / stride counted from the bottom.
  const int stride = static_cast<int>(RowStride(bits, width));
  QCOMPARE(image.bytesPerLine(), stride);
  for (int k = 0; k < stride * height; ++k) {
    const int row = k / stride;
    const std::uint8_t got = image.constScanLine(height - 1 - row)[k % stride];
    const std::uint8_t want = k < copied ? frames[0].pixels[static_cast<std::size_t>(k)] : 0;
    if (got != want)
      QFAIL(qPrintable(QStringLiteral("byte %1: %2, expected %3").arg(k).arg(got).arg(want)));
  }
}

void PreviewTest::imageCarriesPaletteAndColourOrder() {
  FrameSequence frames;
  frames.push_back(test::PatternFrame(5, 3, 8, 1));
  frames.push_back(test::PatternFrame(5, 3, 24, 2));

  const QImage indexed = CreateFrameBitmap(frames, 0);
  QCOMPARE(indexed.format(), QImage::Format_Indexed8);
  QCOMPARE(indexed.colorCount(), 256);
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = frames[0].palette[static_cast<std::size_t>(i)];
    QCOMPARE(indexed.color(i), qRgb(e.red, e.green, e.blue));
  }

  // The frame's first bytes are the bottom row's first pixel, stored blue, green, red.
  const QImage rgb = CreateFrameBitmap(frames, 1);
  const auto& p = frames[1].pixels;
  QCOMPARE(rgb.pixel(0, 2), qRgb(p[2], p[1], p[0]));
  QCOMPARE(rgb.pixel(1, 2), qRgb(p[5], p[4], p[3]));
  const std::size_t top = 2 * static_cast<std::size_t>(RowStride(24, 5));
  QCOMPARE(rgb.pixel(0, 0), qRgb(p[top + 2], p[top + 1], p[top]));
}

void PreviewTest::noImageWithoutAShowableFrame_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("bits");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("index == count") << 2 << 8 << 4 << 4;
  QTest::newRow("index -1") << -1 << 8 << 4 << 4;
  QTest::newRow("index INT_MIN") << INT_MIN << 8 << 4 << 4;
  QTest::newRow("16 bits per pixel") << 0 << 16 << 4 << 4;
  QTest::newRow("zero width") << 0 << 8 << 0 << 4;
  QTest::newRow("negative height") << 0 << 8 << 4 << -4;
  QTest::newRow("absurd width") << 0 << 24 << 2000000 << 1;
}

void PreviewTest::noImageWithoutAShowableFrame() {
  QFETCH(int, index);
  QFETCH(int, bits);
  QFETCH(int, width);
  QFETCH(int, height);
  FrameSequence frames(2);
  for (SpriteFrame& frame : frames) {
    frame.infoHeader.biBitCount = static_cast<std::uint16_t>(bits);
    frame.infoHeader.biWidth = width;
    frame.infoHeader.biHeight = height;
    frame.pixels.assign(64, 1);
  }
  QVERIFY(CreateFrameBitmap(frames, index).isNull());
}

void PreviewTest::zoomDoublesEveryPixel_data() {
  QTest::addColumn<bool>("zoom");
  QTest::addColumn<QSize>("client");
  QTest::newRow("zoom on") << true << QSize(80, 60);
  QTest::newRow("zoom off") << false << QSize(40, 30);
}

void PreviewTest::zoomDoublesEveryPixel() {
  QFETCH(bool, zoom);
  QFETCH(QSize, client);
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  const QImage image = PatternImage(40, 30);
  preview.SetBitmap(image, zoom);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  QCOMPARE(preview.clientRect().size(), client);
  QCOMPARE(preview.size(), client + QSize(2, 2) * CPreviewDlg::kFrameWidth);

  const QImage shown = preview.grab(preview.clientRect()).toImage();
  QCOMPARE(shown.size(), client);
  const int factor = zoom ? 2 : 1;
  for (int y = 0; y < client.height(); ++y) {
    for (int x = 0; x < client.width(); ++x) {
      if (shown.pixel(x, y) != image.pixel(x / factor, y / factor)) {
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not its source's copy").arg(x).arg(y)));
      }
    }
  }
}

void PreviewTest::nullBitmapIsIgnored() {
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(QImage(), true);
  QVERIFY(!preview.isVisible());
  QVERIFY(preview.bitmap().isNull());

  const QImage image = PatternImage(12, 9);
  preview.SetBitmap(image, false);
  preview.SetBitmap(QImage(), true);
  QCOMPARE(preview.clientRect().size(), QSize(12, 9));
  QCOMPARE(preview.bitmap(), image);
}

void PreviewTest::keepsClientTopLeftWhenTheFrameChanges() {
  CPreviewDlg preview(nullptr, QPoint(40, 50));
  preview.SetBitmap(PatternImage(20, 10), true);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));

  // Where a user's drag would have left it.
  const QPoint before = preview.clientTopLeftOnScreen();
  preview.move(preview.pos() + QPoint(150, 90));
  QTRY_COMPARE(preview.clientTopLeftOnScreen(), before + QPoint(150, 90));
  const QPoint left = preview.clientTopLeftOnScreen();

  preview.SetBitmap(PatternImage(33, 27), true);
  QTRY_COMPARE(preview.clientRect().size(), QSize(66, 54));
  QTRY_COMPARE(preview.clientTopLeftOnScreen(), left);
  preview.SetBitmap(PatternImage(33, 27), false);
  QTRY_COMPARE(preview.clientRect().size(), QSize(33, 27));
  QTRY_COMPARE(preview.clientTopLeftOnScreen(), left);
}

void PreviewTest::enterEscapeAndCloseLeaveItOpen() {
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(PatternImage(16, 16), false);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  QTest::keyClick(&preview, Qt::Key_Return);
  QTest::keyClick(&preview, Qt::Key_Enter);
  QTest::keyClick(&preview, Qt::Key_Escape);
  QVERIFY(!preview.close());
  QVERIFY(preview.isVisible());
}

void PreviewTest::pressAnywhereAndDragMovesIt() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QSKIP("with a window manager the press hands the move to it and the real pointer");
  }
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(PatternImage(30, 30), true);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  const QPoint start = preview.pos();

  QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(45, 50));
  QVERIFY(preview.manualMoveActive());
  QTest::mouseMove(&preview, QPoint(75, 70));
  QTRY_COMPARE(preview.pos(), start + QPoint(30, 20));
  QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(45, 50));
  QVERIFY(!preview.manualMoveActive());
  // Moving without the button does not drag.
  QTest::mouseMove(&preview, QPoint(10, 10));
  QCOMPARE(preview.pos(), start + QPoint(30, 20));
}

}  // namespace tessel

TESSEL_QTEST_MAIN(tessel::PreviewTest)
#include "preview_test.moc"
