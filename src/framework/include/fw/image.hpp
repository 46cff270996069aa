#pragma once

#include <cstdint>
#include <span>

namespace fw {

// 8-bit RGBA pixels, rows from the top. The pixels are borrowed: icons are
// constant data of the executable or live as long as the caller needs them.
struct ImageView {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace fw
