// How many pages the editor lays a document out on, worked out from the model alone: the loading
// guard asks about a very long document before any of it is drawn, and drawing is what takes the
// time. The sheets, margins, font and line height are the studio's (its pages.js and
// studio.css), the glyph widths those of its CJK serif face; lines are broken as the page breaks
// them (at spaces, between CJK characters, inside a word longer than the line).
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "core/bytes.hpp"
#include "jtd/document.hpp"

namespace kavu::jtd {

// The studio's A4 sheet in CSS pixels (96 to the inch).
struct PageGeometry {
  double width = 794, height = 1123, gap = 24, margin = 96;
  double font_px = 14;       // 10.5 pt
  double line_height = 1.7;  // times the font size
};

std::size_t laid_out_pages(const Document& doc, const PageGeometry& g = {});

// The pixel size a PNG, JPEG, GIF or BMP declares in its header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(core::ByteView data);

}  // namespace kavu::jtd
