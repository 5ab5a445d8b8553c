#include "cli/memory_budget.h"

#include <algorithm>
#include <chrono>

namespace tessel::cli {

MemoryBudget::Hold MemoryBudget::Acquire(std::uint64_t bytes, const std::function<bool()>& stop) {
  const std::uint64_t take = std::min(bytes, capacity_);
  std::unique_lock lock(mutex_);
  // Woken by every release; the timeout only lets a stop request through.
  while (used_ + take > capacity_) {
    if (stop && stop()) return {};
    freed_.wait_for(lock, std::chrono::milliseconds(100));
  }
  if (stop && stop()) return {};
  used_ += take;
  return Hold(this, take);
}

void MemoryBudget::Release(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
  }
  freed_.notify_all();
}

}  // namespace tessel::cli
