/*
 * Starts the command-line binary as a child process, gathers what it printed and how it ended into
 * a CliResult, and makes and checks the sprites it works on. The plain run sends the child's
 * output to files that are read once it has ended; the pipe and terminal runs must drain the
 * output first and wait afterwards. Sprites go through MakeSprite and WriteSprite to the child,
 * and come back through ReadSprite to ExpectSameFrames. Paths put into expected messages go
 * through Arg, so that they match the captured text on either platform.
 */
#include "cli_runner.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sstream>
#include <stdexcept>

#include "formats/error.h"
#include "formats/spr.h"
#include "support/test_support.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace tessel::test {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

#ifdef _WIN32

namespace {

// Building the path from char8_t makes the library decode the bytes as UTF-8; from plain char it
// would use the system's code page and garble other names.
std::wstring Wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).native();
}

// One argument as the C runtime's command-line parser reads it back: quoted, with the
// backslashes before a quote (and before the closing quote) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Backslashes are held back and only counted, because how many to write depends on the
    // character that follows them.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3: two that read back as one, and one that
    // escapes the quote. Before any other character the count stays as it was.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // An argument ending in one backslash gets two here; a single one would escape the closing quote
  // and run into the next argument.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// What the tests compare: the C runtime ends lines with CR LF on Windows, and the binary spells
