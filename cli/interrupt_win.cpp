// Stop requests on Windows through a console control handler: Ctrl-C and Ctrl-Break stop a
// batch as SIGINT does elsewhere (exit status 130); closing the console window, logging off and
// shutting down as SIGTERM (143). The handler runs on a thread of its own that the system starts.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "cli/interrupt.h"
#include "cli/interrupt_win.h"

namespace tessel::cli {
namespace {

// The event (CTRL_C_EVENT and so on) plus one, or 0 for none. Lock-free: the handler's thread
// and the batch's threads share it.
std::atomic<unsigned long> g_event{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free);

// The system ends the process this long after a close, logoff or shutdown event at the latest.
constexpr DWORD kCloseGrace = 4500;

BOOL WINAPI OnConsoleControl(DWORD event) {
  return HandleConsoleEventForTesting(event) ? TRUE : FALSE;
}

bool Interrupts(unsigned long event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

bool HandleConsoleEventForTesting(unsigned long event) {
  unsigned long none = 0;
  if (!g_event.compare_exchange_strong(none, event + 1)) {
    // Asked twice: the next handler, the system's own, ends the process at once.
    return false;
  }
  if (!Interrupts(event)) {
    // The process ends when this returns: give the batch the time the system allows to finish
    // the files in flight. It exits before that when it is done.
    Sleep(kCloseGrace);
  }
  return true;
}

void InstallStopHandlers() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() {
  return g_event.load(std::memory_order_relaxed) != 0;
}

int StopExitCode() {
  const unsigned long stored = g_event.load();
  if (stored == 0) return 0;
  return 128 + (Interrupts(stored - 1) ? SIGINT : SIGTERM);
}

const char* StopName() {
  const unsigned long stored = g_event.load();
  if (stored == 0) return "";
  switch (stored - 1) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "closing the console";
    default:
      return "the end of the session";
  }
}

void RequestStopForTesting(int code) {
  g_event.store(code == 0 ? 0 : (code == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT) + 1);
}

}  // namespace tessel::cli
