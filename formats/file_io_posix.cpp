// The POSIX file layer.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#endif

#include "formats/file_io.h"
#include "formats/file_io_internal.h"

namespace tessel {

using detail::ChargeWrite;
using detail::FileError;

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A data flush that the file system cannot do (EINVAL: not supported there, EROFS) is no failure.
bool FlushFailed(int fd) {
  if (!detail::ChargeFlush()) {
    errno = EIO;
    return true;
  }
  return ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS;
}

}  // namespace

std::size_t OpenFileLimit() {
  static const std::size_t limit = [] {
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return std::size_t{256};
    // The soft limit is often 1024 for the sake of old select() users, with a far higher hard
    // limit; this program does not use select().
    const rlim_t wanted =
        files.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(files.rlim_max, 65536);
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
      struct rlimit raised = files;
      raised.rlim_cur = wanted;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    return files.rlim_cur == RLIM_INFINITY ? std::size_t{65536}
                                           : static_cast<std::size_t>(files.rlim_cur);
  }();
  return limit;
}

bool IsInMemoryFolder(const std::filesystem::path& folder) {
#if defined(__linux__)
  std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
  struct statfs fs {};
  while (::statfs(at.c_str(), &fs) != 0) {
    if (errno != ENOENT) return false;
    std::filesystem::path parent = at.parent_path();
    if (parent == at || at == ".") return false;
    at = parent.empty() ? std::filesystem::path(".") : std::move(parent);
  }
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
#else
  (void)folder;
  return false;
#endif
}

Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit) {
  out.clear();
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return FileError(FormatError::kOpenFailed, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return FileError(FormatError::kOpenFailed, errno);
  if (!S_ISREG(info.st_mode)) {
    return FileError(FormatError::kNotRegularFile, S_ISDIR(info.st_mode) ? EISDIR : 0);
  }
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return Status::Fail(FormatError::kFileTooLarge);
  }
  try {
    out.resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return FileError(FormatError::kOutOfMemory, ENOMEM);
  }
  // Read until the end rather than trusting the size: the file may change under us. The bytes
  // the size promised go straight into place; anything beyond comes through a small buffer.
  std::size_t have = 0;
  std::uint8_t chunk[1 << 14];
  for (;;) {
    const bool inPlace = have < out.size();
    std::uint8_t* into = inPlace ? out.data() + have : chunk;
    const std::size_t room = inPlace ? out.size() - have : sizeof chunk;
    const ssize_t got = ::read(fd.get(), into, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      out.clear();
      return FileError(FormatError::kOpenFailed, err);
    }
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    if (!inPlace) {
      if (have + n > limit) {
        out.clear();
        return Status::Fail(FormatError::kFileTooLarge);
      }
      try {
        out.insert(out.end(), chunk, chunk + n);
      } catch (const std::bad_alloc&) {
        out.clear();
        return FileError(FormatError::kOutOfMemory, ENOMEM);
      }
    }
    have += n;
  }
  out.resize(have);
  return Status::Ok();
}

