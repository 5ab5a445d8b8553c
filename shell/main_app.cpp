#include "shell/main_app.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include "shell/language.h"
#include "shell/main_dlg.h"
#include "shell/session_guard.h"

namespace tessel {
namespace {

const QString kFontNoticeKey = QStringLiteral("language/fontNoticeShown");

}  // namespace

CMainApp::CMainApp(int& argc, char** argv) : m_app(argc, argv) {
  QApplication::setOrganizationName(QStringLiteral("Tessel"));
  QApplication::setApplicationName(QStringLiteral("Tessel"));
  QApplication::setApplicationVersion(QStringLiteral("1.6"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tessel/tessel.png")));
  // The remembered choice, else the desktop's language; Qt's own dialogs and buttons follow.
  ApplyLanguage(StartupLanguage(&m_fontFallback));
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    // Everything is a file name: the desktop passes names that may start with a dash.
    m_files << QFileInfo(arguments[i]).absoluteFilePath();
  }
}

bool CMainApp::InitInstance() {
  CMainDlg dialog;
  SessionGuard guard(dialog, SessionGuard::DefaultDataFolder());
  // A window of its own, not a modal dialog: the program ends when it closes.
  QObject::connect(&dialog, &QDialog::finished, &m_app, &QApplication::quit);
  dialog.show();
  if (m_fontFallback && !QSettings().value(kFontNoticeKey).toBool()) {
    // Said once: the next starts just use English.
    QSettings().setValue(kFontNoticeKey, true);
    QMessageBox::information(&dialog, dialog.windowTitle(),
                             QCoreApplication::translate(
                                 "tessel::CMainApp",
                                 "日本語を表示できるフォントが見つからないため、英語で表示します。"
                                 "日本語で使うには日本語フォント (例: fonts-ipafont-gothic) "
                                 "をインストールしてください。"));
  }
  dialog.OfferRecoveryCopies(SessionGuard::DefaultDataFolder());
  for (const QString& file : m_files)
    dialog.OpenFile(file);
  QApplication::exec();
  return false;
}

}  // namespace tessel
