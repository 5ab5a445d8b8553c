// The Windows file layer. Paths go to the system as UTF-16 (std::filesystem::path is wide here),
// with the \\?\ prefix once they are long, so that Japanese and Korean names and deep trees work
// whatever the ANSI code page. Failures carry the system's error code: Describe() gives its
// message, and systemError the nearest errno for portable callers.
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <system_error>

#include <windows.h>

#include "formats/file_io.h"
#include "formats/file_io_internal.h"

namespace tessel {

using detail::ChargeWrite;
using detail::TemporaryName;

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

// The attributes of the file at `path`, through a link to it; none for a folder or a missing
// file.
DWORD KeptAttributesOf(const std::wstring& path) {
  const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  return info.dwFileAttributes & kKeptAttributes;
}

HANDLE HandleOf(const detail::TempFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

// About a quarter of a second of retries before a busy target counts as a failure.
constexpr DWORD kReplaceAttempts = 30;

}  // namespace

namespace detail {

// The temporary takes the attributes of the file it is to replace when it is created, as the
// POSIX layer copies the mode then: a run's first file is removed before its replacement is
// renamed into place, so there is nothing to take them from by then. The handle keeps the write
// access it was opened with when the attributes make the file read-only.
Status CreateTemporary(const std::filesystem::path& target, TempFile& out, bool targetMayExist) {
  const DWORD kept = targetMayExist ? KeptAttributesOf(SystemPath(target)) : 0;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temp = TemporaryName(target);
    const std::wstring name = SystemPath(temp);
    const HANDLE created = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
      continue;
    }
    if (kept != 0) {
      FILE_BASIC_INFO basic{};  // zero times: left as they are
      basic.FileAttributes = kept;
      if (!SetFileInformationByHandle(created, FileBasicInfo, &basic, sizeof basic)) {
        error = GetLastError();
        CloseHandle(created);
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(name.c_str());
        return WindowsError(FormatError::kCreateFailed, error);
      }
    }
    out.path = std::move(temp);
    out.handle = reinterpret_cast<std::intptr_t>(created);
    return Status::Ok();
  }
  return WindowsError(FormatError::kCreateFailed, error);
}

Status WriteTemporary(TempFile& file, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t n = left < (std::size_t{1} << 30) ? left : (std::size_t{1} << 30);
    const bool allowed = ChargeWrite(n);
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

// A full disk or an I/O error shows in the flush rather than as a damaged file after a crash.
Status CloseTemporary(TempFile& file, bool flush) {
  const HANDLE handle = HandleOf(file);
  file.handle = -1;
  if (flush) {
    // The test seam's failed flush stands for an I/O error.
    const DWORD error = !ChargeFlush()              ? ERROR_WRITE_FAULT
                        : !FlushFileBuffers(handle) ? GetLastError()
                                                    : ERROR_SUCCESS;
    if (error != ERROR_SUCCESS) {
      CloseHandle(handle);
      return WindowsError(FormatError::kWriteFailed, error);
    }
  }
  if (!CloseHandle(handle)) return WindowsError(FormatError::kWriteFailed, GetLastError());
  return Status::Ok();
}

// FlushFileBuffers needs a handle with write access, which a read-only file does not give: the
// attribute is lifted while the file is open for the flush and put back after, through a handle
// of its own (attributes asked for by name would carry the hidden flag that Wine shows for every
// name that starts with a dot, and setting them would make it stick).
Status FlushClosedFile(const std::filesystem::path& path) {
  const std::wstring name = SystemPath(path);
  const Handle attributes(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!attributes.valid()) return WindowsError(FormatError::kWriteFailed, GetLastError());
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(attributes.get(), FileBasicInfo, &basic, sizeof basic)) {
    return WindowsError(FormatError::kWriteFailed, GetLastError());
  }
  const bool readOnly = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  FILE_BASIC_INFO change{};  // zero times: left as they are
  change.FileAttributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (readOnly &&
      !SetFileInformationByHandle(attributes.get(), FileBasicInfo, &change, sizeof change)) {
    return WindowsError(FormatError::kWriteFailed, GetLastError());
  }
  DWORD error = ERROR_SUCCESS;
  {
    const Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || !FlushFileBuffers(file.get())) {
      error = GetLastError();
    } else if (!ChargeFlush()) {
      error = ERROR_WRITE_FAULT;
    }
  }
  if (readOnly) {
    change.FileAttributes = basic.FileAttributes;
    if (!SetFileInformationByHandle(attributes.get(), FileBasicInfo, &change, sizeof change) &&
        error == ERROR_SUCCESS) {
      error = GetLastError();
    }
  }
  if (error != ERROR_SUCCESS) return WindowsError(FormatError::kWriteFailed, error);
  return Status::Ok();
}

