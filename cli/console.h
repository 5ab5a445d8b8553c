// What the converter needs from the console it runs in, the same on every system: arguments as
// UTF-8, UTF-8 output, and whether a stream is a terminal that understands escape sequences.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tessel::cli {

// The command line as UTF-8. POSIX systems pass `argv` on as it is; Windows takes the UTF-16
// command line, since `argv` there is in the ANSI code page and has lost what it cannot spell.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Windows: the console shows what we print as UTF-8 until the program ends. Elsewhere nothing
// to do. Output that goes to a file or a pipe is UTF-8 everywhere.
void UseUtf8Console();

// True when `stream` is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// True when the terminal behind `stream` understands the escape sequences that redraw a line.
// On Windows this turns them on where the console can (Windows 10 and later).
bool EnableTerminalSequences(std::FILE* stream);

}  // namespace tessel::cli
