// Reading an OpenDocument spreadsheet (ods, ots; [ODF 1.2] Part 1, 9 and 16) into the grid's
// model: tables, values, formulas in Excel's syntax, merged cells, column widths, row heights and
// the cell styles that have an Excel counterpart (fonts, fills, borders, alignment, number
// formats). Saving goes to the Office formats: the package is not patched.
#pragma once

#include <string>
#include <string_view>

#include "core/report.hpp"
#include "core/result.hpp"
#include "core/zip.hpp"
#include "sheet/model.hpp"

namespace kavu::sheet {

bool is_ods(const core::ZipReader& zip);
core::Result<Workbook> read_ods(const core::ZipReader& zip, core::Report& report, std::size_t max_cells);
// An OpenFormula expression ("of:=SUM([.A1:.B2];['My sheet'.C3])") in Excel's syntax.
std::string ods_formula(std::string_view formula);
// The index of the ']' that closes the '[' at `open` (nested groups and "'" escapes skipped), or
// the text's size when it never closes.
std::size_t bracket_group_end(std::string_view text, std::size_t open);

}  // namespace kavu::sheet
