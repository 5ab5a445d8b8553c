#include "shell/preview_dlg.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace tessel {

// Draws the picture at the preview's scale over the transparency fill, only where it is exposed:
// at 8x a large frame is far bigger than any screen.
class PreviewCanvas : public QWidget {
 public:
  explicit PreviewCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    QImage tile(2 * CPreviewDlg::kCheckerSquare, 2 * CPreviewDlg::kCheckerSquare,
                QImage::Format_RGB32);
    tile.fill(CPreviewDlg::kCheckerLight);
    QPainter painter(&tile);
    const int s = CPreviewDlg::kCheckerSquare;
    painter.fillRect(s, 0, s, s, QColor::fromRgb(CPreviewDlg::kCheckerDark));
    painter.fillRect(0, s, s, s, QColor::fromRgb(CPreviewDlg::kCheckerDark));
    painter.end();
    m_checker = QBrush(tile);
  }

  void Set(const QImage* image, double scale, QSize shown, std::optional<QColor> fill) {
    m_image = image;
    m_scale = scale;
    m_fill = fill;
    resize(shown);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, m_fill ? QBrush(*m_fill) : m_checker);
    if (m_image == nullptr || m_image->isNull()) return;
    // No smoothing: every picture pixel becomes a block of whole screen pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto factor = static_cast<int>(m_scale);
    if (factor >= 1 && factor == m_scale) {
      // Only the picture pixels under the exposed part, each drawn as a factor x factor block.
      const QRect source = QRect(QPoint(exposed.left() / factor, exposed.top() / factor),
                                 QPoint(exposed.right() / factor, exposed.bottom() / factor)) &
                           m_image->rect();
      if (source.isEmpty()) return;
      const QRect target(source.topLeft() * factor, source.size() * factor);
      painter.drawImage(target, *m_image, source);
    } else {
      painter.setClipRect(exposed);
      painter.drawImage(rect(), *m_image, m_image->rect());
    }
  }

  // Presses, moves and wheel turns belong to the preview window: it drags, steps and zooms.
  void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->ignore(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->ignore(); }

 private:
  const QImage* m_image = nullptr;
  double m_scale = 1;
  std::optional<QColor> m_fill;
  QBrush m_checker;
};

PreviewLayout LayOutPreview(QSize image, int zoom, QSize maxClient, int scrollBarExtent) {
  PreviewLayout layout;
  if (image.isEmpty()) return layout;
  const int maxWidth = std::max(1, maxClient.width());
  const int maxHeight = std::max(1, maxClient.height());
  const auto fits = [&](long long factor) {
    return image.width() * factor <= maxWidth && image.height() * factor <= maxHeight;
  };
  double scale = 0;
  if (zoom == kZoomFit) {
    for (const int factor : kZoomFactors) {
      if (fits(factor)) scale = factor;
    }
    // Larger than the screen even at its own size: shrunk to fit.
    if (scale == 0) {
      scale = std::min(static_cast<double>(maxWidth) / image.width(),
                       static_cast<double>(maxHeight) / image.height());
    }
  } else {
    scale = std::clamp(zoom, kZoomFactors[0], kZoomFactors[std::size(kZoomFactors) - 1]);
  }
  layout.scale = scale;
  // Rounded down, less a hair so that a fitted side that is meant to fill the screen does.
  const auto side = [scale](int pixels) {
    return std::max(1, static_cast<int>(std::floor(pixels * scale + 1e-6)));
  };
  layout.shown = QSize(side(image.width()), side(image.height()));
  const bool wide = layout.shown.width() > maxWidth;
  const bool tall = layout.shown.height() > maxHeight;
  QSize client = layout.shown.boundedTo(QSize(maxWidth, maxHeight));
  // A scroll bar along an overflowing side takes its room from the other side.
  if (wide && !tall) client.setHeight(std::min(layout.shown.height() + scrollBarExtent, maxHeight));
  if (tall && !wide) client.setWidth(std::min(layout.shown.width() + scrollBarExtent, maxWidth));
  layout.client = client;
  return layout;
}

QPoint KeepInside(QRect window, QRect available) {
  QPoint topLeft = window.topLeft();
  if (window.right() > available.right()) topLeft.rx() -= window.right() - available.right();
  if (window.bottom() > available.bottom()) topLeft.ry() -= window.bottom() - available.bottom();
  topLeft.setX(std::max(topLeft.x(), available.left()));
  topLeft.setY(std::max(topLeft.y(), available.top()));
  return topLeft;
}

