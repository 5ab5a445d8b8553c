// The memory a batch may commit to decoding at once, shared by its workers: a worker that would
// go over it waits until others are done, so running more workers does not multiply the peak.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tessel::cli {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}

  // Holds its bytes until it goes.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
      other.budget_ = nullptr;
    }
    Hold& operator=(Hold&& other) noexcept {
      if (this != &other) {
        if (budget_ != nullptr) budget_->Release(bytes_);
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
      }
      return *this;
    }
    ~Hold() {
      if (budget_ != nullptr) budget_->Release(bytes_);
    }
    bool held() const { return budget_ != nullptr; }
    std::uint64_t bytes() const { return budget_ != nullptr ? bytes_ : 0; }

   private:
    friend class MemoryBudget;
    Hold(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until `bytes` fit beside what the other workers hold and takes them. A need larger
  // than the whole budget (a large file may need up to 16 times its size) waits for the budget
  // to be free and takes all of it, so that it runs alone. Returns an empty Hold, without
  // waiting any longer, once `stop` says so.
  Hold Acquire(std::uint64_t bytes, const std::function<bool()>& stop);

  std::uint64_t capacity() const { return capacity_; }

 private:
  void Release(std::uint64_t bytes);

  const std::uint64_t capacity_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t used_ = 0;
};

}  // namespace tessel::cli
