#include "core/json.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/encoding.hpp"
#include "core/xml.hpp"

namespace kavu::core {

void json_quote(std::string& out, std::string_view s) {
  out.push_back('"');
  std::string clean = sanitize_utf8(s);
  for (unsigned char c : clean) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

std::string json_quote(std::string_view s) {
  std::string out;
  json_quote(out, s);
  return out;
}

namespace {

const JsonValue kNull;
const std::string kEmpty;

class Parser {
 public:
  Parser(std::string_view text, std::size_t max_depth) : s_(text), max_depth_(max_depth) {}

  Result<JsonValue> document() {
    JsonValue v;
    KAVU_CHECK(value(v, 0));
    space();
    if (i_ != s_.size()) return fail("JSON: text after the value");
    return v;
  }

 private:
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  bool eat(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  Status value(JsonValue& v, std::size_t depth) {
    if (depth > max_depth_) return fail("JSON: nested too deeply");
    space();
    if (i_ >= s_.size()) return fail("JSON: value expected");
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.type = JsonValue::Type::kObject;
      space();
      if (eat("}")) return {};
      while (true) {
        space();
        if (i_ >= s_.size() || s_[i_] != '"') return fail("JSON: member name expected");
        std::string key;
        KAVU_CHECK(string(key));
        space();
        if (!eat(":")) return fail("JSON: ':' expected");
        JsonValue member;
        KAVU_CHECK(value(member, depth + 1));
        v.object[std::move(key)] = std::move(member);
        space();
        if (eat("}")) return {};
        if (!eat(",")) return fail("JSON: ',' or '}' expected");
      }
    }
    if (c == '[') {
      ++i_;
      v.type = JsonValue::Type::kArray;
      space();
      if (eat("]")) return {};
      while (true) {
        JsonValue item;
        KAVU_CHECK(value(item, depth + 1));
        v.array.push_back(std::move(item));
        space();
        if (eat("]")) return {};
        if (!eat(",")) return fail("JSON: ',' or ']' expected");
      }
    }
    if (c == '"') {
      v.type = JsonValue::Type::kString;
      return string(v.string);
    }
    if (eat("true")) {
      v.type = JsonValue::Type::kBool;
      v.boolean = true;
      return {};
    }
    if (eat("false")) {
      v.type = JsonValue::Type::kBool;
      return {};
    }
    if (eat("null")) return {};
    std::size_t start = i_;
    while (i_ < s_.size() &&
           std::string_view("+-0123456789.eE").find(s_[i_]) != std::string_view::npos)
      ++i_;
    if (start == i_) return fail("JSON: unexpected character");
    v.string = std::string(s_.substr(start, i_ - start));
    char* end = nullptr;
    v.number = std::strtod(v.string.c_str(), &end);
    if (!end || *end) return fail("JSON: bad number");
    v.type = JsonValue::Type::kNumber;
    return {};
  }
  Status hex4(char32_t& out) {
    if (i_ + 4 > s_.size()) return fail("JSON: bad escape");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char h = s_[i_++];
      int d = h >= '0' && h <= '9'   ? h - '0'
              : h >= 'a' && h <= 'f' ? h - 'a' + 10
              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                     : -1;
      if (d < 0) return fail("JSON: bad escape");
      out = out * 16 + static_cast<char32_t>(d);
    }
    return {};
  }
  // A \u escape (after the "\u"): a surrogate pair makes one character; a surrogate without its
  // other half becomes U+FFFD, and whatever follows it is read on its own.
  Status escape(std::string& out) {
    char32_t cp = 0;
    KAVU_CHECK(hex4(cp));
    if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
      std::size_t back = i_;
      i_ += 2;
      char32_t lo = 0;
      KAVU_CHECK(hex4(lo));
      if (lo >= 0xDC00 && lo < 0xE000)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      else
        i_ = back;
    }
    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
    append_utf8(out, cp);
    return {};
  }
  Status string(std::string& out) {
    ++i_;  // the opening quote
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return {};
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i_ >= s_.size()) break;
      char e = s_[i_++];
      switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u':
          KAVU_CHECK(escape(out));
          break;
        default:
          out.push_back(e);
      }
    }
    return fail("JSON: unterminated string");
  }
  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t max_depth_;
};

}  // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const {
  const JsonValue* v = get(key);
  return v ? *v : kNull;
}

const JsonValue* JsonValue::get(std::string_view key) const {
  if (type != Type::kObject) return nullptr;
  auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &it->second;
}

const std::string& JsonValue::str() const { return type == Type::kString ? string : kEmpty; }

std::string_view JsonValue::string_or(std::string_view key, std::string_view fallback) const {
  const JsonValue* v = get(key);
  return v && v->type == Type::kString ? std::string_view(v->string) : fallback;
}

double JsonValue::number_or(std::string_view key, double fallback) const {
  const JsonValue* v = get(key);
  return v && v->type == Type::kNumber ? v->number : fallback;
}

std::string JsonValue::dump() const {
  switch (type) {
    case Type::kNull:
      return "null";
    case Type::kBool:
      return boolean ? "true" : "false";
    case Type::kNumber:
      return format_double(number);
    case Type::kString:
      return json_quote(string);
    case Type::kArray: {
      std::string out = "[";
      for (std::size_t k = 0; k < array.size(); ++k) out += (k ? "," : "") + array[k].dump();
      return out + "]";
    }
    case Type::kObject: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, v] : object) {
        if (!first) out += ",";
        first = false;
        out += json_quote(key) + ":" + v.dump();
      }
      return out + "}";
    }
  }
  return "null";
}

Result<JsonValue> parse_json(std::string_view text, std::size_t max_depth) {
  return Parser(text, max_depth).document();
}

Result<std::map<std::string, std::string>> parse_flat_json_object(std::string_view text) {
  KAVU_TRY(JsonValue v, parse_json(text));
  if (!v.is_object()) return fail("JSON: object expected");
  std::map<std::string, std::string> out;
  for (auto& [key, member] : v.object) {
    switch (member.type) {
      case JsonValue::Type::kString:
      case JsonValue::Type::kNumber:
        out[key] = std::move(member.string);
        break;
      case JsonValue::Type::kBool:
        out[key] = member.boolean ? "true" : "false";
        break;
      case JsonValue::Type::kNull:
        out[key] = "null";
        break;
      default:
        out[key] = std::string();  // nested values are not options
    }
  }
  return out;
}

}  // namespace kavu::core
