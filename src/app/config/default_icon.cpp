// The suite logo at 32x32, drawn at compile time: four coloured shapes (one
// per product) on a white square with soft corners. Each pixel is sampled
// 4x4 times so that the edges are smooth.
#include <array>
#include <cstdint>

#include "config/app_context.hpp"

namespace kavu {

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kWriter{0x2f, 0x6f, 0xeb};
constexpr Rgb kSpread{0x1f, 0xa4, 0x63};
constexpr Rgb kPresent{0xf2, 0x8c, 0x28};
constexpr Rgb kPdf{0xe5, 0x3e, 0x3e};

constexpr double sq(double v) { return v * v; }
constexpr double abs_of(double v) { return v < 0 ? -v : v; }
constexpr double max_of(double a, double b) { return a > b ? a : b; }

// Inside a rounded box centred at (cx, cy) with half sizes (hx, hy), radius r.
constexpr bool in_round_box(double x, double y, double cx, double cy, double hx, double hy,
                            double r) {
  const double dx = max_of(abs_of(x - cx) - (hx - r), 0);
  const double dy = max_of(abs_of(y - cy) - (hy - r), 0);
  return abs_of(x - cx) <= hx && abs_of(y - cy) <= hy && sq(dx) + sq(dy) <= sq(r);
}

struct Sample {
  bool inside = false;
  Rgb colour{255, 255, 255};
};

constexpr Sample sample(double x, double y) {
  if (!in_round_box(x, y, 16, 16, 16, 16, 6)) return {};
  // Writer: a rounded square; spreadsheets: a circle; presentations: a
  // triangle; PDF: a rounded bar.
  if (in_round_box(x, y, 10.5, 10.5, 5, 5, 1.5)) return {true, kWriter};
  if (sq(x - 21.5) + sq(y - 10.5) <= sq(5.2)) return {true, kSpread};
  if (y >= 16.5 && y <= 26.5 && abs_of(x - 10.5) <= (y - 16.5) * 0.55) return {true, kPresent};
  if (in_round_box(x, y, 21.5, 21.5, 5, 3.2, 1.5)) return {true, kPdf};
  return {true, {255, 255, 255}};
}

constexpr std::array<std::uint8_t, kSize * kSize * 4> draw() {
  std::array<std::uint8_t, kSize * kSize * 4> pixels{};
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      int r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Sample s = sample(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
          if (!s.inside) continue;
          r += s.colour.r;
          g += s.colour.g;
          b += s.colour.b;
          ++a;
        }
      }
      const int at = (py * kSize + px) * 4;
      pixels[at + 0] = static_cast<std::uint8_t>(a ? r / a : 0);
      pixels[at + 1] = static_cast<std::uint8_t>(a ? g / a : 0);
      pixels[at + 2] = static_cast<std::uint8_t>(a ? b / a : 0);
      pixels[at + 3] = static_cast<std::uint8_t>(a * 255 / (kSamples * kSamples));
    }
  }
  return pixels;
}

constexpr auto kPixels = draw();

}  // namespace

fw::ImageView default_window_icon() { return {kPixels, kSize, kSize}; }

}  // namespace kavu