// One rename that reaches the disk before it returns. Windows refuses to rename over a read-only
// file (POSIX allows it), so the attribute is lifted for the rename and put back when the rename
// fails; the file that arrives has the attributes its temporary was given.
Status RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = SystemPath(from);
  const std::wstring target = SystemPath(to);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool isFile =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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

// Removes a file, read-only or not.
Status RemovePath(const std::filesystem::path& path) {
  const std::wstring name = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  const bool readOnly =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (!DeleteFileW(name.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      if (readOnly) SetFileAttributesW(name.c_str(), attributes);
      return WindowsError(FormatError::kRenameFailed, error);
    }
  }
  return Status::Ok();
}

// Nothing to do: Windows has no flush of a folder's entries. Every rename is made with
// MOVEFILE_WRITE_THROUGH, which returns only once the file system's journal holds it, and the
// journal is written in order, so the removals made before a rename are durable with it.
Status SyncFolder(const std::filesystem::path&) {
  return Status::Ok();
}

std::uint64_t CurrentProcessId() {
  return GetCurrentProcessId();
}

bool ProcessIsAlive(std::uint64_t pid) {
  if (pid == 0 || pid > 0xFFFFFFFFu) return false;
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // No such process gives "invalid parameter"; one we may not look at still runs.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

// Nothing to start: the data is written out by the flush when the file is closed.
void StartFlush(TempFile&) {}

// File by file; files on one volume share its serial number.
Durability DurabilityOf(std::intptr_t handle, std::uint64_t& device) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &info)) {
    device = info.dwVolumeSerialNumber;
  }
  return Durability::kEachFile;
}

// Never chosen (DurabilityOf says file by file): a flush of the one file would not stand for the
// whole volume, so it fails rather than pass for one.
Status SyncFileSystem(std::intptr_t) {
  return WindowsError(FormatError::kWriteFailed, ERROR_NOT_SUPPORTED);
}

// Without MOVEFILE_REPLACE_EXISTING the rename fails when anything is at `to` (EEXIST).
Status RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return Status::Ok();
  }
  return WindowsError(FormatError::kRenameFailed, GetLastError());
}

}  // namespace detail

// The platform functions of the group commit, in their simplest form here: every file flushed
// by itself, renames that refuse to replace through MoveFileExW, a fixed share of handles.
std::size_t OpenFileLimit() {
  return 512;
}

bool IsInMemoryFolder(const std::filesystem::path&) {
  return false;
}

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
    return detail::FileError(FormatError::kNotRegularFile, EISDIR);
  }
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > limit) return Status::Fail(FormatError::kFileTooLarge);
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return detail::FileError(FormatError::kOutOfMemory, ENOMEM);
  }
  // Read until the end rather than trusting the size: the file may change under us. The bytes
  // the size promised go straight into place; anything beyond comes through a small buffer.
  std::size_t have = 0;
  std::uint8_t chunk[1 << 14];
  for (;;) {
    const bool inPlace = have < out.size();
    std::uint8_t* into = inPlace ? out.data() + have : chunk;
    const std::size_t room = inPlace ? out.size() - have : sizeof chunk;
    DWORD got = 0;
    const auto ask =
        static_cast<DWORD>(room < (std::size_t{1} << 30) ? room : std::size_t{1} << 30);
    if (!ReadFile(file.get(), into, ask, &got, nullptr)) {
      const DWORD error = GetLastError();
      out.clear();
      return WindowsError(FormatError::kOpenFailed, error);
    }
    if (got == 0) break;
    if (!inPlace) {
      if (have + got > limit) {
        out.clear();
        return Status::Fail(FormatError::kFileTooLarge);
      }
      try {
        out.insert(out.end(), chunk, chunk + got);
      } catch (const std::bad_alloc&) {
        out.clear();
        return detail::FileError(FormatError::kOutOfMemory, ENOMEM);
      }
    }
    have += got;
  }
  out.resize(have);
  return Status::Ok();
}

}  // namespace tessel
