// The Windows file layer: attributes of replaced files, names beyond the ANSI code page, the
// system's own error texts, and what is not a file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "formats/error.h"
#include "formats/file_io.h"
#include "support/test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr DWORD kVisible = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::wstring LongPath(const fs::path& path) {
  return L"\\\\?\\" + fs::absolute(path).make_preferred().native();
}

DWORD AttributesOf(const fs::path& path) {
  return GetFileAttributesW(path.c_str());
}

// Everything in `dir`, so that a stray temporary shows. Listed with the system's own calls and
// the long-path prefix: std::filesystem cannot list a folder beyond MAX_PATH here.
std::vector<std::wstring> Names(const fs::path& dir) {
  std::vector<std::wstring> names;
  const std::wstring pattern = LongPath(dir) + L"\\*";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot list " << dir;
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Read-only files cannot be deleted; clear them so that the folder can go.
void MakeWritable(const fs::path& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The system's message for `code` as Describe() is to show it: UTF-8, without the closing
// full stop and line break.
std::string SystemText(DWORD code) {
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, 512, nullptr);
  while (n > 0 && std::wstring_view(L"\r\n .").find(buffer[n - 1]) != std::wstring_view::npos)
    --n;
  const fs::path asPath(std::wstring(buffer, n));
  const std::u8string text = asPath.u8string();
  return std::string(text.begin(), text.end());
}

TEST(WindowsFileLayer, ReplacedFilesKeepTheirAttributes) {
  const DWORD cases[] = {
      FILE_ATTRIBUTE_READONLY,
      FILE_ATTRIBUTE_HIDDEN,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
      FILE_ATTRIBUTE_NORMAL,
  };
  for (const DWORD attributes : cases) {
    test::TempDir dir;
    const fs::path file = dir / "walk.spr";
    test::WriteBytes(file, Bytes{9, 9, 9});
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), attributes));

    const Status saved = WriteFileAtomically(file, Bytes{1, 2});
    EXPECT_TRUE(saved.ok()) << attributes << ": " << Describe(saved);
    EXPECT_EQ(test::ReadBytes(file), (Bytes{1, 2})) << attributes;
    EXPECT_EQ(AttributesOf(file) & kVisible, attributes & kVisible) << attributes;
    EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"walk.spr"}) << attributes;
    MakeWritable(file);
  }

  test::TempDir dir;
  ASSERT_TRUE(WriteFileAtomically(dir / "new.spr", Bytes{1}).ok());
  EXPECT_EQ(AttributesOf(dir / "new.spr") & kVisible, 0u) << "a new file is a plain file";
}

TEST(WindowsFileLayer, AReplacedRunKeepsEachFilesAttributesAndLosesItsTail) {
  // The first file goes before its replacement arrives, so what it passes on is taken when the
  // temporary is made; deferred flushing reopens read-only temporaries.
  for (const FlushMode mode : {FlushMode::kEachFile, FlushMode::kDeferred}) {
    const std::string what = mode == FlushMode::kEachFile ? "each file" : "deferred";
    test::TempDir dir;
    const DWORD before[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL,
                            FILE_ATTRIBUTE_READONLY};
    std::vector<fs::path> files;
    for (int k = 0; k < 4; ++k) {
      files.push_back(dir / ("walk_00" + std::to_string(k) + ".bmp"));
      test::WriteBytes(files.back(), Bytes{9});
      ASSERT_TRUE(SetFileAttributesW(files.back().c_str(), before[k]));
    }
    {
      PendingOutputs run(mode);
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(run.Add(files[k], Bytes{static_cast<std::uint8_t>(k)}).ok()) << what;
      }
      const Status s = run.CommitRun(std::span<const fs::path>(&files[3], 1));
      ASSERT_TRUE(s.ok()) << what << ": " << Describe(s);
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(test::ReadBytes(files[k]), Bytes{static_cast<std::uint8_t>(k)}) << what << k;
      EXPECT_EQ(AttributesOf(files[k]) & kVisible, before[k] & kVisible) << what << k;
      MakeWritable(files[k]);
    }
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::wstring>{L"walk_000.bmp", L"walk_001.bmp", L"walk_002.bmp"}))
        << what << ": the read-only tail goes, and no temporary stays";
  }
}

TEST(WindowsFileLayer, AFailedReplaceLeavesAReadOnlyTargetAsItWas) {
  test::TempDir dir;
  const fs::path file = dir / "walk.spr";
  test::WriteBytes(file, Bytes{9, 9, 9});
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  // Another program has it open without letting it be deleted or renamed over.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const Status s = WriteFileAtomically(file, Bytes{1, 2});
  CloseHandle(held);
  EXPECT_EQ(s.error, FormatError::kRenameFailed) << Describe(s);
  EXPECT_NE(s.windowsError, 0u);
  EXPECT_EQ(Describe(s), "cannot replace the file: " + SystemText(s.windowsError));
  EXPECT_EQ(test::ReadBytes(file), (Bytes{9, 9, 9}));
  EXPECT_EQ(AttributesOf(file) & kVisible, DWORD{FILE_ATTRIBUTE_READONLY});
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"walk.spr"});
  MakeWritable(file);
}

