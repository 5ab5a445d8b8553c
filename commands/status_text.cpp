#include "commands/status_text.h"

#include <cstdio>

namespace tessel {

std::u16string FillIn(std::u16string_view text, std::span<const std::u16string> args) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
      const auto k = static_cast<std::size_t>(text[i + 1] - u'1');
      if (k < args.size()) {
        out += args[k];
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::u16string StatusText::Compose() const {
  std::u16string line;
  for (const TextPart& part : parts) {
    std::vector<std::u16string> args;
    for (const TextArg& arg : part.args)
      args.push_back(arg.text);
    line += FillIn(part.source, args);
  }
  return line;
}

namespace {

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (const char* c = text; *c != '\0'; ++c)
    out.push_back(static_cast<char16_t>(*c));
  return out;
}

}  // namespace

std::u16string NumberText(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu", value);
  return Ascii(text);
}

std::u16string DecimalText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return Ascii(text);
}

}  // namespace tessel
