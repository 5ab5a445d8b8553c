/*
 * Turns a JSON text into a tree of JsonValue by recursive descent, and gives lookups on that tree
 * that put up with missing or mistyped values. ParseJson runs a Parser once: Document calls Value,
 * which picks a method by the next character, and arrays and objects call Value again for what
 * they hold. The methods share one cursor, pos_, and report bad input as an empty optional that
 * each caller passes up. The cursor isn't put back after a failure, so a Parser serves a single
 * Document call.
 */
#include "json_value.h"

#include <cstdlib>

namespace tessel::test {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Only whitespace may follow the value: for "1 2" the cursor stops at the 2, short of the end,
  // and the text is refused.
  std::optional<JsonValue> Document() {
    std::optional<JsonValue> v = Value();
    SkipSpace();
    if (!v || pos_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  // Skips whitespace even when c isn't found, which does no harm between tokens but would lose
  // characters inside a string.
  bool Eat(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Matches at the cursor without skipping whitespace, since String also uses it inside a string.
  // It matches a prefix: "truex" leaves the x, which the caller then refuses.
  bool Word(std::string_view w) {
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  std::optional<JsonValue> Value() {
    SkipSpace();
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    if (c == '{') return ObjectValue();
    if (c == '[') return ArrayValue();
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      return JsonValue{*s};
    }
    if (Word("true")) return JsonValue{true};
    if (Word("false")) return JsonValue{false};
    if (Word("null")) return JsonValue{nullptr};
    return Number();
  }

  // Takes the longest run of number characters, then requires strtod to use all of it: "1-2" is
  // taken whole, strtod stops after the 1, and it is refused. A character that starts no value
  // ends up here too and fails on the empty run.
  std::optional<JsonValue> Number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    // strtod needs a terminating zero, which a string_view doesn't promise.
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    const double v = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size()) return std::nullopt;
    return JsonValue{v};
  }

  std::optional<JsonValue> ArrayValue() {
    ++pos_;
    JsonValue::Array items;
    // The empty array is settled before the loop, so a value is required after each comma and
    // "[1,]" fails.
    if (Eat(']')) return JsonValue{items};
    do {
      std::optional<JsonValue> v = Value();
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
    } while (Eat(','));
    if (!Eat(']')) return std::nullopt;
    return JsonValue{items};
  }

  std::optional<JsonValue> ObjectValue() {
    ++pos_;
    JsonValue::Object members;
    if (Eat('}')) return JsonValue{members};
    do {
      // String expects the cursor right on the quote and skips nothing itself.
      SkipSpace();
      std::optional<std::string> key = String();
      if (!key || !Eat(':')) return std::nullopt;
      std::optional<JsonValue> v = Value();
      if (!v) return std::nullopt;
      // A repeated key keeps its last value: {"a":1,"a":2} gives 2.
      members[*key] = std::move(*v);
    } while (Eat(','));
    if (!Eat('}')) return std::nullopt;
    return JsonValue{members};
  }

  std::optional<unsigned> Hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    const std::string hex(text_.substr(pos_, 4));
    char* end = nullptr;
    const unsigned long v = std::strtoul(hex.c_str(), &end, 16);
    // Fewer than four usable digits fail: for "12G4" strtoul stops after two.
    if (end != hex.c_str() + 4) return std::nullopt;
    pos_ += 4;
    return static_cast<unsigned>(v);
  }

  // Writes one to four bytes by the size of cp. For 0x20AC: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C
  // give E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::optional<std::string> String() {
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes from 0x80 up would be negative and be taken
      // for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;  // must be escaped
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::optional<unsigned> cp = Hex4();
          if (!cp) return std::nullopt;
          if (*cp >= 0xD800 && *cp < 0xDC00) {
            if (!Word("\\u")) return std::nullopt;
            std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          AppendUtf8(out, *cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  // Never beyond text_.size(), or substr in Word would throw.
  std::size_t pos_ = 0;
};

// Static, so that the lookups can return a reference to it. A default JsonValue holds nullptr, the
// variant's first alternative.
const JsonValue& Null() {
  static const JsonValue null;
  return null;
}

}  // namespace

// Missing keys and non-objects give the shared null, so lookups can be chained without checks. A
// member that is null looks the same; has() tells them apart.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  const auto* object = std::get_if<Object>(&value);
  if (object == nullptr) return Null();
  const auto it = object->find(key);
  return it == object->end() ? Null() : it->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
  const auto* array = std::get_if<Array>(&value);
  return array == nullptr || index >= array->size() ? Null() : (*array)[index];
}

// -1 stands for "not a number", so it can't be told from a real -1.
double JsonValue::number() const {
  const auto* v = std::get_if<double>(&value);
  return v == nullptr ? -1 : *v;
}

const std::string& JsonValue::text() const {
  static const std::string none;
  const auto* v = std::get_if<std::string>(&value);
  return v == nullptr ? none : *v;
}

// Strings count as 0 here, not as their length.
std::size_t JsonValue::size() const {
  if (const auto* a = std::get_if<Array>(&value)) return a->size();
  if (const auto* o = std::get_if<Object>(&value)) return o->size();
  return 0;
}

bool JsonValue::has(const std::string& key) const {
  const auto* object = std::get_if<Object>(&value);
  return object != nullptr && object->count(key) != 0;
}

// The result holds its own copies of the strings, so it may outlive text.
std::optional<JsonValue> ParseJson(std::string_view text) {
  return Parser(text).Document();
}

}  // namespace tessel::test
