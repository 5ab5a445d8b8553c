// Stopping a batch from outside (Ctrl-C, SIGTERM, a closed console): the request is recorded
// and the batch winds down, taking no new files. One implementation per platform
// (interrupt_posix.cpp; Windows would use SetConsoleCtrlHandler).
#pragma once

namespace tessel::cli {

// Installs the handlers. The first request to stop is recorded for StopRequested(); a second one
// ends the process at once (every output is still complete or absent, and the temporaries it
// leaves are removed by the next batch that writes there). Writing to a closed output (a pipe
// whose reader has gone) becomes a failed write instead of the end of the process.
void InstallStopHandlers();

bool StopRequested();

// The exit status for the request: 130 for SIGINT, 143 for SIGTERM; 0 when none came.
int StopExitCode();

// The request's name for messages ("SIGINT"); empty when none came.
const char* StopName();

// Records a request as a handler would (tests of the batch run in-process).
void RequestStopForTesting(int code);

}  // namespace tessel::cli