QPoint PlaceBeside(QRect owner, QSize size, QRect available) {
  constexpr int kGap = 4;
  const QRect candidates[] = {
      QRect(QPoint(owner.left(), owner.bottom() + 1 + kGap), size),
      QRect(QPoint(owner.right() + 1 + kGap, owner.top()), size),
      QRect(QPoint(owner.left() - kGap - size.width(), owner.top()), size),
      QRect(QPoint(owner.left(), owner.top() - kGap - size.height()), size),
  };
  for (const QRect& candidate : candidates) {
    // Slid along the owner's side into the screen, but never across the owner.
    const QRect placed(KeepInside(candidate, available), size);
    if (available.contains(placed) && !placed.intersects(owner)) return placed.topLeft();
  }
  return KeepInside(candidates[0], available);
}

QStringList LocalFilePaths(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

CPreviewDlg::CPreviewDlg(QWidget* owner, std::optional<QPoint> topLeft)
    // A tool window stays above its owner and has no taskbar entry; no caption, no buttons.
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_firstTopLeft(topLeft) {
  setWindowIcon(owner != nullptr ? owner->windowIcon() : QIcon());
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAcceptDrops(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setWidgetResizable(false);
  m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_canvas = new PreviewCanvas(m_scroll);
  m_scroll->setWidget(m_canvas);
  // The wheel steps frames and zooms rather than scrolling the picture (the scroll bars do that).
  m_scroll->viewport()->installEventFilter(this);
  layout->addWidget(m_scroll);

  m_settleTimer.setSingleShot(true);
  m_settleTimer.setInterval(250);
  connect(&m_settleTimer, &QTimer::timeout, this, &CPreviewDlg::KeepOnScreen);
}

CPreviewDlg::~CPreviewDlg() = default;

QWidget* CPreviewDlg::canvas() const {
  return m_canvas;
}

QRect CPreviewDlg::availableArea() const {
  QScreen* screen = nullptr;
  if (m_placed) {
    screen = QGuiApplication::screenAt(geometry().center());
    if (screen == nullptr) screen = this->screen();
  } else if (parentWidget() != nullptr) {
    screen = parentWidget()->screen();
  }
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void CPreviewDlg::SetBitmap(QImage bitmap, int zoom) {
  if (bitmap.isNull()) return;
  m_bitmap = std::move(bitmap);
  m_zoom = zoom;
  Relayout();
  if (!isVisible()) show();
}

void CPreviewDlg::SetTransparencyFill(std::optional<QColor> colour) {
  m_fill = colour;
  Relayout();
}

void CPreviewDlg::Relayout() {
  if (m_bitmap.isNull()) return;
  const QRect available = availableArea();
  const QSize frame(2 * kFrameWidth, 2 * kFrameWidth);
  m_layout = LayOutPreview(m_bitmap.size(), m_zoom, available.size() - frame,
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
  m_canvas->Set(&m_bitmap, m_layout.scale, m_layout.shown, m_fill);
  const QSize size = m_layout.client + frame;
  setFixedSize(size);
  QPoint topLeft = pos();
  if (!m_placed) {
    const QWidget* owner = parentWidget();
    if (m_firstTopLeft) {
      topLeft = *m_firstTopLeft;
    } else if (owner != nullptr) {
      topLeft = PlaceBeside(owner->frameGeometry(), size, available);
    } else {
      topLeft = available.topLeft();
    }
    m_placed = true;
  }
  // Resizing keeps the top-left corner where the user left it, unless the window would stick
  // out of the screen.
  move(KeepInside(QRect(topLeft, size), available));
}

void CPreviewDlg::KeepOnScreen() {
  if (m_manualMove || !isVisible()) return;
  const QRect available = availableArea();
  const QPoint inside = KeepInside(frameGeometry(), available);
  if (inside != frameGeometry().topLeft()) move(inside);
}

void CPreviewDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().shadow());
  painter.drawRect(rect());
}

bool CPreviewDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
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
  if (event->button() != Qt::LeftButton) return;
  m_manualMove = false;
  KeepOnScreen();
}

void CPreviewDlg::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A move by the window manager ends without telling the window; once it has been still for
  // a moment, it is brought back inside the screen.
  if (!m_manualMove) m_settleTimer.start();
}

void CPreviewDlg::keyPressEvent(QKeyEvent* event) {
  // Enter, Escape and every other key leave the preview as it is; the owner may use them.
  emit keyPressed(event);
  event->accept();
}

void CPreviewDlg::wheelEvent(QWheelEvent* event) {
  emit wheelTurned(event);
  event->accept();
}

void CPreviewDlg::closeEvent(QCloseEvent* event) {
  // Only the main window ends the preview, by destroying it.
  event->ignore();
}

void CPreviewDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFilePaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CPreviewDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFilePaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CPreviewDlg::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalFilePaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  emit filesDropped(paths);
}

}  // namespace tessel
