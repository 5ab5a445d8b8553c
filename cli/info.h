// `tessel-cli info`: what the headers of SPR files say.
#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

namespace tessel::cli {

// Describes every file on `out`, as text or as one JSON array (a file that cannot be read is an
// object with "file" and "error"). Each such file also gets a "PATH: reason" line on `err`.
// Returns the exit code: 0 when every file was read, 1 otherwise.
int RunInfo(const std::vector<std::filesystem::path>& files, bool json, std::FILE* out,
            std::FILE* err);

}  // namespace tessel::cli
