/*
 * Result<T> holds either a value or an error message, and fail() builds the error side from text.
 */
#pragma once

#include <expected>
#include <string>

namespace kavu::embed {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace kavu::embed
