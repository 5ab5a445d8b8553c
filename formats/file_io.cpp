#include "formats/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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
    const auto take = static_cast<std::int64_t>(n) <= budget ? static_cast<std::int64_t>(n) : budget;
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

std::FILE* OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

}  // namespace

void SetWriteFaultAfterBytesForTesting(std::int64_t bytes) { g_writeBudget.store(bytes); }

Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit) {
  out.clear();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return FileError(FormatError::kOpenFailed, EISDIR);
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return FileError(FormatError::kOpenFailed, errno);

  // Read in chunks rather than trusting a size query: the file may be a pipe or change under us.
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
}

#ifndef _WIN32

Status WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return FileError(FormatError::kCreateFailed, errno);
  const std::string temp = pattern;

  auto fail = [&](FormatError e, int err) {
    ::unlink(temp.c_str());
    return FileError(e, err);
  };

  // mkstemp makes the file private; give it what the target has, or what a new file would get.
  struct stat target {};
  mode_t mode = 0;
  if (::stat(path.c_str(), &target) == 0) {
    mode = target.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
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
