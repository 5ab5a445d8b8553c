#include "cli/paths.h"

#include <system_error>

#include <cstdio>
#include <iterator>
#include <type_traits>

#include "formats/names.h"

namespace tessel::cli {
namespace {

constexpr std::u16string_view kSprSuffix = u".spr";
constexpr std::u16string_view kRunMark = u"_000";

// The run's first-file suffix that ends `path` ("_000.png"), of the format that has it.
const ImageFormat* RunSuffixOf(const std::filesystem::path& path, std::size_t& length) {
  for (const ImageFormat& format : ImageFormats()) {
    for (std::u16string_view suffix : format.suffixes) {
      std::u16string run(kRunMark);
      run += suffix;
      if (NameEndsWith(path, run)) {
        length = run.size();
        return &format;
      }
    }
  }
  return nullptr;
}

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
  if (RunFormatOf(path) != nullptr) return InputKind::kRun;
  return InputKind::kUnknown;
}

const ImageFormat* RunFormatOf(const std::filesystem::path& path) {
  std::size_t length = 0;
  return RunSuffixOf(path, length);
}

std::filesystem::path SpriteStem(const std::filesystem::path& input, InputKind kind) {
  auto name = input.filename().native();
  std::size_t cut = 0;
  if (kind == InputKind::kSpr) {
    cut = kSprSuffix.size();
  } else if (kind == InputKind::kRun) {
    RunSuffixOf(input, cut);
  }
  name.resize(name.size() >= cut ? name.size() - cut : 0);
  return std::filesystem::path(name);
}

std::filesystem::path OutputIn(const std::filesystem::path& folder,
                               const std::filesystem::path& input, InputKind kind,
                               const ImageFormat& runFormat) {
  auto name = SpriteStem(input, kind).native();
  std::u16string suffix = u".spr";
  if (kind == InputKind::kSpr) {
    suffix = kRunMark;
    suffix += runFormat.suffix();
  }
  // The suffixes are ASCII: each code unit is one character in every native encoding.
  for (char16_t c : suffix)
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

bool PathExists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(path, ec).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

}  // namespace tessel::cli
