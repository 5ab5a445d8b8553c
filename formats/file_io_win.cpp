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

// The steps of a save, one function each as the shared part of the file layer composes them:
// create a temporary beside the target, write it, close it (flushed), rename it over the
// target, or remove it. They take and give the same as the POSIX layer's.

// An open temporary file.
struct TempFile {
  std::filesystem::path path;
  std::intptr_t handle = -1;
};

// A temporary beside `target` that no other writer picks: the process id and a counter shared
// by the threads. Long target names give way to a short stem, to stay within the name limit.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
  static std::atomic<std::uint32_t> counter{0};
  std::wstring stem = target.filename().native();
  if (stem.size() > 200) stem = L"tessel";
  const std::wstring name = L"." + stem + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L".tmp";
  return target.has_parent_path() ? target.parent_path() / name : std::filesystem::path(name);
}

HANDLE HandleOf(const TempFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

// Creates a new temporary beside `target`, retrying on a clash. Its attributes are those of a new
// file; RenameOver gives it the replaced file's.
Status CreateTemporary(const std::filesystem::path& target, TempFile& out) {
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temp = TemporaryName(target);
    const HANDLE created = CreateFileW(SystemPath(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      out.path = std::move(temp);
      out.handle = reinterpret_cast<std::intptr_t>(created);
      return Status::Ok();
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return WindowsError(FormatError::kCreateFailed, error);
}

// Writes all of `bytes`, charging the test fault budget.
Status WriteTemporary(TempFile& file, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t n = left < (std::size_t{1} << 30) ? left : (std::size_t{1} << 30);
    const bool allowed = detail::ChargeWrite(n);
    DWORD wrote = 0;
    if (n > 0 && !WriteFile(HandleOf(file), data, static_cast<DWORD>(n), &wrote, nullptr)) {
      return WindowsError(FormatError::kWriteFailed, GetLastError());
    }
    if (!allowed) return WindowsError(FormatError::kWriteFailed, ERROR_DISK_FULL);
    if (wrote == 0) return WindowsError(FormatError::kWriteFailed, ERROR_WRITE_FAULT);
    data += wrote;
    left -= wrote;
  }
  return Status::Ok();
}

// Closes the file, with its data on disk first when `flush`: a full disk or an I/O error shows
// here rather than as a damaged file after a crash. The file stays on disk either way.
Status CloseTemporary(TempFile& file, bool flush) {
  const HANDLE handle = HandleOf(file);
  file.handle = -1;
  if (flush && !FlushFileBuffers(handle)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return WindowsError(FormatError::kWriteFailed, error);
  }
  if (!CloseHandle(handle)) return WindowsError(FormatError::kWriteFailed, GetLastError());
  return Status::Ok();
}

// Removes a file, read-only or not; a missing one is no failure.
Status RemovePath(const std::filesystem::path& path) {
  const std::wstring name = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  if (!DeleteFileW(name.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return WindowsError(FormatError::kRenameFailed, error);
    }
  }
  return Status::Ok();
}

// About a quarter of a second of retries before a busy target counts as a failure.
constexpr DWORD kReplaceAttempts = 30;

// Renames `from` over `to` in one rename that reaches the disk before it returns. A replaced
// file passes on its attributes, as POSIX keeps the mode. Windows refuses to rename over a
// read-only file (POSIX allows it and keeps the mode), so the read-only attribute is lifted for
// the rename and put back when the rename fails.
Status RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = SystemPath(from);
  const std::wstring target = SystemPath(to);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool isFile =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (isFile && (attributes & kKeptAttributes) != 0 &&
      !SetFileAttributesW(source.c_str(), attributes & kKeptAttributes)) {
    return WindowsError(FormatError::kRenameFailed, GetLastError());
  }
  const bool readOnly = isFile && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly &&
      !SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    return WindowsError(FormatError::kRenameFailed, GetLastError());
  }
  // While another thread or program replaces the same target, or has it open for a moment
  // (a virus scanner, the indexer), the rename is refused with "access denied" or a sharing
  // violation. POSIX renames never collide like that: wait a little and try again. A folder
  // stays a folder however long we wait.
  DWORD error = ERROR_SUCCESS;
  for (DWORD attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::Ok();
    }
    error = GetLastError();
    const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!busy || (attributes != INVALID_FILE_ATTRIBUTES && !isFile)) break;
    Sleep(attempt < 4 ? attempt : 10);
  }
  if (readOnly) SetFileAttributesW(target.c_str(), attributes);
  return WindowsError(FormatError::kRenameFailed, error);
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
  TempFile file;
  Status status = CreateTemporary(path, file);
  if (!status.ok()) return status;
  status = WriteTemporary(file, bytes);
  if (!status.ok()) {
    CloseTemporary(file, false);
  } else {
    status = CloseTemporary(file, true);
  }
  if (status.ok()) status = RenameOver(file.path, path);
  if (!status.ok()) RemovePath(file.path);
  return status;
}

}  // namespace tessel
