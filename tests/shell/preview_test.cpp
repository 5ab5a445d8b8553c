// The display image built from a frame record, the preview's layout rules, and the preview
// window that shows it.
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>
#include <cstring>

#include "shell/frame_bitmap.h"
#include "shell/preview_dlg.h"
#include "shell_test_main.h"
#include "support/test_support.h"

namespace tessel {
namespace {

// Gives neighbouring pixels different colours, so a shifted or swapped pixel shows up. Up to 40 x
// 30, the largest size compared pixel by pixel, red reaches 39 * 6 = 234 and green 29 * 8 = 232;
// in larger images the values wrap, because qRgb() keeps the low eight bits.
QImage PatternImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
  }
  return image;
}

// An exact comparison that includes the alpha byte. It works because Shown() converts to RGB32,
// whose pixels read back as fully opaque.
bool IsChecker(QRgb pixel) {
  return pixel == CPreviewDlg::kCheckerLight || pixel == CPreviewDlg::kCheckerDark;
}

// What the preview's client area shows: the screen itself on a real X server, else the widget
// rendered.
QImage Shown(CPreviewDlg& preview) {
  // With a real X server the pixels are read from the screen, so the test sees what was really put
  // there. Other platforms, such as offscreen, have no such picture to read, so the widget is
  // rendered instead.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QRect area(preview.clientTopLeftOnScreen(), preview.clientRect().size());
    return preview.screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  return preview.grab(preview.clientRect()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// The tests share no state: each one that needs a window makes its own without a parent, and it
// goes when the test ends. The functions for images and layout are tested through their results
// alone.
class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void bitmapIsTheRenderedFrame_data();
  void bitmapIsTheRenderedFrame();
  void noImageWithoutAShowableFrame_data();
  void noImageWithoutAShowableFrame();

  void layout_data();
  void layout();
  void placeBeside_data();
  void placeBeside();
  void keepInside_data();
  void keepInside();

  void zoomRepeatsEveryPixel_data();
  void zoomRepeatsEveryPixel();
  void checkerboardWhereTransparent_data();
  void checkerboardWhereTransparent();
  void hugeFrameStaysInsideTheScreen();
  void movedOffScreenComesBack();
  void nullBitmapIsIgnored();
  void keepsClientTopLeftWhenTheFrameChanges();
  void enterEscapeAndCloseLeaveItOpen();
  void keysWheelAndDropsGoToTheOwner();
  void pressAnywhereAndDragMovesIt();
};

// Alpha is kept in a plane of its own beside 24-bit pixels, which is why the rows named 32-bit
// pass 24 for the bits.
void PreviewTest::bitmapIsTheRenderedFrame_data() {
  QTest::addColumn<int>("bits");
  QTest::addColumn<bool>("withAlpha");
  QTest::addColumn<bool>("transparency");
  QTest::newRow("8-bit, index 0 transparent") << 8 << false << true;
  QTest::newRow("8-bit raw: index 0 in its colour") << 8 << false << false;
  QTest::newRow("24-bit without alpha: opaque") << 24 << false << true;
  QTest::newRow("32-bit: alpha kept") << 24 << true << true;
  QTest::newRow("32-bit raw: opaque") << 24 << true << false;
}

// Works out the expected colour of each pixel from the frame's raw bytes instead of a stored
// picture, so a change in the fixture's pattern needs no new reference.
void PreviewTest::bitmapIsTheRenderedFrame() {
  QFETCH(int, bits);
  QFETCH(bool, withAlpha);
  QFETCH(bool, transparency);
  FrameSequence frames;
  frames.push_back(test::PatternFrame(7, 5, bits, 3, withAlpha));
  const SpriteFrame& frame = frames[0];
  const QImage image = CreateFrameBitmap(frames, 0, transparency);
  QCOMPARE(image.format(), QImage::Format_RGBA8888);
  QCOMPARE(image.size(), QSize(7, 5));

  // Straight alpha, top row first; the frame's rows are bottom-up, pixels blue-green-red.
  const auto stride = static_cast<std::size_t>(RowStride(bits, 7));
  bool sawTransparent = false;
  for (int y = 0; y < 5; ++y) {
    // Turns the image's row into the stored one: y = 0 reads row 4 and y = 4 reads row 0.
    const std::size_t row = static_cast<std::size_t>(4 - y);
    for (int x = 0; x < 7; ++x) {
      QRgb want = 0;
      if (bits == 8) {
        const std::uint8_t index = frame.pixels[row * stride + static_cast<std::size_t>(x)];
        const PaletteEntry& e = frame.palette[index];
        // A transparent pixel keeps its palette colour and loses only its alpha, so the comparison
        // also catches a colour that was zeroed.
        want = qRgba(e.red, e.green, e.blue, index == 0 && transparency ? 0 : 255);
      } else {
        const std::uint8_t* p = &frame.pixels[row * stride + static_cast<std::size_t>(x) * 3];
        const int alpha =
            withAlpha && transparency ? frame.alpha[row * 7 + static_cast<std::size_t>(x)] : 255;
        want = qRgba(p[2], p[1], p[0], alpha);
      }
      // Noted from the expected values, so that the check after the loops can tell whether the
      // fixture held any transparency at all. Without it the alpha rows could pass on a fully
      // opaque frame.
      sawTransparent = sawTransparent || qAlpha(want) < 255;
      if (image.pixel(x, y) != want) {
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3, expected %4")
                             .arg(x)
                             .arg(y)
                             .arg(image.pixel(x, y), 8, 16)
                             .arg(want, 8, 16)));
      }
    }
  }
  // The fixture has transparent pixels exactly where the case says it should.
  QCOMPARE(sawTransparent, transparency && (bits == 8 || withAlpha));
}

