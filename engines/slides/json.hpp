// The model goes to the page as JSON and edits come back as JSON: a small writer that keeps
// commas right; the edit documents are read by core's reader.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace kavu::slides {

class Json {
 public:
  Json& obj();
  Json& arr();
  Json& end();  // closes the innermost object or array
  Json& key(std::string_view k);
  Json& str(std::string_view v);
  Json& num(double v);
  Json& num(long long v);
  Json& boolean(bool v);
  Json& null();
  // key + value in one call.
  Json& kv(std::string_view k, std::string_view v) { return key(k).str(v); }
  Json& kv(std::string_view k, const char* v) { return key(k).str(v); }
  Json& kv(std::string_view k, long long v) { return key(k).num(v); }
  Json& kv(std::string_view k, int v) { return key(k).num(static_cast<long long>(v)); }
  Json& kv(std::string_view k, double v) { return key(k).num(v); }
  Json& kb(std::string_view k, bool v) { return key(k).boolean(v); }
  Json& raw(std::string_view json);  // an already written value
  std::string take() { return std::move(out_); }

 private:
  void sep();
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  std::vector<char> close_;
  bool after_key_ = false;
};

using core::JsonValue;
using core::parse_json;

}  // namespace kavu::slides
