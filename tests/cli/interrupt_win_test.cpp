// Ctrl-C on a Windows console stops a batch as SIGINT does elsewhere.
#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <string>

#include "cli/interrupt.h"
#include "cli/interrupt_win.h"

namespace tessel::cli {
namespace {

TEST(ConsoleStop, CtrlCIsRecordedOnceAndTheSecondEndsTheProcess) {
  struct Case {
    unsigned long event;
    int exitCode;
    std::string name;
  };
  const Case cases[] = {
      {CTRL_C_EVENT, 128 + SIGINT, "Ctrl-C"},
      {CTRL_BREAK_EVENT, 128 + SIGINT, "Ctrl-Break"},
  };
  for (const Case& c : cases) {
    RequestStopForTesting(0);
    EXPECT_FALSE(StopRequested());
    EXPECT_TRUE(HandleConsoleEventForTesting(c.event)) << c.name;
    EXPECT_TRUE(StopRequested()) << c.name;
    EXPECT_EQ(StopExitCode(), c.exitCode) << c.name;
    EXPECT_EQ(StopName(), c.name);
    // The second press is left to the system's handler, which ends the process.
    EXPECT_FALSE(HandleConsoleEventForTesting(CTRL_C_EVENT)) << c.name;
    EXPECT_EQ(StopName(), c.name) << "the first request stays the one reported";
  }
  RequestStopForTesting(0);
}

TEST(ConsoleStop, ClosingTheConsoleStopsAsSigtermAfterAGrace) {
  RequestStopForTesting(0);
  const ULONGLONG start = GetTickCount64();
  EXPECT_TRUE(HandleConsoleEventForTesting(CTRL_CLOSE_EVENT));
  EXPECT_GE(GetTickCount64() - start, 4000u) << "the batch gets time to finish its files";
  EXPECT_EQ(StopExitCode(), 128 + SIGTERM);
  EXPECT_EQ(std::string(StopName()), "closing the console");
  RequestStopForTesting(0);
}

}  // namespace
}  // namespace tessel::cli
