/*
 * Builds JSON text in one string. Each value asks sep() whether a comma goes first. obj and arr
 * push a flag and a closing bracket that end() pops, so calls must nest and close in order.
 */
#include "slides/json.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/json.hpp"
#include "core/xml.hpp"

namespace kavu::slides {

// A value right after a key takes no comma. Any other item gets one unless it is the first in its
// open container.
void Json::sep() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

Json& Json::obj() {
  sep();
  out_ += '{';
  first_.push_back(true);
  close_.push_back('}');
  return *this;
}

Json& Json::arr() {
  sep();
  out_ += '[';
  first_.push_back(true);
  close_.push_back(']');
  return *this;
}

Json& Json::end() {
  out_ += close_.back();
  close_.pop_back();
  first_.pop_back();
  return *this;
}

Json& Json::key(std::string_view k) {
  sep();
  core::json_quote(out_, k);
  out_ += ':';
  after_key_ = true;
  return *this;
}

Json& Json::str(std::string_view v) {
  sep();
  core::json_quote(out_, v);
  return *this;
}

Json& Json::num(double v) {
  sep();
  if (!std::isfinite(v)) v = 0;
  double r = std::round(v * 1000.0) / 1000.0;
  if (r == std::floor(r) && std::fabs(r) < 1e15) {
    out_ += std::to_string(static_cast<long long>(r));
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", r);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    out_ += s;
  }
  return *this;
}

Json& Json::num(long long v) {
  sep();
  out_ += std::to_string(v);
  return *this;
}

Json& Json::boolean(bool v) {
  sep();
  out_ += v ? "true" : "false";
  return *this;
}

Json& Json::null() {
  sep();
  out_ += "null";
  return *this;
}

Json& Json::raw(std::string_view json) {
  sep();
  out_ += json;
  return *this;
}

}  // namespace kavu::slides
