#include "formats/names.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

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
  // path::u16string() throws for names that are not valid in the native encoding (on Linux a
  // name can be any bytes). Suffixes are ASCII, so only the last code units of the native name
  // matter: each is widened on its own, and a non-ASCII unit never equals an ASCII letter.
  const auto& native = path.native();
  if (native.size() < suffix.size()) return false;
  const std::size_t start = native.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    using Unit = std::make_unsigned_t<std::filesystem::path::value_type>;
    const auto unit = static_cast<char16_t>(static_cast<Unit>(native[start + i]));
    if (FoldAscii(unit) != FoldAscii(suffix[i])) return false;
  }
  return true;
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
