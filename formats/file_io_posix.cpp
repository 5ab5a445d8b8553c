// The POSIX file layer.
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/file_io.h"
#include "formats/file_io_internal.h"

namespace tessel {

using detail::ChargeWrite;
using detail::FileError;

Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit) {
  out.clear();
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
}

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

}  // namespace tessel