namespace detail {

Status CreateTemporary(const std::filesystem::path& target, TempFile& out, bool targetMayExist) {
  // Created with mode 0666 so that the kernel applies the process's umask, as for any new file;
  // reading the umask ourselves would need umask(), which changes it for every thread.
  int fd = -1;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = TemporaryName(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return FileError(FormatError::kCreateFailed, errno);
  // Replacing a file keeps its permission bits, but never setuid, setgid or sticky: the new
  // bytes are not the program someone once marked that way.
  struct stat existing {};
  if (targetMayExist && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd, existing.st_mode & 0777) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return FileError(FormatError::kCreateFailed, err);
  }
  out.path = std::move(temp);
  out.handle = fd;
  return Status::Ok();
}

Status WriteTemporary(TempFile& file, std::span<const std::uint8_t> bytes) {
  const auto fd = static_cast<int>(file.handle);
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t n = left;
    const bool allowed = ChargeWrite(n);
    const ssize_t wrote = n > 0 ? ::write(fd, data, n) : 0;
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return FileError(FormatError::kWriteFailed, errno);
    if (!allowed && static_cast<std::size_t>(wrote) == n) {
      return FileError(FormatError::kWriteFailed, ENOSPC);
    }
    data += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  return Status::Ok();
}

void StartFlush(TempFile& file) {
#if defined(__linux__)
  // Only a hint: a file system that cannot do it is flushed in full when the file is closed.
  ::sync_file_range(static_cast<int>(file.handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

#if defined(__linux__)
namespace {

// Linux reports, from 5.8 on, the errors of writing out any file of the file system from a
// flush of the whole file system; before, such a flush says nothing of them.
bool FileSystemSyncReportsErrors() {
  static const bool reports = [] {
    struct utsname name {};
    if (::uname(&name) != 0) return false;
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(name.release, "%u.%u", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

}  // namespace
#endif

Durability DurabilityOf(std::intptr_t handle, std::uint64_t& device) {
  const auto fd = static_cast<int>(handle);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Durability::kEachFile;
  device = static_cast<std::uint64_t>(info.st_dev);
#if defined(__linux__)
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return Durability::kEachFile;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return Durability::kNone;
    // Local file systems whose whole flush commits their journal (or tree) and the disk's cache.
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return FileSystemSyncReportsErrors() ? Durability::kFileSystemSync : Durability::kEachFile;
    default:
      return Durability::kEachFile;
  }
#else
  return Durability::kEachFile;
#endif
}

Status SyncFileSystem(std::intptr_t handle) {
  if (!ChargeFlush()) return FileError(FormatError::kWriteFailed, EIO);
#if defined(__linux__)
  if (::syncfs(static_cast<int>(handle)) != 0) return FileError(FormatError::kWriteFailed, errno);
  return Status::Ok();
#else
  return FlushFailed(static_cast<int>(handle)) ? FileError(FormatError::kWriteFailed, errno)
                                               : Status::Ok();
#endif
}

Status CloseTemporary(TempFile& file, bool flush) {
  const auto fd = static_cast<int>(file.handle);
  file.handle = -1;
  // Some file systems report a full disk only when the data is flushed.
  if (flush && FlushFailed(fd)) {
    const int err = errno;
    ::close(fd);
    return FileError(FormatError::kWriteFailed, err);
  }
  if (::close(fd) != 0) return FileError(FormatError::kWriteFailed, errno);
  return Status::Ok();
}

Status FlushClosedFile(const std::filesystem::path& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return FileError(FormatError::kWriteFailed, errno);
  if (FlushFailed(fd.get())) return FileError(FormatError::kWriteFailed, errno);
  return Status::Ok();
}

Status RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return FileError(FormatError::kRenameFailed, errno);
  return Status::Ok();
}

Status RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return FileError(FormatError::kRenameFailed, errno);
  }
#endif
  // Without it: a second name that cannot replace anything, then the first one goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return Status::Ok();
  }
  if (errno == EEXIST) return FileError(FormatError::kRenameFailed, EEXIST);
  // A file system without links either: look, then rename (a file that appears in between is
  // replaced).
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return FileError(FormatError::kRenameFailed, EEXIST);
  return RenameOver(from, to);
}

Status RemovePath(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return FileError(FormatError::kRenameFailed, errno);
  }
  return Status::Ok();
}

Status SyncFolder(const std::filesystem::path& folder) {
  const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return FileError(FormatError::kWriteFailed, errno);
  if (FlushFailed(fd.get())) return FileError(FormatError::kWriteFailed, errno);
  return Status::Ok();
}

std::uint64_t CurrentProcessId() {
  return static_cast<std::uint64_t>(::getpid());
}

bool ProcessIsAlive(std::uint64_t pid) {
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace detail
}  // namespace tessel
