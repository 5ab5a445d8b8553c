/*
 * Runs the application until its window closes, then exits with 0.
 */
#include "shell/main_app.h"

int main(int argc, char** argv) {
  tessel::CMainApp app(argc, argv);
  app.InitInstance();
  return 0;
}