TEST(WindowsFileLayer, JapaneseAndKoreanNamesAndLongPaths) {
  test::TempDir dir;
  // Deep enough that the whole path is longer than MAX_PATH.
  fs::path deep = dir.path();
  for (int i = 0; i < 12; ++i)
    deep /= fs::path(u8"とても長いフォルダの名前_긴_폴더_이름_" + std::u8string(1, u8'0' + i));
  fs::create_directories(deep);
  ASSERT_GT(deep.native().size(), std::size_t{MAX_PATH});

  const fs::path names[] = {
      dir / "walk.spr",
      dir.path() / fs::path(u8"歩き.spr"),
      dir.path() / fs::path(u8"걷기_000.bmp"),
      dir.path() / fs::path(u8"몬스터 스프라이트 歩き.spr"),
      deep / fs::path(u8"スプライト.spr"),
  };
  for (const fs::path& name : names) {
    const Bytes bytes(100, static_cast<std::uint8_t>(name.native().size()));
    const Status saved = WriteFileAtomically(name, bytes);
    ASSERT_TRUE(saved.ok()) << name << ": " << Describe(saved);
    Bytes back;
    const Status read = ReadWholeFile(name, back);
    ASSERT_TRUE(read.ok()) << name << ": " << Describe(read);
    EXPECT_EQ(back, bytes) << name;
    // Replacing works the same.
    ASSERT_TRUE(WriteFileAtomically(name, Bytes{7}).ok()) << name;
    ASSERT_TRUE(ReadWholeFile(name, back).ok()) << name;
    EXPECT_EQ(back, Bytes{7}) << name;
  }
  // The names are on disk as written, not as the ANSI code page would spell them.
  const fs::path top = dir.path() / deep.lexically_relative(dir.path()).begin()->native();
  std::vector<std::wstring> expected = {
      L"walk.spr", L"\u6b69\u304d.spr", L"\uac77\uae30_000.bmp",
      L"\ubaac\uc2a4\ud130 \uc2a4\ud504\ub77c\uc774\ud2b8 \u6b69\u304d.spr",
      top.filename().native()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(Names(deep), std::vector<std::wstring>{L"\u30b9\u30d7\u30e9\u30a4\u30c8.spr"});

  // The temporary folder's cleanup cannot reach that deep either.
  DeleteFileW(LongPath(names[4]).c_str());
  for (fs::path folder = deep; folder != dir.path(); folder = folder.parent_path())
    RemoveDirectoryW(LongPath(folder).c_str());
}

TEST(WindowsFileLayer, FailuresCarryTheSystemsCodeAndMessage) {
  test::TempDir dir;
  test::WriteBytes(dir / "old.spr", Bytes{5, 5});
  Bytes out;

  const Status noFolder = WriteFileAtomically(dir / "no" / "x.spr", Bytes{1});
  EXPECT_EQ(noFolder.error, FormatError::kCreateFailed);
  EXPECT_EQ(noFolder.windowsError, DWORD{ERROR_PATH_NOT_FOUND});
  EXPECT_EQ(noFolder.systemError, ENOENT);
  EXPECT_EQ(Describe(noFolder), "cannot create the file: " + SystemText(ERROR_PATH_NOT_FOUND));

  const Status missing = ReadWholeFile(dir / "missing.spr", out);
  EXPECT_EQ(missing.error, FormatError::kOpenFailed);
  EXPECT_EQ(missing.windowsError, DWORD{ERROR_FILE_NOT_FOUND});
  EXPECT_EQ(missing.systemError, ENOENT);
  EXPECT_EQ(Describe(missing), "cannot open the file: " + SystemText(ERROR_FILE_NOT_FOUND));

  // Only a full disk reads as one; the old file stays and no temporary is left.
  SetWriteFaultAfterBytesForTesting(1);
  const Status full = WriteFileAtomically(dir / "old.spr", Bytes{1, 2, 3});
  SetWriteFaultAfterBytesForTesting(-1);
  EXPECT_EQ(full.error, FormatError::kWriteFailed);
  EXPECT_EQ(full.windowsError, DWORD{ERROR_DISK_FULL});
  EXPECT_EQ(full.systemError, ENOSPC);
  EXPECT_EQ(Describe(full), "cannot write the file: " + SystemText(ERROR_DISK_FULL));
  EXPECT_EQ(test::ReadBytes(dir / "old.spr"), (Bytes{5, 5}));
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"old.spr"});
  EXPECT_NE(SystemText(ERROR_DISK_FULL), SystemText(ERROR_PATH_NOT_FOUND));
}

TEST(WindowsFileLayer, ReadingRefusesDevicesAndPipes) {
  const std::wstring pipeName =
      L"\\\\.\\pipe\\tessel-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // Read, either would wait for data that never comes.
  for (const fs::path& path : {fs::path(pipeName), fs::path(L"NUL")}) {
    Bytes out{1};
    const Status s = ReadWholeFile(path, out);
    EXPECT_EQ(s.error, FormatError::kNotRegularFile) << path << ": " << Describe(s);
    EXPECT_TRUE(out.empty()) << path;
  }
  CloseHandle(pipe);
}

}  // namespace
}  // namespace tessel
