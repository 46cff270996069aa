// Reading the binary workbook (xlsb; [MS-XLSB]) into the grid's model: sheets, cells and their
// values, shared strings, cell formats (number formats, fonts, fills, borders, alignment),
// merges, column widths, row heights, hidden rows and columns, frozen panes, defined names and
// formulas, whose parsed tokens are written back as text as far as the common tokens go.
#pragma once

#include <string>

#include "core/report.hpp"
#include "core/result.hpp"
#include "core/zip.hpp"
#include "sheet/model.hpp"

namespace kavu::sheet {

core::Result<Workbook> read_xlsb(const core::ZipReader& zip, const std::string& workbook_part,
                                 core::Report& report, std::size_t max_cells);

// A formula's parsed tokens ([MS-XLSB] 2.2.2 Formulas) as text without "=", for the cell at
// (row, col); empty when a token is not one this reader knows.
struct XlsbNames {
  std::vector<std::string> sheets;                 // by sheet index
  std::vector<std::pair<int, int>> extern_sheets;  // ixti -> first, last sheet (-1: another book)
  std::vector<std::string> names;                  // defined names, by index - 1
};
// Functions the binary table numbers past the legacy one (IFERROR, SUMIFS …), or nullptr.
const char* xlsb_extra_function(int id);

std::string xlsb_formula(core::ByteView tokens, core::ByteView extra, const XlsbNames& names,
                         std::int32_t row, std::int32_t col);

}  // namespace kavu::sheet
