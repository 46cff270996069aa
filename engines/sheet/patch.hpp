// Saving by patching: the original package is copied part by part and only the worksheets with
// edited cells are rewritten, and within them only the edited rows, so every part, element and
// attribute this engine does not model (VBA projects, drawings, extLst, AlternateContent …)
// survives byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "sheet/page_setup.hpp"
#include "sheet/structure.hpp"

namespace kavu::sheet {

struct CellEdit {
  enum class Kind { kClear, kNumber, kString, kBool, kError };
  std::int32_t row = 0, col = 0;
  Kind kind = Kind::kClear;
  double number = 0;
  std::string text;         // strings and error values
  std::string formula;      // without "="; empty for a constant
  std::int32_t style = -1;  // -1 keeps the cell's style
};

struct SheetEdit {
  std::int32_t sheet = 0;  // position in the workbook's sheet list
  std::vector<CellEdit> cells;
};

// A cell format the editor made (a typed date in a General cell, a format from the ribbon):
// appended to cellXfs as a copy of `base` with another number format, font, fill, border or
// alignment, at the index the editor already uses.
struct NewStyle {
  std::int32_t base = 0;
  std::int32_t num_fmt = 0;
  std::string code;  // the format code when num_fmt is a custom id (164 and above)
  // A font, fill or border the format uses instead of its base's, as the element the editor
  // made (unprefixed; appended to its list), or empty to keep the base's.
  std::string font, fill, border;
  // The alignment element replacing the base's; unset keeps it, empty removes it.
  std::optional<std::string> alignment;
};

struct PatchOptions {
  // Asks the reading program to recalculate every formula on load, for cached values the
  // editor could not bring up to date itself.
  bool full_calc_on_load = false;
  // The workbook part's content type for another flavour of the package (xltx, xlsm …); empty
  // keeps it.
  std::string main_type;
  // Saving a macro-enabled workbook in a format that cannot hold macros leaves the VBA out.
  bool drop_vba = false;
  std::vector<NewStyle> new_styles;
  // Applied in order before the cell edits, whose positions are those after them.
  std::vector<StructureEdit> structure;
  // Page set-up, print areas and titles the page changed (after the structure edits).
  std::vector<PageEdit> pages;
};

// The content type of the workbook part for an export format, or empty for an unknown one.
std::string main_content_type(std::string_view format);

core::Result<core::Bytes> patch_workbook(core::ByteView original,
                                         const std::vector<SheetEdit>& edits,
                                         const PatchOptions& options = {});

// The sheetData of one worksheet part's text with the edits applied (exposed for tests).
core::Result<std::string> patch_sheet_xml(std::string_view xml, std::vector<CellEdit> edits,
                                          bool& removed_formula);

}  // namespace kavu::sheet
