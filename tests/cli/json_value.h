// A small JSON reader, so that the tests check what `info --json` prints as JSON rather than
// as text.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessel::test {

struct JsonValue {
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

  const JsonValue& operator[](const std::string& key) const;  // a null value when missing
  const JsonValue& operator[](std::size_t index) const;
  double number() const;
  const std::string& text() const;
  std::size_t size() const;  // elements of an array or members of an object
  bool has(const std::string& key) const;
};

// The whole of `text` as one JSON value (whitespace around it allowed), or nothing when it is
// not valid JSON.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace tessel::test
