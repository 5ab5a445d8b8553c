// The application: Qt's application object with its Japanese translations, showing the main
// window and running the event loop until it closes.
#pragma once

#include <QApplication>
#include <QTranslator>

namespace tessel {

class CMainApp {
 public:
  CMainApp(int& argc, char** argv);

  // Runs the main window until it closes. Always false: there is no message loop after it.
  bool InitInstance();

 private:
  QApplication m_app;
  QTranslator m_qtTranslator;
};

}  // namespace tessel