// paths with backslashes (written "\\\\" inside JSON strings), where Arg() gives forward
// slashes. Windows names hold neither backslashes nor control characters, so nothing else
// changes.
std::string Comparable(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\\') {
      // Takes the second backslash of a JSON-escaped pair as well, so that C:\a and C:\\a both
      // become C:/a.
      if (i + 1 < text.size() && text[i + 1] == '\\') ++i;
      out.push_back('/');
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

HANDLE Inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle as inheritable, without which the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args) {
  TempDir capture;
  const std::wstring program = std::filesystem::path(TESSEL_CLI_PATH).make_preferred().native();
  std::wstring line;
  // The program's name comes first on the line because the child takes the first token as argv[0].
  AppendQuoted(line, program);
  for (const std::string& arg : args) {
    line += L' ';
    AppendQuoted(line, Wide(arg));
  }
  HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = Inheritable(capture / "out", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = Inheritable(capture / "err", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer of `line`. The TRUE
  // lets the child inherit the three handles named in `startup`.
  const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process) != 0;
  // The child has its own copies by now, so these are closed whether or not it started, ahead of
  // the throw.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + std::string(TESSEL_CLI_PATH));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The files are read only after the wait, when the output is complete. peakKiB keeps its default
  // of 0 here.
  return {static_cast<int>(code), Comparable(ReadText(capture / "out")),
          Comparable(ReadText(capture / "err"))};
}

CliResult RunCliOnTerminal(const std::vector<std::string>&) {
  throw std::runtime_error("no pseudo-terminal on Windows");
}

std::string MissingFileReason() {
  // Both the C and the Windows error code are set, and the wording is left to Describe() instead
  // of being fixed here.
  Status missing = Status::Fail(FormatError::kOpenFailed);
  missing.systemError = ENOENT;
  missing.windowsError = ERROR_FILE_NOT_FOUND;
  return Describe(missing);
}

#else

namespace {

// The pointers lead into the strings of `storage`, which must stay alive and unchanged while the
// result is in use. The null at the end is what exec and spawn calls stop at.
std::vector<char*> Argv(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  for (std::string& s : storage)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// A process ended by SIGINT (2) gives 130, one ended by SIGKILL (9) gives 137, as shells report
// them.
int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args) {
  TempDir capture;
  const std::string outPath = (capture / "out").string();
  const std::string errPath = (capture / "err").string();
  std::vector<std::string> storage = {TESSEL_CLI_PATH};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(storage);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly, so errno is not consulted.
  if (spawned != 0) throw std::runtime_error("cannot start " + storage[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this child alone; getrusage for all children would give the largest
  // peak so far. A wait broken off by a signal is repeated.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return {ExitCode(status), ReadText(outPath), ReadText(errPath), usage.ru_maxrss};
}

CliResult RunCliInterrupted(const std::vector<std::string>& args, int afterLines, int signal,
                            bool closeOut) {
  TempDir capture;
  const std::string errPath = (capture / "err").string();
  std::vector<std::string> storage = {TESSEL_CLI_PATH};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(storage);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  // The child must not keep the reading end: while it held a copy, closing the parent's would
  // still leave a reader, and the child's writes would not fail.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's writing end left open, read() would never report the end of the output.
  close(pipeFds[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + storage[0]);
  CliResult result;
  int lines = 0;
  bool sent = false;
  auto act = [&] {
    // Acts at most once, as soon as enough lines have come. It is called again after each line,
    // and later calls return here.
    if (sent || lines < afterLines) return;
    sent = true;
    // The child has not been waited for yet, so its pid still belongs to it even if it has already
    // ended.
    if (signal != 0) kill(pid, signal);
    if (closeOut) {
      close(pipeFds[0]);
      // The -1 tells the loops below that the pipe is gone and keeps it from being closed twice.
      pipeFds[0] = -1;
    }
  };
  // Covers afterLines == 0, where the child may never print a line to react to. With closeOut the
  // reading loop is then skipped and `out` stays empty.
  act();
  char buffer[4096];
  while (pipeFds[0] >= 0) {
    // One read can bring several lines, so the child may be further ahead than the line count when
    // the signal goes out.
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      result.out.push_back(buffer[i]);
      if (buffer[i] == '\n') {
        ++lines;
        act();
        // Drops what the buffer still holds, so `out` ends with the line that triggered the close.
        if (pipeFds[0] < 0) break;
      }
    }
  }
  if (pipeFds[0] >= 0) close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.exitCode = ExitCode(status);
  result.err = ReadText(errPath);
  result.peakKiB = usage.ru_maxrss;
  return result;
}

CliResult RunCliOnTerminal(const std::vector<std::string>& args) {
  std::vector<std::string> storage = {TESSEL_CLI_PATH};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(storage);
  int master = -1;
  // The arguments are prepared before the fork, leaving the child nothing to do but exec.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the buffered output that
    // the child copied from the test process; 127 is the shell's code for a command that cannot be
    // run.
    _exit(127);
  }
  CliResult result;
  char buffer[4096];
  for (;;) {
    // Reading comes before waiting, since a child blocked on a full terminal buffer would never
    // end.
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its side
    }
  }
  close(master);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // `err` stays empty, as both streams arrive in `out`, and peakKiB stays 0.
  result.exitCode = ExitCode(status);
  return result;
}

std::string MissingFileReason() {
  return "cannot open the file: No such file or directory";
}

#endif

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line break adds no empty line, while blank lines inside are kept: "a\n\nb\n" gives
  // "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Arg(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.generic_u8string();  // see Comparable()
#else
  const std::u8string text = path.u8string();
#endif
  return std::string(text.begin(), text.end());
}

FrameSequence MakeSprite(int seed, int indexed, int rgb) {
  FrameSequence frames;
  Palette palette = DistinctPalette(seed);
  // Fourth bytes that are not all zero, so that losing them shows.
  for (int i = 0; i < 256; ++i)
    palette[i].fourth = static_cast<std::uint8_t>((i * seed) % 5);
  for (int i = 0; i < indexed + rgb; ++i) {
    const bool isRgb = i >= indexed;
    // Widths fall in 3 to 31 and heights in 2 to 24. Seed 1 gives 10 x 5 for frame 0 and 15 x 16
    // for frame 1.
    const int width = 3 + (seed * 7 + i * 5) % 29;
    const int height = 2 + (seed * 3 + i * 11) % 23;
    // The last 24-bit frame of every other sprite is opaque, with no alpha plane.
    const bool withAlpha = isRgb && !(seed % 2 == 0 && i == indexed + rgb - 1);
    SpriteFrame frame = PatternFrame(width, height, isRgb ? 24 : 8, seed + i, withAlpha);
    frame.palette = palette;
    frames.push_back(std::move(frame));
  }
  return frames;
}

void WriteSprite(const std::filesystem::path& path, const FrameSequence& frames) {
  std::vector<std::uint8_t> bytes;
  const Status status = EncodeSpr(frames, bytes);
  // Throws instead of recording a test failure, because without its input file the test has
  // nothing to run on.
  if (!status.ok()) throw std::runtime_error("cannot encode a test sprite: " + Describe(status));
  std::filesystem::create_directories(path.parent_path());
  WriteBytes(path, bytes);
}

FrameSequence ReadSprite(const std::filesystem::path& path) {
  FrameSequence frames;
  const Status status = DecodeSpr(ReadBytes(path), frames);
  // Records the failure and still returns whatever was decoded, so the caller carries on.
  if (!status.ok()) ADD_FAILURE() << Arg(path) << ": " << Describe(status);
  return frames;
}

void ExpectSameFrames(const FrameSequence& expected, const FrameSequence& actual,
                      const std::string& what) {
  // The ASSERT checks leave only this function, not the calling test. Count, depth and size come
  // first because the loops below index both sides by the expected frame's values.
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SpriteFrame& e = expected[i];
    const SpriteFrame& a = actual[i];
    const std::string where = what + ", frame " + std::to_string(i);
    ASSERT_EQ(e.infoHeader.biBitCount, a.infoHeader.biBitCount) << where;
    ASSERT_EQ(e.infoHeader.biWidth, a.infoHeader.biWidth) << where;
    ASSERT_EQ(e.infoHeader.biHeight, a.infoHeader.biHeight) << where;
    // Only 8-bit images use the palette; 32-bit frame files carry none.
    if (e.infoHeader.biBitCount == 8) {
      EXPECT_TRUE(e.palette == a.palette) << where << ": palettes differ";
    }
    const std::int64_t stride = RowStride(e.infoHeader.biBitCount, e.infoHeader.biWidth);
    // Only the pixel bytes are compared, not the padding up to the stride: a 24-bit row 5 pixels
    // wide has 3 * 5 = 15 of them.
    const std::int64_t rowBytes = e.infoHeader.biBitCount / 8 * e.infoHeader.biWidth;
    for (std::int64_t y = 0; y < e.infoHeader.biHeight; ++y) {
      const auto row = static_cast<std::size_t>(y * stride);
      ASSERT_TRUE(std::equal(e.pixels.begin() + row, e.pixels.begin() + row + rowBytes,
                             a.pixels.begin() + row))
          << where << ": pixels of row " << y << " differ";
    }
    const std::size_t count =
        static_cast<std::size_t>(e.infoHeader.biWidth) * e.infoHeader.biHeight;
    const auto opaque = [&](const std::vector<std::uint8_t>& alpha) {
      return alpha.empty() ? std::vector<std::uint8_t>(count, 255) : alpha;
    };
    EXPECT_EQ(opaque(e.alpha), opaque(a.alpha)) << where << ": alpha differs";
  }
}