// Each row breaks one thing and keeps the rest valid, so a missing check shows up under its own
// name. With two frames, index 2 is the first one past the end.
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
  // 2000000 pixels of 3 bytes would need about 6 million bytes, while the frame holds 64.
  QTest::newRow("absurd width") << 0 << 24 << 2000000 << 1;
}

void PreviewTest::noImageWithoutAShowableFrame() {
  QFETCH(int, index);
  QFETCH(int, bits);
  QFETCH(int, width);
  QFETCH(int, height);
  // Both frames get the same header, so the index rows fail because of the index and not because
  // of the frame it picks.
  FrameSequence frames(2);
  for (SpriteFrame& frame : frames) {
    frame.infoHeader.biBitCount = static_cast<std::uint16_t>(bits);
    frame.infoHeader.biWidth = width;
    frame.infoHeader.biHeight = height;
    // 64 bytes are enough for a 4 x 4 frame even at 24 bits, which takes 48. The rows about the
    // index and the depth therefore cannot be refused for lack of pixels.
    frame.pixels.assign(64, 1);
  }
  QVERIFY(CreateFrameBitmap(frames, index).isNull());
}

// Here shown is the size of the scaled picture, and client the part of it, plus any scroll bars,
// that the window gives room to.
void PreviewTest::layout_data() {
  QTest::addColumn<QSize>("image");
  QTest::addColumn<int>("zoom");
  QTest::addColumn<double>("scale");
  QTest::addColumn<QSize>("shown");
  QTest::addColumn<QSize>("client");
  // The screen leaves 1000 x 700 for the client area; scroll bars are 16 wide.
  QTest::newRow("1x") << QSize(40, 30) << 1 << 1.0 << QSize(40, 30) << QSize(40, 30);
  QTest::newRow("3x") << QSize(40, 30) << 3 << 3.0 << QSize(120, 90) << QSize(120, 90);
  QTest::newRow("8x") << QSize(40, 30) << 8 << 8.0 << QSize(320, 240) << QSize(320, 240);
  // 1000 / 150 is 6.67 and 700 / 100 is 7. The smaller one counts, and it is cut to a whole factor
  // so that pixels stay square: 6 gives 900 x 600.
  QTest::newRow("fit: the largest factor that fits")
      << QSize(150, 100) << kZoomFit << 6.0 << QSize(900, 600) << QSize(900, 600);
  QTest::newRow("fit: a tiny frame stops at 8x")
      << QSize(4, 4) << kZoomFit << 8.0 << QSize(32, 32) << QSize(32, 32);
  // Below 1 the factor need not be whole: 700 / 10000 gives 0.07, and the picture fills the
  // height.
  QTest::newRow("fit: larger than the screen shrinks")
      << QSize(10000, 10000) << kZoomFit << 0.07 << QSize(700, 700) << QSize(700, 700);
  QTest::newRow("2x of a huge frame scrolls inside the screen")
      << QSize(10000, 10000) << 2 << 2.0 << QSize(20000, 20000) << QSize(1000, 700);
  // 1200 is wider than 1000, so a horizontal bar appears and its 16 pixels are added to the
  // height: 200 + 16 = 216. Without them the bar would cover part of the picture and call for a
  // second bar.
  QTest::newRow("too wide only: room for the horizontal bar")
      << QSize(600, 100) << 2 << 2.0 << QSize(1200, 200) << QSize(1000, 216);
  QTest::newRow("too tall only: room for the vertical bar")
      << QSize(100, 400) << 2 << 2.0 << QSize(200, 800) << QSize(216, 700);
}

