// The application: Qt's application object in the user's language, showing the main window and
// running the event loop until it closes.
#pragma once

#include <QApplication>
#include <QStringList>

namespace tessel {

class CMainApp {
 public:
  CMainApp(int& argc, char** argv);

  // Runs the main window until it closes, first opening the files named on the command line
  // (`tessel FILE...`, as the desktop entry passes them) as if they had been dropped on it.
  // Always false: there is no message loop after it.
  bool InitInstance();

 private:
  QApplication m_app;
  QStringList m_files;
  bool m_fontFallback = false;
};

}  // namespace tessel
