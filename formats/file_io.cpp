#include "formats/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessel {
namespace {

std::atomic<std::int64_t> g_writeBudget{-1};

// Takes `n` bytes from the test fault budget; false when the simulated disk is full.
bool ChargeWrite(std::size_t& n) {
  std::int64_t budget = g_writeBudget.load();
  while (budget >= 0) {
    const auto take =
        static_cast<std::int64_t>(n) <= budget ? static_cast<std::int64_t>(n) : budget;
    if (g_writeBudget.compare_exchange_weak(budget, budget - take)) {
      if (take < static_cast<std::int64_t>(n)) {
        n = static_cast<std::size_t>(take);
        return false;
      }
      return true;
    }
  }
  return true;
}

Status FileError(FormatError e, int err) {
  Status s = Status::Fail(e);
  s.systemError = err;
  return s;
}

}  // namespace

void SetWriteFaultAfterBytesForTesting(std::int64_t bytes) {
  g_writeBudget.store(bytes);
}

Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit) {
  out.clear();
#ifndef _WIN32
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileError(FormatError::kOpenFailed, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int err = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return FileError(FormatError::kOpenFailed, err);
  }
  if (S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
      ::close(fd);
      return Status::Fail(FormatError::kFileTooLarge);
    }
    out.reserve(static_cast<std::size_t>(info.st_size));
  }
  // Read until the end rather than trusting the size: the file may change under us.
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      ::close(fd);
      out.clear();
      return FileError(FormatError::kOpenFailed, err);
    }
    if (got == 0) break;
    if (out.size() + static_cast<std::size_t>(got) > limit) {
      ::close(fd);
      out.clear();
      return Status::Fail(FormatError::kFileTooLarge);
    }
    out.insert(out.end(), chunk, chunk + got);
  }
  ::close(fd);
  return Status::Ok();
#else
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return FileError(FormatError::kOpenFailed, EISDIR);
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return FileError(FormatError::kOpenFailed, errno);
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got > 0) {
      if (out.size() + got > limit) {
        std::fclose(file);
        out.clear();
        return Status::Fail(FormatError::kFileTooLarge);
      }
      out.insert(out.end(), chunk, chunk + got);
    }
    if (got < sizeof chunk) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (failed) {
    out.clear();
    return FileError(FormatError::kOpenFailed, err);
  }
  return Status::Ok();
#endif
}

#ifndef _WIN32

namespace {

// A name for the temporary file beside `path` that no other writer (thread or process) picks:
// random bits from a per-thread generator seeded once from the system.
std::string TemporaryName(const std::filesystem::path& path) {
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      (static_cast<std::uint64_t>(::getpid()) << 32)};
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // Keep within the usual 255-byte name limit whatever the target's name.
  std::string stem = path.filename().string();
  if (stem.size() > 200) stem = "tessel";
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random()));
  return (folder / ("." + stem + suffix + ".tmp")).string();
}

}  // namespace

Status WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Created with mode 0666 so that the kernel applies the process's umask, as for any new file;
  // reading the umask ourselves would need umask(), which changes it for every thread.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = TemporaryName(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return FileError(FormatError::kCreateFailed, errno);

  auto fail = [&](FormatError e, int err) {
    ::unlink(temp.c_str());
    return FileError(e, err);
  };

  // Replacing a file keeps its permissions.
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && ::fchmod(fd, target.st_mode & 07777) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(FormatError::kCreateFailed, err);
  }

  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t n = left;
    const bool allowed = ChargeWrite(n);
    ssize_t wrote = n > 0 ? ::write(fd, data, n) : 0;
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 || (!allowed && static_cast<std::size_t>(wrote) == n)) {
      const int err = wrote < 0 ? errno : ENOSPC;
      ::close(fd);
      return fail(FormatError::kWriteFailed, err);
    }
    data += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  // Some file systems report a full disk only when the data is flushed.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(fd);
    return fail(FormatError::kWriteFailed, err);
  }
  if (::close(fd) != 0) return fail(FormatError::kWriteFailed, errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(FormatError::kRenameFailed, errno);
  return Status::Ok();
}

#else  // _WIN32

Status WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::path temp;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
    temp = path;
    temp += L"." + std::to_wstring(_getpid()) + L"." + std::to_wstring(attempt) + L".tmp";
    file = _wfopen(temp.c_str(), L"wbx");
  }
  if (file == nullptr) return FileError(FormatError::kCreateFailed, errno);
  std::size_t n = bytes.size();
  const bool allowed = ChargeWrite(n);
  const bool wrote = std::fwrite(bytes.data(), 1, n, file) == n && allowed;
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  std::error_code ec;
  if (!wrote || !flushed || !closed) {
    std::filesystem::remove(temp, ec);
    return FileError(FormatError::kWriteFailed, ENOSPC);
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return Status::Fail(FormatError::kRenameFailed);
  }
  return Status::Ok();
}

#endif

}  // namespace tessel
