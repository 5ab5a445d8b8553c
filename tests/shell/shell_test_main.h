// main() for the window tests: the platform can be chosen with TESSEL_QPA_PLATFORM, which wins
// over the QT_QPA_PLATFORM=offscreen that ctest sets, so one test executable serves both the
// offscreen run and the run on a real X server.
#pragma once

#include <QApplication>
#include <QtTest>

#define TESSEL_QTEST_MAIN(TestClass)                               \
  int main(int argc, char** argv) {                                \
    const QByteArray platform = qgetenv("TESSEL_QPA_PLATFORM");    \
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform); \
    QApplication app(argc, argv);                                  \
    TestClass tc;                                                  \
    QTEST_SET_MAIN_SOURCE_PATH                                     \
    const int result = QTest::qExec(&tc, argc, argv);              \
    return result;                                                 \
  }
