// Writing the model as an OpenDocument spreadsheet (ods, ots; [ODF 1.2] Part 1, 9 and 16):
// values, formulas in OpenFormula, cell styles with their number formats, merges, column widths,
// row heights, hidden rows, columns and sheets, named ranges, print ranges, auto filters, and
// frozen panes in the view settings.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "sheet/model.hpp"
#include "sheet/patch.hpp"

namespace kavu::sheet {

core::Result<core::Bytes> write_ods(const Workbook& book, bool template_file = false);

// The page's edits saved as an OpenDocument spreadsheet. An Office package is patched first and
// read back, so the file gets exactly what an xlsx save would hold; an OpenDocument or binary
// (xlsb) original takes the cell edits, new cell formats and sheet changes on its model.
core::Result<core::Bytes> export_ods(core::ByteView original, const std::vector<SheetEdit>& edits,
                                     const PatchOptions& options, bool template_file);

// The model of the original with the page's edits, as the exports write it.
core::Result<Workbook> edited_workbook(core::ByteView original, const std::vector<SheetEdit>& edits,
                                       const PatchOptions& options);

// One structure edit applied to a model (rows, columns, sheets, filters, hidden rows, names).
core::Status apply_structure(Workbook& book, const StructureEdit& e);

// The cell edits and new cell formats applied to a model (exposed for tests).
core::Status apply_edits(Workbook& book, const std::vector<SheetEdit>& edits,
                         const PatchOptions& options);

// An Excel formula (without "=") in OpenFormula: "SUM(A1:B2,Data!C3)" ->
// "of:=SUM([.A1:.B2];[$Data.C3])".
std::string odf_formula(std::string_view excel);

// Structured references to the workbook's tables ("Sales[Qty]", "[@Qty]",
// "Sales[[#Totals],[Jan]:[Mar]]") as the A1 ranges they stand for at the cell (sheet, row, col):
// OpenFormula has no table references.
std::string resolve_tables(std::string_view formula, const Workbook& book, std::int32_t sheet,
                           std::int32_t row, std::int32_t col);

// An Excel format code as an ODF data style element named `name` (empty for General).
std::string odf_data_style(std::string_view code, std::string_view name);
// The office:value-type a number shown by that code is stored as: date, time, percentage, float.
std::string odf_value_kind(std::string_view code);

}  // namespace kavu::sheet
