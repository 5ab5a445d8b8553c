// File naming for the batch converter: which files are sprites or runs, the names their outputs
// take, and printing of paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "formats/image_formats.h"

namespace tessel::cli {

enum class InputKind { kUnknown, kSpr, kRun };

// Suffix test on the file name, ignoring the case of ASCII letters only. Works for names that
// are not valid UTF-8 too (they can still end in an ASCII suffix), without throwing.
bool NameEndsWith(const std::filesystem::path& path, std::u16string_view suffix);

// ".spr" is a sprite; "_000" and the suffix of a format in the image table ("_000.bmp",
// "_000.png") the first file of a run; anything else is unknown.
InputKind KindOf(const std::filesystem::path& path);

// The format of the run whose first file `path` names, as KindOf sees it; null when it names none.
const ImageFormat* RunFormatOf(const std::filesystem::path& path);

// The file name without its ".spr" or "_000.bmp" suffix (or another run's), in the input's own
// spelling: "Walk.SPR", "Walk_000.BMP" and "Walk_000.png" all give "Walk".
std::filesystem::path SpriteStem(const std::filesystem::path& input, InputKind kind);

// The output that `input` converts to when written into `folder`: "walk.spr" gives the run's
// first file in `runFormat` (folder/walk_000.bmp, folder/walk_000.png), a run's first file
// ("walk_000.bmp", "walk_000.png") gives folder/walk.spr.
std::filesystem::path OutputIn(const std::filesystem::path& folder,
                               const std::filesystem::path& input, InputKind kind,
                               const ImageFormat& runFormat = GetImageFormat(ImageFormatId::kBmp));

// The path a command-line argument names. Arguments are UTF-8 (see Utf8Arguments); on POSIX
// systems their bytes are the name whatever they hold, on Windows they become UTF-16.
std::filesystem::path PathArg(const std::string& argument);

// The path as UTF-8 (on systems whose names are bytes, the bytes as they are), for JSON.
std::string Utf8(const std::filesystem::path& path);

// The path for a message line: UTF-8 with control characters written as \xNN, so that a name
// holding a line break or a terminal escape still gives one plain line.
std::string Display(const std::filesystem::path& path);

// True for anything at `path`, a dangling symbolic link included: an atomic save would replace
// it, so it counts as an existing output.
bool PathExists(const std::filesystem::path& path);

}  // namespace tessel::cli
