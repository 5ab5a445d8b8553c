// The Windows file layer. Paths go to the system as UTF-16 (std::filesystem::path is wide here),
// with the \\?\ prefix once they are long, so that Japanese and Korean names and deep trees work
// whatever the ANSI code page. Failures carry the system's error code: Describe() gives its
// message, and systemError the nearest errno for portable callers.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <windows.h>

#include "formats/file_io.h"
#include "formats/file_io_internal.h"

namespace tessel {
namespace {

// The errno a POSIX system gives in the same situation.
int ErrnoFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

Status WindowsError(FormatError e, DWORD code) {
  Status s = detail::FileError(e, ErrnoFor(code));
  s.windowsError = code;
  return s;
}

// The path as the wide-character API takes it. Beyond MAX_PATH the classic API refuses a path
// unless it is absolute and carries the \\?\ prefix (\\?\UNC\ for a share).
std::wstring SystemPath(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  if (native.size() < MAX_PATH - 12 || native.starts_with(L"\\\\?\\")) return native;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return native;
  std::wstring full = absolute.lexically_normal().make_preferred().native();
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // False (with GetLastError) when closing reports a failure.
  bool Close() {
    if (!valid()) return true;
    const bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// Attributes a replaced file passes on to the file that replaces it, as POSIX keeps the mode.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A temporary beside `path` that no other writer picks: the process id and a counter shared by
// the threads. Long target names give way to a short stem, to stay within the name limit.
std::filesystem::path TemporaryPath(const std::filesystem::path& path) {
  static std::atomic<std::uint32_t> counter{0};
  std::wstring stem = path.filename().native();
  if (stem.size() > 200) stem = L"tessel";
  const std::wstring name = L"." + stem + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L".tmp";
  return path.has_parent_path() ? path.parent_path() / name : std::filesystem::path(name);
}

// Writes everything, charging the test fault budget; the error code on failure.
DWORD WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t n = left < (std::size_t{1} << 30) ? left : (std::size_t{1} << 30);
    const bool allowed = detail::ChargeWrite(n);
    DWORD wrote = 0;
    if (n > 0 && !WriteFile(file, data, static_cast<DWORD>(n), &wrote, nullptr)) {
      return GetLastError();
    }
    if (!allowed) return ERROR_DISK_FULL;
    if (wrote == 0) return ERROR_WRITE_FAULT;
    data += wrote;
    left -= wrote;
  }
  return ERROR_SUCCESS;
}

void RemoveTemporary(const std::wstring& temp) {
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(temp.c_str());
}

// About a quarter of a second of retries before a busy target counts as a failure.
constexpr DWORD kReplaceAttempts = 30;

// Moves the finished temporary over `target` in one rename. A read-only target cannot be
// replaced by a rename on Windows (POSIX allows it and keeps the mode), so its read-only
// attribute is lifted for the rename and put back when the rename fails.
DWORD ReplaceWith(const std::wstring& temp, const std::wstring& target, DWORD targetAttributes) {
  const bool readOnly = targetAttributes != INVALID_FILE_ATTRIBUTES &&
                        (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        (targetAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly &&
      !SetFileAttributesW(target.c_str(), targetAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    return GetLastError();
  }
  // While another thread or program replaces the same target, or has it open for a moment
  // (a virus scanner, the indexer), the rename is refused with "access denied" or a sharing
  // violation. POSIX renames never collide like that: wait a little and try again.
  DWORD error = ERROR_SUCCESS;
  for (DWORD attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (MoveFileExW(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return ERROR_SUCCESS;
    }
    error = GetLastError();
    const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!busy || (targetAttributes != INVALID_FILE_ATTRIBUTES &&
                  (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
      break;  // a folder stays a folder however long we wait
    }
    Sleep(attempt < 4 ? attempt : 10);
  }
  if (readOnly) SetFileAttributesW(target.c_str(), targetAttributes);
  return error;
}

}  // namespace

Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit) {
  out.clear();
  const std::wstring name = SystemPath(path);
  // Backup semantics let a folder open too, so that it is told apart from a missing file.
  Handle file(CreateFileW(
      name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return WindowsError(FormatError::kOpenFailed, GetLastError());
  // Devices (NUL, CON, COM1), pipes and consoles are not files: reading one could block forever.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return Status::Fail(FormatError::kNotRegularFile);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    return WindowsError(FormatError::kOpenFailed, GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return detail::FileError(FormatError::kOpenFailed, EISDIR);
  }
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > limit) return Status::Fail(FormatError::kFileTooLarge);
  out.reserve(static_cast<std::size_t>(size));
  // Read until the end rather than trusting the size: the file may change under us.
  std::uint8_t chunk[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      out.clear();
      return WindowsError(FormatError::kOpenFailed, error);
    }
    if (got == 0) break;
    if (out.size() + got > limit) {
      out.clear();
      return Status::Fail(FormatError::kFileTooLarge);
    }
    out.insert(out.end(), chunk, chunk + got);
  }
  return Status::Ok();
}

Status WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::wstring target = SystemPath(path);
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 16 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = SystemPath(TemporaryPath(path));
    created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    if (created == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
        error != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (created == INVALID_HANDLE_VALUE) return WindowsError(FormatError::kCreateFailed, error);
  Handle file(created);

  auto fail = [&](FormatError e, DWORD code) {
    file.Close();
    RemoveTemporary(temp);
    return WindowsError(e, code);
  };

  error = WriteAll(file.get(), bytes);
  if (error != ERROR_SUCCESS) return fail(FormatError::kWriteFailed, error);
  // The data reaches the disk before the rename can make it the target: a full disk or an I/O
  // error shows here rather than as a damaged file after a crash.
  if (!FlushFileBuffers(file.get())) return fail(FormatError::kWriteFailed, GetLastError());
  if (!file.Close()) return fail(FormatError::kWriteFailed, GetLastError());

  // Replacing a file keeps its attributes: a read-only or hidden file stays so.
  const DWORD targetAttributes = GetFileAttributesW(target.c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
      (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (targetAttributes & kKeptAttributes) != 0 &&
      !SetFileAttributesW(temp.c_str(), targetAttributes & kKeptAttributes)) {
    return fail(FormatError::kCreateFailed, GetLastError());
  }
  error = ReplaceWith(temp, target, targetAttributes);
  if (error != ERROR_SUCCESS) return fail(FormatError::kRenameFailed, error);
  return Status::Ok();
}

}  // namespace tessel
