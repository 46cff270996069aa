// Column widths and row heights set from the editor (dragged, fitted to their content, hidden or
// shown again): written into a worksheet's `cols` and `row` elements in place, every attribute the
// editor does not set kept as it was, and applied to the model for formats written anew.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kavu::sheet {

struct Sheet;

// Columns or rows lo..hi (0-based, inclusive) given one size.
struct SizeRun {
  std::int32_t lo = 0, hi = 0;
  // Columns: the width in characters as stored (> 0). Rows: the height in points, 0 for the
  // sheet's default height.
  double size = 0;
  bool custom = true;  // customWidth / customHeight: set by hand, not fitted
  bool hidden = false;
};

// The worksheet's text with its columns' widths set; runs must not overlap.
core::Result<std::string> set_col_sizes(std::string_view worksheet, std::vector<SizeRun> runs);
// The worksheet's text with its rows' heights set; a row the part lacks is added when it needs
// a height or is hidden.
core::Result<std::string> set_row_sizes(std::string_view worksheet, std::vector<SizeRun> runs);
// The same on the model.
core::Status apply_sizes(Sheet& sheet, bool rows, const std::vector<SizeRun>& runs);

}  // namespace kavu::sheet