void PreviewTest::layout() {
  QFETCH(QSize, image);
  QFETCH(int, zoom);
  QFETCH(double, scale);
  QFETCH(QSize, shown);
  QFETCH(QSize, client);
  const PreviewLayout layout = LayOutPreview(image, zoom, QSize(1000, 700), 16);
  // QCOMPARE allows for rounding between doubles, so 0.07 need not match to the last bit.
  QCOMPARE(layout.scale, scale);
  QCOMPARE(layout.shown, shown);
  QCOMPARE(layout.client, client);
}

// The places are tried in the order below, right, left, above, with a gap of 4 pixels to the
// owner. In the first row the owner ends at 100 + 120 = 220, so the window starts at 224.
void PreviewTest::placeBeside_data() {
  QTest::addColumn<QRect>("owner");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QPoint>("placed");
  // The screen is 0,0 1024 x 768.
  QTest::newRow("below, left-aligned")
      << QRect(100, 100, 300, 120) << QSize(200, 150) << QPoint(100, 224);
  // At x = 900 a width of 300 would reach 1200, so the window slides left to 1024 - 300 = 724 and
  // keeps its place below.
  QTest::newRow("below, slid left into the screen")
      << QRect(900, 100, 120, 100) << QSize(300, 150) << QPoint(724, 204);
  QTest::newRow("no room below: to the right")
      << QRect(100, 500, 300, 120) << QSize(200, 200) << QPoint(404, 500);
  // Below does not fit, so x is 100 + 300 + 4 = 404. At y = 600 the window would end at 900, so it
  // slides up to 768 - 300 = 468.
  QTest::newRow("right, slid up into the screen")
      << QRect(100, 600, 300, 120) << QSize(200, 300) << QPoint(404, 468);
  // On the right it would end at 1000 + 4 + 300 = 1304, so it goes left, to 700 - 4 - 300 = 396.
  QTest::newRow("no room below or right: to the left")
      << QRect(700, 500, 300, 120) << QSize(300, 300) << QPoint(396, 468);
  QTest::newRow("only above") << QRect(0, 500, 1024, 120) << QSize(300, 300) << QPoint(0, 196);
  // No side has room for 600 x 600. Staying on the screen then matters more than leaving the owner
  // uncovered, and y becomes 768 - 600 = 168.
  QTest::newRow("no room anywhere: below, inside the screen")
      << QRect(0, 0, 1024, 700) << QSize(600, 600) << QPoint(0, 168);
}

