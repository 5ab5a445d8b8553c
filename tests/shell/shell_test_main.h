// main() for the window tests: the platform can be chosen with TESSEL_QPA_PLATFORM, which wins
// over the QT_QPA_PLATFORM=offscreen that ctest sets, so one test executable serves both the
// offscreen run and the run on a real X server. Remembered settings go to a fresh folder, so
// that neither the user's nor an earlier run's change what a test sees.
#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#define TESSEL_QTEST_MAIN(TestClass)                                                       \
  int main(int argc, char** argv) {                                                        \
    const QByteArray platform = qgetenv("TESSEL_QPA_PLATFORM");                            \
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);                         \
    QApplication app(argc, argv);                                                          \
    QTemporaryDir settingsDir;                                                             \
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path()); \
    TestClass tc;                                                                          \
    QTEST_SET_MAIN_SOURCE_PATH                                                             \
    const int result = QTest::qExec(&tc, argc, argv);                                      \
    return result;                                                                         \
  }
