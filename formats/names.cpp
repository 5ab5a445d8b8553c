#include "formats/names.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tessel {
namespace {

char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

bool HasSuffixIgnoringAsciiCase(std::u16string_view text, std::u16string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const std::u16string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (FoldAscii(tail[i]) != FoldAscii(suffix[i])) return false;
  }
  return true;
}

bool HasSuffixIgnoringAsciiCase(const std::filesystem::path& path, std::u16string_view suffix) {
  return HasSuffixIgnoringAsciiCase(std::u16string_view(path.u16string()), suffix);
}

namespace {

// `first` with its last seven characters replaced by the number k and `extension`. The suffix
// being replaced is ASCII, so cutting seven code units of the native string cuts seven
// characters on every platform.
std::filesystem::path WithNumber(const std::filesystem::path& first, int k,
                                 std::filesystem::path::string_type extension) {
  auto name = first.native();
  name.resize(name.size() >= 7 ? name.size() - 7 : 0);
  char number[16];
  std::snprintf(number, sizeof number, "%03d", k);
  for (const char* c = number; *c != '\0'; ++c) {
    name.push_back(static_cast<std::filesystem::path::value_type>(*c));
  }
  return std::filesystem::path(name + extension);
}

}  // namespace

std::filesystem::path SequenceFileName(const std::filesystem::path& first, int k) {
  return SequenceFileName(first, k, u".bmp");
}

std::filesystem::path SequenceFileName(const std::filesystem::path& first, int k,
                                       std::u16string_view extension) {
  if (k == 0) return first;
  return WithNumber(first, k, std::filesystem::path(extension).native());
}

std::filesystem::path SequenceFileNameKeepingCase(const std::filesystem::path& first, int k) {
  const auto& native = first.native();
  return WithNumber(first, k,
                    native.substr(native.size() - std::min<std::size_t>(native.size(), 4)));
}

}  // namespace tessel
