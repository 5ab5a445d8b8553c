// How much memory a reader may commit to one file. Every reader works out, from the headers,
// what decoding the whole file would need (each image's pixels, bounded by the bytes that code
// them, plus each frame's fixed cost) and asks CheckMemoryNeed before it allocates anything.
#pragma once

#include <cstdint>

#include "formats/error.h"

namespace tessel {

// Like Qt's image-reader allocation limit.
inline constexpr std::uint64_t kDefaultMemoryLimit = std::uint64_t{256} << 20;
// A small file may always expand this much: the limit for a file is the larger of the two.
inline constexpr std::uint64_t kMemoryPerFileByte = 16;

// The process-wide limit (the converter's --max-memory, the editor's setting); 0 restores the
// default. Thread-safe.
void SetMemoryLimit(std::uint64_t bytes);
std::uint64_t MemoryLimit();

// The limit that applies to a file of `fileSize` bytes: max(MemoryLimit(), 16 x fileSize).
std::uint64_t MemoryLimitForFile(std::uint64_t fileSize);

// Ok when `needed` bytes fit the limit for a file of `fileSize` bytes; otherwise
// kNeedsTooMuchMemory with `needed` and `limit` filled in.
Status CheckMemoryNeed(std::uint64_t needed, std::uint64_t fileSize);

// What one frame costs beyond its pixel bytes (the object, its palette, bookkeeping), for the
// readers' estimates.
inline constexpr std::uint64_t kFrameOverhead = 1024 + 256;

}  // namespace tessel
