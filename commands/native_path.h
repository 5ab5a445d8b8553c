// Turning the window's 16-bit path texts into file-system paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessel {

// The path for `text`, or nothing when the text cannot name a file on this system (UTF-16 with
// an unpaired surrogate has no UTF-8 form). Callers treat nothing as a file that cannot be read
// or created.
std::optional<std::filesystem::path> NativePath(std::u16string_view text);

}  // namespace tessel
