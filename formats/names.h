// File-name suffix tests and numbered-run names. Suffix tests ignore the case of the ASCII
// letters A to Z only, so "Walk_000.BMP" is a run's first file but a full-width "ＢＭＰ" is not.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessel {

bool HasSuffixIgnoringAsciiCase(std::u16string_view text, std::u16string_view suffix);
bool HasSuffixIgnoringAsciiCase(const std::filesystem::path& path, std::u16string_view suffix);

// The name of file k of a numbered run named by its first file: the last seven characters of
// `first` replaced by k as "%03d.bmp" (walk_000.bmp gives walk_001.bmp, Walk_000.BMP gives
// Walk_001.bmp). File 0 is `first` itself, whatever the case of its extension, so a run chosen
// as Walk_000.BMP on a case-sensitive file system reads and writes the file the user chose.
std::filesystem::path SequenceFileName(const std::filesystem::path& first, int k);
// The same with another extension for files 1 and up (".png": walk_000.png gives walk_001.png).
std::filesystem::path SequenceFileName(const std::filesystem::path& first, int k,
                                       std::u16string_view extension);

// File k with the digits replaced and the extension spelt as in `first` (Walk_000.BMP gives
// Walk_001.BMP): where a run was saved by a program that kept an upper-case extension, the
// reader falls back on this name when SequenceFileName's does not exist.
std::filesystem::path SequenceFileNameKeepingCase(const std::filesystem::path& first, int k);

}  // namespace tessel
