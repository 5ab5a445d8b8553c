/*
 * Supplies process ids in a known state: the caller's own, one that has already ended, and one
 * that stays alive as long as a LiveProcess object. Windows starts this program again in a
 * suspended state, while other systems fork a child. In both halves a helper process is ended and
 * waited for before its id counts as dead.
 */
#include "support/processes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>

namespace tessel::test {

#ifdef _WIN32

namespace {

// This test program again, created suspended: it runs none of its code while it lives.
PROCESS_INFORMATION StartSuspended() {
  wchar_t self[MAX_PATH * 4];
  // A path too long for the buffer is cut and the buffer size returned, so `length >= MAX_PATH *
  // 4` catches truncation as well as the zero of a failure.
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) throw std::runtime_error("no module file name");
  // The quotes keep a path with spaces as one argument. CreateProcessW may write to its command
  // line, hence a mutable string.
  std::wstring line = L"\"" + std::wstring(self, length) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start a process: " + std::to_string(GetLastError()));
  }
  // Closing the thread handle does not resume the thread. The caller takes over hProcess and must
  // close it.
  CloseHandle(process.hThread);
  return process;
}

}  // namespace

std::uint64_t CurrentProcessId() {
  return GetCurrentProcessId();
}

std::uint64_t EndedProcessId() {
  const PROCESS_INFORMATION process = StartSuspended();
  // A suspended process never exits by itself, so without this call the wait below would not
  // return.
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

LiveProcess::LiveProcess() {
  const PROCESS_INFORMATION process = StartSuspended();
  id_ = process.dwProcessId;
  handle_ = process.hProcess;
}

LiveProcess::~LiveProcess() {
  TerminateProcess(static_cast<HANDLE>(handle_), 0);
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
}

#else

std::uint64_t CurrentProcessId() {
  return static_cast<std::uint64_t>(::getpid());
}

std::uint64_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  // `_exit` skips the exit handlers and stream buffers that the child copied from the test
  // program.
  if (child == 0) ::_exit(0);
  // Until it is waited for, an exited child remains a zombie and its id still looks alive to
  // `kill(id, 0)`.
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint64_t>(child);
}

LiveProcess::LiveProcess() {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // `pause` returns after a handled signal, so the loop keeps the child from running on into the
    // tests.
    for (;;)
      ::pause();
  }
  id_ = static_cast<std::uint64_t>(child);
}

LiveProcess::~LiveProcess() {
  // SIGKILL cannot be caught or ignored, so the wait that follows is sure to end and frees the id.
  const auto child = static_cast<pid_t>(id_);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

#endif

}  // namespace tessel::test
