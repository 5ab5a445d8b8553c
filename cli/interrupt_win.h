// The Windows side of interrupt.h, for its tests.
#pragma once

namespace tessel::cli {

// What the console control handler does with `event` (CTRL_C_EVENT, CTRL_CLOSE_EVENT, ...):
// true when the request is recorded, false for a second request, which the system's own handler
// then ends the process for. Close, logoff and shutdown events wait a few seconds first, as the
// handler does. Reset with RequestStopForTesting(0).
bool HandleConsoleEventForTesting(unsigned long event);

}  // namespace tessel::cli
