#include "formats/names.h"

#include <cstdio>
#include <string>

namespace tessel {
namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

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

std::filesystem::path SequenceFileName(const std::filesystem::path& first, int k) {
  // The suffix being replaced is ASCII, so cutting seven code units of the native string cuts
  // seven characters on every platform.
  auto name = first.native();
  name.resize(name.size() >= 7 ? name.size() - 7 : 0);
  char number[16];
  std::snprintf(number, sizeof number, "%03d.bmp", k);
  for (const char* c = number; *c != '\0'; ++c) name.push_back(static_cast<decltype(name)::value_type>(*c));
  return std::filesystem::path(name);
}

}  // namespace tessel
