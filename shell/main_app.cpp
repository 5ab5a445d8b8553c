#include "shell/main_app.h"

#include <QLibraryInfo>

#include "shell/main_dlg.h"
#include "shell/session_guard.h"

namespace tessel {

CMainApp::CMainApp(int& argc, char** argv) : m_app(argc, argv) {
  QApplication::setApplicationName(QStringLiteral("Tessel"));
  QApplication::setApplicationVersion(QStringLiteral("1.6"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tessel/tessel.png")));
  // Qt's own dialogs and buttons speak Japanese like the rest of the program, whatever the
  // desktop's language.
  if (m_qtTranslator.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&m_qtTranslator);
  }
}

bool CMainApp::InitInstance() {
  CMainDlg dialog;
  SessionGuard guard(dialog, SessionGuard::DefaultDataFolder());
  // A window of its own, not a modal dialog: the program ends when it closes.
  QObject::connect(&dialog, &QDialog::finished, &m_app, &QApplication::quit);
  dialog.show();
  dialog.OfferRecoveryCopies(SessionGuard::DefaultDataFolder());
  QApplication::exec();
  return false;
}

}  // namespace tessel
