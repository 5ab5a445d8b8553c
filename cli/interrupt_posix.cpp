#include <atomic>
#include <csignal>

#include "cli/interrupt.h"

namespace tessel::cli {
namespace {

// The signal number, or 0. Lock-free, so the handler may touch it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, signal)) {
    // Asked twice: stop now, by the signal itself, as the user expects.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file work in flight carries on
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // `tessel-cli ... | head` closes the pipe early: printing stops, the conversions go on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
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
