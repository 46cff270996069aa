#pragma once

#include <span>

namespace kavu {

enum class IconKind { kWriter, kSpread, kPresent, kPdf, kSuite };

// The icon's PNG file as compiled in.
std::span<const unsigned char> icon_png(IconKind kind);

}  // namespace kavu
