// Other processes for the tests that tell a live writer from a dead one.
#pragma once

#include <cstdint>

namespace tessel::test {

std::uint64_t CurrentProcessId();

// The id of a process that was started and has ended (and been waited for), as a writer that
// died leaves it.
std::uint64_t EndedProcessId();

// Another process that lives, doing nothing, until the object goes.
class LiveProcess {
 public:
  LiveProcess();
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_ = 0;
  [[maybe_unused]] void* handle_ = nullptr;  // Windows: the process handle
};

}  // namespace tessel::test
