// Just enough JSON output for `tessel-cli info --json`.
#pragma once

#include <string>
#include <string_view>

namespace tessel::cli {

// `text` as a JSON string literal, quotes included. Quotes, backslashes and control characters
// are escaped; bytes that are not valid UTF-8 (file names on Linux can be any bytes) become
// U+FFFD so that the output is always valid JSON.
std::string JsonString(std::string_view text);

}  // namespace tessel::cli
