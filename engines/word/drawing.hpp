// Floating objects and shapes of a w:drawing: where a wp:anchor places its object and how text
// wraps round it, and the preset geometry, fill and outline of a wps:wsp shape.
#pragma once

#include "core/json.hpp"
#include "core/xml.hpp"

namespace kavu::word {

// {h: {rel, off | al}, v: {rel, off | al}, wrap, side, behind, dist: [t, b, l, r]} (EMU).
core::JsonValue read_anchor(const core::XmlNode& anchor);
// {prst, fill, line, lw} of a shape's wps:spPr (colours as RRGGBB, absent for none).
core::JsonValue read_shape(const core::XmlNode& wsp);

}  // namespace kavu::word
