#include "shell/preview_dlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace tessel {

CPreviewDlg::CPreviewDlg(QWidget* owner, QPoint topLeft)
    // A tool window stays above its owner and has no taskbar entry; no caption, no buttons.
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
  setWindowIcon(owner != nullptr ? owner->windowIcon() : QIcon());
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  move(topLeft);
}

CPreviewDlg::~CPreviewDlg() = default;

void CPreviewDlg::SetBitmap(QImage bitmap, bool zoom) {
  if (bitmap.isNull()) return;
  m_bitmap = std::move(bitmap);
  const int factor = zoom ? 2 : 1;
  // Resizing a top-level window keeps its top-left corner, and with it the client area's, where
  // the user left it.
  setFixedSize(m_bitmap.width() * factor + 2 * kFrameWidth,
               m_bitmap.height() * factor + 2 * kFrameWidth);
  if (!isVisible()) show();
  update();
}

void CPreviewDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect client = clientRect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().shadow());
  painter.drawRect(rect());
  if (m_bitmap.isNull()) {
    painter.fillRect(client, palette().window());
    return;
  }
  // No smoothing: at double size every pixel becomes a 2 x 2 block.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(client, m_bitmap, m_bitmap.rect());
}

void CPreviewDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QWindow* window = windowHandle();
  // Without a window manager (a bare X server, the offscreen platform) there is nobody to move
  // the window, so it follows the mouse by hand until the button is released.
  if (window != nullptr && window->startSystemMove()) return;
  m_manualMove = true;
  m_grabOffset = event->globalPosition().toPoint() - pos();
}

void CPreviewDlg::mouseMoveEvent(QMouseEvent* event) {
  if (m_manualMove) move(event->globalPosition().toPoint() - m_grabOffset);
}

void CPreviewDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_manualMove = false;
}

void CPreviewDlg::keyPressEvent(QKeyEvent* event) {
  // Enter, Escape and everything else leave the preview as it is.
  event->accept();
}

void CPreviewDlg::closeEvent(QCloseEvent* event) {
  // Only the main window ends the preview, by destroying it.
  event->ignore();
}

}  // namespace tessel