void PreviewTest::placeBeside() {
  QFETCH(QRect, owner);
  QFETCH(QSize, size);
  QFETCH(QPoint, placed);
  const QRect screen(0, 0, 1024, 768);
  const QPoint at = PlaceBeside(owner, size, screen);
  QCOMPARE(at, placed);
  // Holds for each row, so a new row needs a window that fits the screen.
  QVERIFY(screen.contains(QRect(at, size)));
}

// The window moves by the least that brings it inside: 1000 becomes 1024 - 100 = 924, and 760
// becomes 768 - 100 = 668. If it cannot fit, its top left corner wins, so that the start of the
// picture can be seen.
void PreviewTest::keepInside_data() {
  QTest::addColumn<QRect>("window");
  QTest::addColumn<QPoint>("topLeft");
  QTest::newRow("inside stays") << QRect(10, 20, 100, 100) << QPoint(10, 20);
  QTest::newRow("left and above") << QRect(-500, -30, 100, 100) << QPoint(0, 0);
  QTest::newRow("right and below") << QRect(1000, 760, 100, 100) << QPoint(924, 668);
  QTest::newRow("larger than the screen: corner inside")
      << QRect(-5, 300, 2000, 2000) << QPoint(0, 0);
}

void PreviewTest::keepInside() {
  QFETCH(QRect, window);
  QFETCH(QPoint, topLeft);
  QCOMPARE(KeepInside(window, QRect(0, 0, 1024, 768)), topLeft);
}

void PreviewTest::zoomRepeatsEveryPixel_data() {
  QTest::addColumn<int>("zoom");
  QTest::addColumn<int>("factor");
  QTest::newRow("1x") << 1 << 1;
  QTest::newRow("2x") << 2 << 2;
  QTest::newRow("3x") << 3 << 3;
  // The screen would allow more for a 40 x 30 picture, but fitting stops at 8x. The row needs a
  // screen with room for 320 x 240 and the window's frame.
  QTest::newRow("fit: 8x for a small frame") << kZoomFit << 8;
}

void PreviewTest::zoomRepeatsEveryPixel() {
  QFETCH(int, zoom);
  QFETCH(int, factor);
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  const QImage image = PatternImage(40, 30);
  preview.SetBitmap(image, zoom);
  // SetBitmap() shows the window itself, so no show() call comes before the wait.
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  const QSize client = image.size() * factor;
  QCOMPARE(preview.clientRect().size(), client);
  // The window draws its own border, kFrameWidth wide on each side, so both dimensions grow by
  // twice that.
  QCOMPARE(preview.size(), client + QSize(2, 2) * CPreviewDlg::kFrameWidth);
  QCOMPARE(preview.scale(), double(factor));

  // Nearest neighbour: each pixel is a factor x factor block of its source's colour.
  const QImage shown = preview.grab(preview.clientRect()).toImage();
  // Holds only at a device pixel ratio of 1, since grab() returns device pixels.
  QCOMPARE(shown.size(), client);
  for (int y = 0; y < client.height(); ++y) {
    for (int x = 0; x < client.width(); ++x) {
      // Whole division maps a block back to its source: at 3x, columns 3, 4 and 5 all come from
      // column 1. Smoothing would show at the block edges first.
      if (shown.pixel(x, y) != image.pixel(x / factor, y / factor)) {
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not its source's copy").arg(x).arg(y)));
      }
    }
  }
}

void PreviewTest::checkerboardWhereTransparent_data() {
  QTest::addColumn<bool>("colourFill");
  QTest::newRow("checkerboard") << false;
  QTest::newRow("a colour the user picked") << true;
}

