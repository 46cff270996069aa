// "{}" placeholders filled in order, for the fixed message texts of the
// commands (the compiler here predates <format>).
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace kavu {

namespace fmt_detail {

inline void append(std::string& out, std::string_view text) { out.append(text); }
inline void append(std::string& out, const char* text) { out.append(text); }
inline void append(std::string& out, const std::string& text) { out.append(text); }
template <std::integral T>
void append(std::string& out, T value) {
  out.append(std::to_string(value));
}

}  // namespace fmt_detail

template <class... Args>
std::string fmt(std::string_view pattern, const Args&... args) {
  std::string out;
  out.reserve(pattern.size() + 16 * sizeof...(Args));
  std::size_t at = 0;
  const auto one = [&](const auto& value) {
    const std::size_t hole = pattern.find("{}", at);
    if (hole == std::string_view::npos) return;
    out.append(pattern.substr(at, hole - at));
    fmt_detail::append(out, value);
    at = hole + 2;
  };
  (one(args), ...);
  out.append(pattern.substr(at));
  return out;
}

}  // namespace kavu
