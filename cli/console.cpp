/*
 * Gives the command-line tools one console interface, with one implementation for Windows and one
 * for POSIX. The Windows half converts through UTF-16 and changes console state, restoring only
 * the output code page at exit; the POSIX half passes arguments through and relies on isatty.
 */
#include "cli/console.h"

#ifdef _WIN32
#include <windows.h>

// These need windows.h first.
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>

namespace tessel::cli {

#ifdef _WIN32

namespace {

std::string Utf8(const wchar_t* text) {
  // The length -1 makes the count include the terminator, so "é" gives 3 and a string of 2 bytes;
  // 0 is failure and 1 an empty text.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<std::size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

UINT g_savedOutputPage = 0;

void RestoreOutputPage() {
  if (g_savedOutputPage != 0) SetConsoleOutputCP(g_savedOutputPage);
}

// Null for a file or a pipe, because GetConsoleMode succeeds only on console handles.
HANDLE ConsoleOf(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(Utf8(wide[i]));
  // The array and its strings are one allocation, so a single call frees both.
  LocalFree(wide);
  return arguments;
}

void UseUtf8Console() {
  // The console keeps its code page after we exit; give it back the one it had.
  const UINT page = GetConsoleOutputCP();
  // Page 0 means the query failed, so there would be nothing to restore.
  if (page == 0 || page == CP_UTF8) return;
  if (SetConsoleOutputCP(CP_UTF8)) {
    g_savedOutputPage = page;
    std::atexit(RestoreOutputPage);
  }
}

bool IsTerminal(std::FILE* stream) {
  return ConsoleOf(stream) != nullptr;
}

bool EnableTerminalSequences(std::FILE* stream) {
  const HANDLE console = ConsoleOf(stream);
  DWORD mode = 0;
  if (console == nullptr || !GetConsoleMode(console, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // Adds the flag to the current mode so that the console's other output settings stay.
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

bool EnableTerminalSequences(std::FILE* stream) {
  return IsTerminal(stream);
}

#endif

}  // namespace tessel::cli
