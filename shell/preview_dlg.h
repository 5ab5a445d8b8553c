// The preview: a captionless window owned by the main window that shows the current frame over a
// checkerboard (or a colour the user picked) at 1x to 8x or fitted to the screen, and that the
// user drags by pressing anywhere in it. It never grows beyond the screen's available area:
// larger pictures scroll inside it.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

class QMimeData;
class QScrollArea;

namespace tessel {

class PreviewCanvas;

// The zoom factors the menu offers, smallest first, and the factor that means "as large as the
// screen allows".
inline constexpr int kZoomFactors[] = {1, 2, 3, 4, 6, 8};
inline constexpr int kZoomFit = 0;

// How a picture of `image` pixels is shown at `zoom` (a factor or kZoomFit) when the client area
// may be at most `maxClient`: `scale` screen pixels per picture pixel, the shown picture's size,
// and the client area, which adds room for a scroll bar along a side that overflows.
struct PreviewLayout {
  double scale = 1;
  QSize shown;
  QSize client;
};
PreviewLayout LayOutPreview(QSize image, int zoom, QSize maxClient, int scrollBarExtent);

// Where a window of `size` first goes beside `owner` (a frame rectangle) inside `available`:
// below it, else to its right, left or above, whichever fits without covering it; when none does,
// below it moved inside `available`.
QPoint PlaceBeside(QRect owner, QSize size, QRect available);

// `window` moved as little as possible to lie inside `available` (its top-left corner inside
// when it is larger).
QPoint KeepInside(QRect window, QRect available);

// The local files among the dropped or dragged data, in order.
QStringList LocalFilePaths(const QMimeData* mime);

class CPreviewDlg : public QWidget {
  Q_OBJECT

 public:
  // The thin frame drawn around the client area, in pixels. The window system draws none: a
  // frameless window looks the same under every window manager.
  static constexpr int kFrameWidth = 1;
  // The checkerboard behind transparent pixels: squares of this many screen pixels.
  static constexpr int kCheckerSquare = 8;
  static constexpr QRgb kCheckerLight = 0xffc8c8c8;
  static constexpr QRgb kCheckerDark = 0xff8c8c8c;

  // Creates the window, owned by `owner` (it stays above it and is destroyed with it). It is not
  // shown until the first SetBitmap, which puts it with its top-left corner at `topLeft` (screen
  // coordinates) or, without one, beside the owner; either way inside the screen.
  explicit CPreviewDlg(QWidget* owner, std::optional<QPoint> topLeft = std::nullopt);
  ~CPreviewDlg() override;

  // Takes over `bitmap` (straight alpha is composited over the transparency fill) and sizes the
  // client area for `zoom` (a factor or kZoomFit), keeping the top-left corner where it is on the
  // screen unless the window would then stick out of it. A null image is ignored.
  void SetBitmap(QImage bitmap, int zoom);
  // What transparent pixels show: a colour, or the checkerboard without one.
  void SetTransparencyFill(std::optional<QColor> colour);

  const QImage& bitmap() const { return m_bitmap; }
  int zoom() const { return m_zoom; }
  // Screen pixels per picture pixel, as shown.
  double scale() const { return m_layout.scale; }
  std::optional<QColor> transparencyFill() const { return m_fill; }
  // The client area, inside the frame, in the window's own coordinates and on the screen.
  QRect clientRect() const {
    return rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  }
  QPoint clientTopLeftOnScreen() const { return mapToGlobal(clientRect().topLeft()); }
  // The available area of the screen the window is on (or its owner is on, before it is shown).
  QRect availableArea() const;
  // The part of the client area the picture is drawn in (inside the scroll area).
  QWidget* canvas() const;
  QScrollArea* scrollArea() const { return m_scroll; }
  // True while a drag follows the mouse by hand because the window system would not move it.
  bool manualMoveActive() const { return m_manualMove; }

 signals:
  // Keys, wheel turns and drops the preview does not use itself: its owner handles them as its
  // own.
  void keyPressed(QKeyEvent* event);
  void wheelTurned(QWheelEvent* event);
  void filesDropped(const QStringList& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Relayout();
  void KeepOnScreen();

  QImage m_bitmap;
  int m_zoom = 1;
  PreviewLayout m_layout;
  std::optional<QColor> m_fill;
  std::optional<QPoint> m_firstTopLeft;
  bool m_placed = false;
  QScrollArea* m_scroll = nullptr;
  PreviewCanvas* m_canvas = nullptr;
  bool m_manualMove = false;
  QPoint m_grabOffset;   // mouse position minus window position while moving by hand
  QTimer m_settleTimer;  // brings the window back on screen once a move has ended
};

}  // namespace tessel
