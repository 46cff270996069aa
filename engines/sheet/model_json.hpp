// The model as JSON for the editor's page: compact arrays for cells, since a workbook can hold
// millions of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sheet/model.hpp"

namespace kavu::sheet {

// {"date1904","flavour","macros","active","styles":{…},"names":[…],"sheets":[{…,"cells":[
//   [row, col, style, type, value, formula?]]}]}; type "n","s","b","e","d", or "" for a styled
// blank.
std::string model_json(const Workbook& book);
// The same with each sheet's cells cut at row `head_rows`: only the cells above it are listed,
// and each sheet adds "rest" (how many were left out) and "extent" ([last row, last column] of
// all its cells, -1 when it has none), so that the page can draw its first screen early.
std::string model_json(const Workbook& book, std::int32_t head_rows);
// The cells of a sheet at or below row `head_rows`, as JSON arrays of at most `per_chunk` cells.
std::vector<std::string> cells_json(const Sheet& sheet, std::int32_t head_rows,
                                    std::size_t per_chunk);

}  // namespace kavu::sheet
