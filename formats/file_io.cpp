#include "formats/file_io.h"

#include <atomic>

#include "formats/file_io_internal.h"

namespace tessel {
namespace {

std::atomic<std::int64_t> g_writeBudget{-1};

}  // namespace

namespace detail {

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

}  // namespace detail

void SetWriteFaultAfterBytesForTesting(std::int64_t bytes) {
  g_writeBudget.store(bytes);
}

}  // namespace tessel
