/*
 * Holds one process-wide limit in an atomic, which CheckMemoryNeed reaches through
 * MemoryLimitForFile, so a new setting affects later checks only.
 */
#include "formats/limits.h"

#include <algorithm>
#include <atomic>

namespace tessel {
namespace {

std::atomic<std::uint64_t> g_memoryLimit{kDefaultMemoryLimit};

}  // namespace

void SetMemoryLimit(std::uint64_t bytes) {
  g_memoryLimit.store(bytes == 0 ? kDefaultMemoryLimit : bytes);
}

std::uint64_t MemoryLimit() {
  return g_memoryLimit.load();
}

std::uint64_t MemoryLimitForFile(std::uint64_t fileSize) {
  // Dividing first keeps a huge size from wrapping round to a small limit. At the default, a 32
  // MiB file gets 512 MiB.
  const std::uint64_t scaled =
      fileSize > UINT64_MAX / kMemoryPerFileByte ? UINT64_MAX : fileSize * kMemoryPerFileByte;
  return std::max(MemoryLimit(), scaled);
}

Status CheckMemoryNeed(std::uint64_t needed, std::uint64_t fileSize) {
  const std::uint64_t limit = MemoryLimitForFile(fileSize);
  if (needed <= limit) return Status::Ok();
  Status s = Status::Fail(FormatError::kNeedsTooMuchMemory);
  s.needed = needed;
  s.limit = limit;
  return s;
}

}  // namespace tessel
