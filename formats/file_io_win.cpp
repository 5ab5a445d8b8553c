// The Windows file layer.
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <process.h>

#include "formats/file_io.h"
#include "formats/file_io_internal.h"

namespace tessel {

using detail::ChargeWrite;
using detail::FileError;

std::size_t OpenFileLimit() {
  return 512;
}

bool IsInMemoryFolder(const std::filesystem::path&) {
  return false;
}

Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit) {
  out.clear();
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
}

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

}  // namespace tessel
