// JSON between the engines and the pages: quoting for the writers, and one reader for what the
// pages send (option objects, edit documents) with a depth limit.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kavu::core {

void json_quote(std::string& out, std::string_view text);
std::string json_quote(std::string_view text);

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;  // a string's text; a number's text as written
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;  // a repeated name keeps its last value

  bool is_null() const { return type == Type::kNull; }
  bool is_object() const { return type == Type::kObject; }
  bool is_array() const { return type == Type::kArray; }
  // A member of an object, or a shared null.
  const JsonValue& operator[](std::string_view key) const;
  // A member of an object, or nullptr.
  const JsonValue* get(std::string_view key) const;
  bool has(std::string_view key) const { return get(key) != nullptr; }
  double num(double fallback = 0) const { return type == Type::kNumber ? number : fallback; }
  const std::string& str() const;
  std::string_view string_or(std::string_view key, std::string_view fallback = {}) const;
  double number_or(std::string_view key, double fallback) const;
  // The value written back as JSON text.
  std::string dump() const;
};

Result<JsonValue> parse_json(std::string_view text, std::size_t max_depth = 64);

// A flat JSON object of strings, numbers and booleans (values kept as their text; strings
// unquoted). Nested values are skipped.
Result<std::map<std::string, std::string>> parse_flat_json_object(std::string_view text);

}  // namespace kavu::core
