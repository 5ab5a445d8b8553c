// Renders the editor for the README: the main window with its frame menu open and the preview
// showing a generated sprite at 4x over the checkerboard, saved as one PNG. Under a window
// manager the screen area around the windows is captured, so that their frames show; without one
// each window is rendered and they are composed.
//
//   tessel_screenshot_scene OUTPUT.png [ja|en]
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "commands/messages.h"
#include "frames/sprite_frame.h"
#include "shell/language.h"
#include "shell/main_dlg.h"

namespace {

using tessel::Palette;
using tessel::SpriteFrame;

constexpr int kWidth = 44;
constexpr int kHeight = 40;
constexpr int kFrames = 6;

Palette BlobPalette() {
  Palette palette{};
  palette[0] = {255, 0, 255, 0};  // the background that the game leaves transparent
  // Index 1..64: a pink ramp from dark to light; 65: outline; 66: eye; 67: shine.
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    palette[1 + i] = {static_cast<std::uint8_t>(90 + 120 * t),
                      static_cast<std::uint8_t>(60 + 150 * t),
                      static_cast<std::uint8_t>(170 + 85 * t), 0};
  }
  palette[65] = {60, 30, 110, 0};
  palette[66] = {40, 20, 30, 0};
  palette[67] = {255, 255, 255, 0};
  return palette;
}

// One frame of a bouncing blob: squashed at the bottom of the bounce, stretched at the top.
SpriteFrame BlobFrame(int step) {
  SpriteFrame frame = tessel::MakeFrame(kWidth, kHeight, 8, BlobPalette());
  const double phase = std::sin(step * 3.14159265 / (kFrames - 1));
  const double rx = 17 - 3 * phase;
  const double ry = 12 + 4 * phase;
  const double cx = kWidth / 2.0;
  const double cy = kHeight - 3 - ry - 8 * phase;  // distance from the top
  const auto stride = static_cast<std::size_t>(tessel::RowStride(8, kWidth));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x + 0.5 - cx) / rx;
      const double dy = (y + 0.5 - cy) / ry;
      const double d = dx * dx + dy * dy;
      std::uint8_t index = 0;
      if (d <= 1.0) {
        // Lit from the upper left.
        const double light =
            std::clamp(1.0 - 0.55 * (dx + 1) / 2 - 0.45 * (dy + 1) / 2 + 0.3, 0.0, 1.0);
        index = static_cast<std::uint8_t>(1 + std::lround(light * 63));
        if (d > 0.82) index = 65;
        const bool eye =
            std::abs(dy + 0.15) < 0.22 && (std::abs(dx - 0.3) < 0.09 || std::abs(dx + 0.3) < 0.09);
        if (eye) index = 66;
        if (std::hypot(dx + 0.45, dy + 0.5) < 0.13) index = 67;
      }
      // Rows are stored bottom-up.
      frame.pixels[static_cast<std::size_t>(kHeight - 1 - y) * stride + x] = index;
    }
  }
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool english = argc >= 3 && qstrcmp(argv[2], "en") == 0;
  if (argc < 2 || (argc >= 3 && !english && qstrcmp(argv[2], "ja") != 0)) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [ja|en]\n", argv[0]);
    return 2;
  }
  // Nothing the user's own runs remembered changes the picture.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  tessel::ApplyLanguage(english ? tessel::Language::kEnglish : tessel::Language::kJapanese);
  const QString output = QString::fromLocal8Bit(argv[1]);

  tessel::CMainDlg dialog;
  for (int i = 0; i < kFrames; ++i)
    dialog.m_document.frames.push_back(BlobFrame(i));
  dialog.show();
  dialog.m_baseName = u"poring";
  dialog.SetStatusText(tessel::messages::kLoaded);
  dialog.SetFrameCount(kFrames, 0);
  dialog.SetZoom(4);

  int result = 1;
  QTimer::singleShot(1500, [&] {
    tessel::CPreviewDlg* preview = dialog.preview();
    // The preview is dragged off the menu, to the right of the window, as a user would.
    if (preview != nullptr) {
      preview->move(dialog.frameGeometry().right() + 12, dialog.frameGeometry().top());
    }
    // The frame menu open under its title, as the user reads it.
    QMenu* frameMenu = dialog.menuBar()->actions().at(2)->menu();
    const QRect title = dialog.menuBar()->actionGeometry(dialog.menuBar()->actions().at(2));
    frameMenu->popup(dialog.menuBar()->mapToGlobal(title.bottomLeft()));
    QTimer::singleShot(700, [&, preview, frameMenu] {
      QRect area = dialog.frameGeometry();
      if (preview != nullptr) area |= preview->frameGeometry();
      area |= frameMenu->geometry();
      area.adjust(-12, -12, 12, 12);
      QImage shot;
      const bool windowManager = QGuiApplication::platformName() == QLatin1String("xcb");
      if (windowManager) {
        shot = dialog.screen()
                   ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                   .toImage();
      } else {
        shot = QImage(area.size(), QImage::Format_RGB32);
        shot.fill(QColor(58, 64, 76));
        QPainter painter(&shot);
        painter.drawPixmap(dialog.geometry().topLeft() - area.topLeft(), dialog.grab());
        if (preview != nullptr) {
          painter.drawPixmap(preview->geometry().topLeft() - area.topLeft(), preview->grab());
        }
        painter.drawPixmap(frameMenu->geometry().topLeft() - area.topLeft(), frameMenu->grab());
      }
      result = shot.save(output) ? 0 : 1;
      dialog.done(QDialog::Accepted);
      QApplication::quit();
    });
  });
  QApplication::exec();
  return result;
}