// The image has three vertical bands: transparent, half-transparent and opaque. At 4x they begin
// at 0, 64 and 128, which are the bounds used in the loops below.
void PreviewTest::checkerboardWhereTransparent() {
  QFETCH(bool, colourFill);
  // Left third alpha 0, middle half-transparent red, right third opaque blue.
  QImage image(48, 32, QImage::Format_RGBA8888);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) {
      image.setPixel(x, y,
                     x < 16   ? qRgba(255, 255, 255, 0)
                     : x < 32 ? qRgba(255, 0, 0, 128)
                              : qRgba(10, 20, 200, 255));
    }
  }
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  const QColor fill(40, 160, 90);
  if (colourFill) preview.SetTransparencyFill(fill);
  preview.SetBitmap(image, 4);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  // Exposed does not yet mean painted on the screen, which Shown() may read directly, so the
  // drawing gets a moment to arrive.
  QTest::qWait(50);
  const QImage shown = Shown(preview);
  QCOMPARE(shown.size(), QSize(192, 128));

  // Collects the colours seen behind the transparent band. A plain area of one checker colour
  // would pass the check for each pixel, but not the count of two below.
  QSet<QRgb> behind;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < 64; ++x) {
      const QRgb pixel = shown.pixel(x, y);
      behind << pixel;
      QVERIFY2(colourFill ? pixel == fill.rgb() : IsChecker(pixel), qPrintable(QString::number(x)));
    }
    for (int x = 128; x < 192; ++x)
      QCOMPARE(shown.pixel(x, y), qRgb(10, 20, 200));
  }
  // Both squares of the checkerboard show, in squares of their size.
  if (!colourFill) {
    QCOMPARE(behind.size(), 2);
    // Tests both sides of the first edge: the last pixel of the first square matches its start,
    // and the next one does not.
    QCOMPARE(shown.pixel(0, 0), shown.pixel(CPreviewDlg::kCheckerSquare - 1, 0));
    QVERIFY(shown.pixel(0, 0) != shown.pixel(CPreviewDlg::kCheckerSquare, 0));
  }
  // Half-transparent red is mixed by its alpha with what is behind it.
  for (const QPoint at : {QPoint(80, 4), QPoint(88, 4), QPoint(100, 120)}) {
    // Adds the square's column and row; an even sum is light and an odd one dark. The sampled x
    // values 80, 88 and 100 all lie in the half-transparent band from 64 to 127.
    const int square =
        (at.x() / CPreviewDlg::kCheckerSquare + at.y() / CPreviewDlg::kCheckerSquare);
    const QRgb back = colourFill        ? fill.rgb()
                      : square % 2 == 0 ? CPreviewDlg::kCheckerLight
                                        : CPreviewDlg::kCheckerDark;
    // Alpha 128 leaves 127 parts of 255 for what is behind. Over the fill 40, 160, 90 the red
    // channel becomes (255 * 128 + 40 * 127) / 255 = 147 and green 160 * 127 / 255 = 79. The
    // margin of 2 allows for rounding while blending.
    const auto mix = [](int source, int behind) { return (source * 128 + behind * 127) / 255; };
    const QRgb got = shown.pixel(at);
    QVERIFY2(std::abs(qRed(got) - mix(255, qRed(back))) <= 2 &&
                 std::abs(qGreen(got) - mix(0, qGreen(back))) <= 2 &&
                 std::abs(qBlue(got) - mix(0, qBlue(back))) <= 2,
             qPrintable(QString::number(got, 16)));
  }
}