// Row 0 in memory is the bottom one: at height 5, top 0 starts at 4 strides and top 4 at offset 0.
// `top` must lie within 0 to height - 1.
std::size_t RowOf(const SpriteFrame& f, int top) {
  return static_cast<std::size_t>(f.infoHeader.biHeight - 1 - top) *
         static_cast<std::size_t>(RowStride(f.infoHeader.biBitCount, f.infoHeader.biWidth));
}

int IndexAt(const SpriteFrame& f, int x, int top) {
  return f.pixels[RowOf(f, top) + static_cast<std::size_t>(x)];
}

std::array<int, 4> Shown(const SpriteFrame& f, int x, int top) {
  if (f.infoHeader.biBitCount == 8) {
    const int i = IndexAt(f, x, top);
    const PaletteEntry& e = f.palette[static_cast<std::size_t>(i)];
    return {e.red, e.green, e.blue, i == 0 ? 0 : 255};
  }
  // Pixels are stored blue, green, red, which is why the result below takes them in reverse.
  const std::uint8_t* p = &f.pixels[RowOf(f, top) + 3 * static_cast<std::size_t>(x)];
  // The alpha plane is bottom-up too, but its rows are exactly `width` bytes with no padding, so
  // RowOf() does not fit it.
  const auto y = static_cast<std::size_t>(f.infoHeader.biHeight - 1 - top);
  const int a = f.alpha.empty() ? 255
                                : f.alpha[y * static_cast<std::size_t>(f.infoHeader.biWidth) +
                                          static_cast<std::size_t>(x)];
  return {p[2], p[1], p[0], a};
}

std::array<int, 4> PillowView::At(int x, int top) const {
  // Four values per pixel, rows from the top: at width 10, (3, 2) starts at 4 * (2 * 10 + 3) = 92.
  const std::size_t i = 4 * (static_cast<std::size_t>(top) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x));
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::vector<int> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<int> numbers;
  // Stops at the first token that is not a number, so "1 2 x 3" gives 1 and 2.
  for (int n = 0; in >> n;)
    numbers.push_back(n);
  return numbers;
}

std::vector<PillowView> ParsePillowDump(const std::vector<std::string>& lines, std::size_t count) {
  std::vector<PillowView> views;
  for (std::size_t at = 0; at < lines.size();) {
    PillowView v;
    std::istringstream head(lines[at++]);
    head >> v.mode >> v.width >> v.height;
    // The three extra lines are taken only if all of them are there, so a dump cut short does not
    // read past the end.
    if (v.mode == "P" && at + 3 <= lines.size()) {
      v.palette = Numbers(lines[at++]);
      v.alpha = Numbers(lines[at++]);
      v.indices = Numbers(lines[at++]);
    }
    if (at < lines.size()) v.rgba = Numbers(lines[at++]);
    views.push_back(std::move(v));
  }
  EXPECT_EQ(views.size(), count);
  // After a mismatch the caller can still index `count` views: surplus ones are dropped and absent
  // ones are empty, with width and height 0.
  views.resize(count);
  return views;
}

}  // namespace tessel::test
