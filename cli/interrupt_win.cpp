// Stop requests on Windows through the C runtime's SIGINT (Ctrl-C). A console control handler
// (SetConsoleCtrlHandler) would also catch Ctrl-Break and a closed console window.
#include <atomic>
#include <csignal>

#include "cli/interrupt.h"

namespace tessel::cli {
namespace {

std::atomic<int> g_signal{0};

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, signal)) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  std::signal(signal, OnStopSignal);  // the runtime resets the handler before calling it
}

}  // namespace

void InstallStopHandlers() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

bool StopRequested() {
  return g_signal.load(std::memory_order_relaxed) != 0;
}

int StopExitCode() {
  const int signal = g_signal.load();
  return signal == 0 ? 0 : 128 + signal;
}

const char* StopName() {
  switch (g_signal.load()) {
    case 0:
      return "";
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "a signal";
  }
}

void RequestStopForTesting(int code) {
  g_signal.store(code);
}

}  // namespace tessel::cli
