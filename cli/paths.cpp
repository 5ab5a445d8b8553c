#include "cli/paths.h"

#include <cstdio>
#include <iterator>
#include <type_traits>

#include "formats/names.h"

namespace tessel::cli {
namespace {

constexpr std::u16string_view kSprSuffix = u".spr";
constexpr std::u16string_view kRunSuffix = u"_000.bmp";

}  // namespace

bool NameEndsWith(const std::filesystem::path& path, std::u16string_view suffix) {
  // path::u16string() throws for names that are not valid in the native encoding. The suffixes
  // are ASCII, so only the last few code units of the native name matter: widen those one by
  // one. A non-ASCII unit widened this way never equals an ASCII letter, so no false match.
  // The suffixes hold no separator, so the tail of the whole path is the tail of its file name
  // whenever it can match. (Batches test every file of a tree; this takes no copies.)
  const auto& native = path.native();
  if (native.size() < suffix.size()) return false;
  char16_t tail[16];
  if (suffix.size() > std::size(tail)) return false;
  const std::size_t start = native.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    using Unit = std::make_unsigned_t<std::filesystem::path::value_type>;
    tail[i] = static_cast<char16_t>(static_cast<Unit>(native[start + i]));
  }
  return HasSuffixIgnoringAsciiCase(std::u16string_view(tail, suffix.size()), suffix);
}

InputKind KindOf(const std::filesystem::path& path) {
  if (NameEndsWith(path, kSprSuffix)) return InputKind::kSpr;
  if (NameEndsWith(path, kRunSuffix)) return InputKind::kBmpRun;
  return InputKind::kUnknown;
}

std::filesystem::path SpriteStem(const std::filesystem::path& input, InputKind kind) {
  auto name = input.filename().native();
  const std::size_t cut = kind == InputKind::kSpr      ? kSprSuffix.size()
                          : kind == InputKind::kBmpRun ? kRunSuffix.size()
                                                       : 0;
  name.resize(name.size() >= cut ? name.size() - cut : 0);
  return std::filesystem::path(name);
}

std::filesystem::path OutputIn(const std::filesystem::path& folder,
                               const std::filesystem::path& input, InputKind kind) {
  auto name = SpriteStem(input, kind).native();
  const std::string_view suffix = kind == InputKind::kSpr ? "_000.bmp" : ".spr";
  for (char c : suffix)
    name.push_back(static_cast<std::filesystem::path::value_type>(c));
  return folder / std::filesystem::path(name);
}

std::filesystem::path PathArg(const std::string& argument) {
#ifdef _WIN32
  // A plain string would go through the ANSI code page, which cannot spell most names.
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
  return std::filesystem::path(argument);
#endif
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Display(const std::filesystem::path& path) {
  std::string text;
  for (char c : Utf8(path)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

}  // namespace tessel::cli
