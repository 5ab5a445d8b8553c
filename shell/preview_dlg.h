// The preview: a captionless window owned by the main window that shows the current frame at
// its own size or doubled, and that the user drags by pressing anywhere in it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace tessel {

class CPreviewDlg : public QWidget {
  Q_OBJECT

 public:
  // The thin frame drawn around the client area, in pixels. The window system draws none: a
  // frameless window looks the same under every window manager.
  static constexpr int kFrameWidth = 1;

  // Creates the window, owned by `owner` (it stays above it and is destroyed with it), with its
  // top-left corner at `topLeft` in screen coordinates. It is not shown until the first
  // SetBitmap.
  CPreviewDlg(QWidget* owner, QPoint topLeft);
  ~CPreviewDlg() override;

  // Takes over `bitmap` and makes the client area its size, or twice its width and height with
  // `zoom`, keeping the client area's top-left corner where it is on the screen. A null image is
  // ignored.
  void SetBitmap(QImage bitmap, bool zoom);

  const QImage& bitmap() const { return m_bitmap; }
  // The client area, inside the frame, in the window's own coordinates and on the screen.
  QRect clientRect() const {
    return rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  }
  QPoint clientTopLeftOnScreen() const { return mapToGlobal(clientRect().topLeft()); }
  // True while a drag follows the mouse by hand because the window system would not move it.
  bool manualMoveActive() const { return m_manualMove; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QImage m_bitmap;
  bool m_manualMove = false;
  QPoint m_grabOffset;  // mouse position minus window position while moving by hand
};

}  // namespace tessel
