// The fuzz targets decode under the program's own memory limit, set smaller than the default so
// that runs stay fast; scripts/run-fuzzers.sh gives the same figure (TESSEL_FUZZ_MEMORY_LIMIT_MB)
// to the targets and derives libFuzzer's malloc and RSS limits from it, so that an input the
// limit should have refused shows up as a crash.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "formats/limits.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* mb = std::getenv("TESSEL_FUZZ_MEMORY_LIMIT_MB");
  const long long value = mb != nullptr ? std::atoll(mb) : 0;
  tessel::SetMemoryLimit(static_cast<std::uint64_t>(value > 0 ? value : 64) << 20);
  return 0;
}
