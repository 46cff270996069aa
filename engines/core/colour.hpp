// Colours as 0xRRGGBB and the HSL model in which SpreadsheetML's tint and DrawingML's luminance,
// saturation and hue modifiers are defined.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavu::core {

struct Rgbf {
  double r, g, b;  // 0..1
};

struct Hsl {
  double h, s, l;  // 0..1; the hue a fraction of the full turn
};

inline Rgbf split_rgb(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

inline std::uint32_t join_rgb(Rgbf c) {
  auto q = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
}

inline Hsl to_hsl(Rgbf c) {
  double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  Hsl out{0, 0, (mx + mn) / 2};
  if (mx == mn) return out;
  double d = mx - mn;
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == c.r)
    out.h = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
  else if (mx == c.g)
    out.h = (c.b - c.r) / d + 2;
  else
    out.h = (c.r - c.g) / d + 4;
  out.h /= 6;
  return out;
}

inline Rgbf from_hsl(Hsl c) {
  if (c.s == 0) return {c.l, c.l, c.l};
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  double p = 2 * c.l - q;
  return {hue(p, q, c.h + 1.0 / 3), hue(p, q, c.h), hue(p, q, c.h - 1.0 / 3)};
}

// SpreadsheetML's tint moves the HSL lightness towards black (below 0) or white (above 0)
// ([ECMA-376] Part 1, 18.8.19).
inline std::uint32_t apply_tint(std::uint32_t rgb, double tint) {
  Hsl c = to_hsl(split_rgb(rgb));
  c.l = tint < 0 ? c.l * (1 + tint) : c.l * (1 - tint) + tint;
  return join_rgb(from_hsl(c));
}

}  // namespace kavu::core
