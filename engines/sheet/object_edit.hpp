// Pictures and charts moved, resized or deleted in the editor: their anchors rewritten in the
// sheet's drawing part ([ECMA-376] Part 1, 20.5), every other byte of it kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kavu::sheet {

// Where an object now stands: cell points (0-based cells, EMU offsets into them) and its
// position and extent on the sheet in EMU. A two-cell anchor takes from and to, a one-cell
// anchor from and the extent, an absolute anchor the position and extent; the object's own
// transform (a:xfrm) takes the position and extent. editAs stays as it was.
struct ObjectPlace {
  std::int32_t col = 0, row = 0, col2 = 0, row2 = 0;
  std::int64_t col_off = 0, row_off = 0, col2_off = 0, row2_off = 0;
  std::int64_t x = 0, y = 0, cx = 0, cy = 0;
};

// Objects are counted as the reader counts them: each anchor of the drawing, an
// mc:AlternateContent holding one counted once.
core::Result<std::string> place_object(std::string_view drawing, std::int32_t index,
                                       const ObjectPlace& place);
// The drawing without the objects at these positions ("2 5").
core::Result<std::string> remove_objects(std::string_view drawing, std::string_view indexes);

}  // namespace kavu::sheet