void PreviewTest::hugeFrameStaysInsideTheScreen() {
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  const QRect available = preview.availableArea();
  // Larger than the available area even before zooming, so at 2x it overflows in both directions
  // on whatever screen runs the test.
  QImage huge(available.width() + 500, available.height() + 300, QImage::Format_RGBA8888);
  huge.fill(Qt::darkCyan);
  preview.SetBitmap(huge, 2);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  QTRY_VERIFY(available.contains(preview.frameGeometry()));
  QCOMPARE(preview.size(), available.size());
  // The picture keeps its 2x and scrolls inside the window.
  QCOMPARE(preview.canvas()->size(), huge.size() * 2);
  // A maximum above 0 means that part of the picture can be reached only by scrolling.
  QVERIFY(preview.scrollArea()->horizontalScrollBar()->maximum() > 0);
  QVERIFY(preview.scrollArea()->verticalScrollBar()->maximum() > 0);

  // Fitted, the whole picture shows without scrolling.
  preview.SetBitmap(huge, kZoomFit);
  // Fitting may go below 1 here, since even 1x is too large for the screen.
  QVERIFY(preview.scale() < 1);
  QTRY_VERIFY(available.contains(preview.frameGeometry()));
  QCOMPARE(preview.scrollArea()->horizontalScrollBar()->maximum(), 0);
  QCOMPARE(preview.scrollArea()->verticalScrollBar()->maximum(), 0);
}

void PreviewTest::movedOffScreenComesBack() {
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(PatternImage(50, 40), 2);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  const QRect available = preview.availableArea();
  // right() and bottom() name the last column and row inside the area, so 8 columns and 9 rows
  // would remain visible.
  preview.move(available.right() - 7, available.bottom() - 8);
  QTRY_VERIFY(available.contains(preview.frameGeometry()));
  // A new frame keeps it inside too.
  preview.SetBitmap(PatternImage(200, 150), 2);
  // The window sits near the lower right corner and grows from 100 x 80 to 400 x 300, so keeping
  // its old position would push it off the screen.
  QTRY_VERIFY(available.contains(preview.frameGeometry()));
}

// A null image must neither open the window nor replace what it shows. The second part passes
// another zoom as well: the client area stays 12 x 9, so the zoom is ignored together with the
// image.
void PreviewTest::nullBitmapIsIgnored() {
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(QImage(), 2);
  QVERIFY(!preview.isVisible());
  QVERIFY(preview.bitmap().isNull());

  const QImage image = PatternImage(12, 9);
  preview.SetBitmap(image, 1);
  preview.SetBitmap(QImage(), 2);
  QCOMPARE(preview.clientRect().size(), QSize(12, 9));
  QCOMPARE(preview.bitmap(), image);
}

void PreviewTest::keepsClientTopLeftWhenTheFrameChanges() {
  CPreviewDlg preview(nullptr, QPoint(40, 50));
  preview.SetBitmap(PatternImage(20, 10), 2);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));

  // Where a user's drag would have left it.
  const QPoint before = preview.clientTopLeftOnScreen();
  // The new place must leave room for the largest size used below, 132 x 108, or the window would
  // be pulled back inside the screen and the position would change for that reason.
  preview.move(preview.pos() + QPoint(150, 90));
  QTRY_COMPARE(preview.clientTopLeftOnScreen(), before + QPoint(150, 90));
  const QPoint left = preview.clientTopLeftOnScreen();

  preview.SetBitmap(PatternImage(33, 27), 2);
  // The new size is awaited first, so that the position is read after the resize and not before it
  // has happened.
  QTRY_COMPARE(preview.clientRect().size(), QSize(66, 54));
  QTRY_COMPARE(preview.clientTopLeftOnScreen(), left);
  // The same frame at another zoom also changes the window's size, and must hold the same corner.
  preview.SetBitmap(PatternImage(33, 27), 4);
  QTRY_COMPARE(preview.clientRect().size(), QSize(132, 108));
  QTRY_COMPARE(preview.clientTopLeftOnScreen(), left);
}

void PreviewTest::enterEscapeAndCloseLeaveItOpen() {
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(PatternImage(16, 16), 1);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  QTest::keyClick(&preview, Qt::Key_Return);
  // Return and the keypad's Enter are separate keys in Qt, so both are tried.
  QTest::keyClick(&preview, Qt::Key_Enter);
  QTest::keyClick(&preview, Qt::Key_Escape);
  // close() returns false when the window refuses its close event.
  QVERIFY(!preview.close());
  QVERIFY(preview.isVisible());
}

