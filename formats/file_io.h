// Whole-file reading and crash-safe writing. Readers load a file once and parse the bytes in
// memory; writers build the file in memory and WriteFileAtomically puts it in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "formats/error.h"

namespace tessel {

// Nothing this program reads comes near this size; a larger file is refused before reading.
inline constexpr std::uint64_t kMaxInputFileSize = std::uint64_t{1} << 30;

// Reads the whole file. Fails with kOpenFailed (with errno) when it cannot be opened or read,
// kFileTooLarge above `limit`.
Status ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                     std::uint64_t limit = kMaxInputFileSize);

// Writes `bytes` to a new temporary file in the target's folder, checks every write, the flush
// and the close, then renames it over `path`. On any failure the temporary is removed and an
// existing target is left exactly as it was. An existing target's permissions are kept.
Status WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Test seam: after this many bytes have been written by WriteFileAtomically (counted over all
// calls from now on), every further write fails as on a full disk. A negative value turns the
// fault off. Thread-safe.
void SetWriteFaultAfterBytesForTesting(std::int64_t bytes);

}  // namespace tessel
