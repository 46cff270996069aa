// Writing the model as a binary workbook (xlsb; [MS-XLSB]): cells with their values and
// formulas in parsed-token form, shared strings, cell formats (number formats, fonts, fills,
// borders, alignment), merges, column widths, row heights, hidden rows, columns and sheets,
// frozen panes, tab colours and defined names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "sheet/model.hpp"
#include "sheet/patch.hpp"

namespace kavu::sheet {

struct XlsbWriteReport {
  std::size_t formulas = 0;              // formula cells written with their tokens
  std::size_t kept_as_values = 0;        // formula cells whose formula could not be encoded
  std::vector<std::string> not_encoded;  // those formulas (for diagnostics)
};

core::Result<core::Bytes> write_xlsb(const Workbook& book, XlsbWriteReport* report = nullptr);

// The page's edits saved as a binary workbook: the same model an OpenDocument export writes.
core::Result<core::Bytes> export_xlsb(core::ByteView original, const std::vector<SheetEdit>& edits,
                                      const PatchOptions& options);

// What formulas name while they are encoded: the sheets, the sheet pairs 3-D references go
// through (BrtExternSheet), and the defined names in the workbook's order, which grows by the
// hidden names newer functions are called through.
struct XlsbFormulaContext {
  std::vector<std::string> sheets;
  std::vector<std::pair<int, int>> xti;
  std::vector<std::pair<std::string, int>> names;  // name, sheet (-1 global, -2 a function)
  int sheet = -1;                                  // the sheet whose formula is encoded
  int sheet_index(std::string_view name) const;
  int extern_sheet(int first, int last);
  int name_index(std::string_view name) const;  // 1-based, 0 when unknown
  int future_function(std::string_view name);
};

struct XlsbTokens {
  core::Bytes tokens, extra;
};

// A formula (without "=") as tokens, or nothing when it uses what the encoder does not know.
// allow_union: "," is the union operator (defined names), not an argument separator.
std::optional<XlsbTokens> xlsb_tokens(std::string_view formula, XlsbFormulaContext& ctx,
                                      bool allow_union = false);

}  // namespace kavu::sheet