void PreviewTest::keysWheelAndDropsGoToTheOwner() {
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(PatternImage(16, 16), 2);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  // The spies must be connected before the events are sent, since they count only what is emitted
  // after that.
  QSignalSpy keys(&preview, &CPreviewDlg::keyPressed);
  QSignalSpy wheels(&preview, &CPreviewDlg::wheelTurned);
  QSignalSpy drops(&preview, &CPreviewDlg::filesDropped);

  QTest::keyClick(&preview, Qt::Key_Right);
  QCOMPARE(keys.count(), 1);
  // The wheel over the picture itself, which sits in the scroll area's viewport.
  QWidget* viewport = preview.scrollArea()->viewport();
  const QPointF at(5, 5);
  // An angle of 120 is one notch of a common wheel, here turned towards the user. The event is
  // sent directly to the viewport, so its global position serves only to keep it consistent.
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  QCOMPARE(wheels.count(), 1);
  QCOMPARE(preview.scrollArea()->verticalScrollBar()->value(), 0);

  QMimeData mime;
  // Mixes a local file with a web link. The drop is accepted for the sake of the file, and the
  // signal carries its path alone; the file need not exist, because the preview only passes the
  // name on.
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/walk_000.bmp")),
                QUrl(QStringLiteral("https://example.invalid/x.spr"))});
  QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(&preview, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&preview, &drop);
  QCOMPARE(drops.count(), 1);
  QCOMPARE(drops.at(0).at(0).toStringList(), QStringList{QStringLiteral("/tmp/walk_000.bmp")});

  // Text alone is not a file.
  QMimeData text;
  text.setText(QStringLiteral("walk.spr"));
  QDragEnterEvent textEnter(QPoint(4, 4), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Starts as not accepted, so that acceptance could come only from the preview.
  textEnter.ignore();
  QApplication::sendEvent(&preview, &textEnter);
  QVERIFY(!textEnter.isAccepted());
}

void PreviewTest::pressAnywhereAndDragMovesIt() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QSKIP("with a window manager the press hands the move to it and the real pointer");
  }
  CPreviewDlg preview(nullptr, QPoint(60, 60));
  preview.SetBitmap(PatternImage(30, 30), 2);
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  const QPoint start = preview.pos();

  // Moving from 45, 50 to 75, 70 shifts the pointer by 30, 20, and the window has to follow by
  // just that much from where it started.
  QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(45, 50));
  QVERIFY(preview.manualMoveActive());
  QTest::mouseMove(&preview, QPoint(75, 70));
  QTRY_COMPARE(preview.pos(), start + QPoint(30, 20));
  // The window has moved along with the pointer, so in its own coordinates the pointer is back
  // where it was pressed.
  QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(45, 50));
  QVERIFY(!preview.manualMoveActive());
  // Moving without the button does not drag.
  QTest::mouseMove(&preview, QPoint(10, 10));
  // Compared at once, with no wait, because the release has ended the drag and nothing should
  // still be moving.
  QCOMPARE(preview.pos(), start + QPoint(30, 20));

  // A press on the picture itself drags too.
  QTest::mousePress(preview.canvas(), Qt::LeftButton, {}, QPoint(5, 5));
  // The canvas is a child widget that receives the press first, so this shows that the window
  // learns of it too; the release has to take the same way.
  QVERIFY(preview.manualMoveActive());
  QTest::mouseRelease(preview.canvas(), Qt::LeftButton, {}, QPoint(5, 5));
  QVERIFY(!preview.manualMoveActive());
}

}  // namespace tessel

// As in other Qt tests with the class in the source file, moc's output is included after it.
TESSEL_QTEST_MAIN(tessel::PreviewTest)
#include "preview_test.moc"
