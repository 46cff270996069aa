// Edits to a workbook's structure, applied to the package before its cells are patched: sheets
// added, deleted, renamed, moved or hidden; rows and columns inserted or deleted (cells, rows,
// merges, ranges and array formulas move; formulas keep their text, the editor sends the ones
// whose references moved as cell edits; tables, drawing anchors, notes, chart series and rule
// formulas move here); auto filters and the rows they hide; defined names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "sheet/object_edit.hpp"
#include "sheet/sizes.hpp"

namespace kavu::sheet {

struct StructureEdit {
  enum class Kind {
    kInsertRows,
    kDeleteRows,
    kInsertCols,
    kDeleteCols,
    kAddSheet,
    kDeleteSheet,
    kRenameSheet,
    kMoveSheet,
    kSheetState,
    kAutoFilter,
    kRowsHidden,
    kName,
    kMerges,
    kTabColor,
    kColSizes,
    kRowSizes,
    kPlaceObject,    // `at`: the object's position in the drawing; `place`
    kRemoveObjects,  // text: the positions ("2 5")
    // Cells of a band shifted along rows or columns (Insert/Delete Cells): `at`, `count` (< 0
    // deletes) along the axis, `text` "row <first> <last>" or "col <first> <last>" for the band's
    // columns or rows. The cells themselves come as cell edits; this moves what is anchored to
    // them (hyperlinks, conditional-format and validation ranges).
    kShiftCells,
  };
  Kind kind = Kind::kInsertRows;
  std::int32_t sheet = 0;  // position in the sheet list when the edit is made
  std::int32_t at = 0;     // first row or column; new position of an added or moved sheet
  std::int32_t count = 0;  // rows or columns; a defined name's position
  // new name, state, filter range ("" removes it), name's new value, the sheet's merged ranges
  // ("A1:B2 C3:D3", all of them; "" leaves none), the tab's colour ("FFRRGGBB"; "" removes it)
  std::string text;
  // kAutoFilter: column offset in the range -> the values left shown ("" for blanks).
  std::vector<std::pair<std::int32_t, std::vector<std::string>>> filters;
  // kRowsHidden: row -> hidden.
  std::vector<std::pair<std::int32_t, bool>> rows;
  // kColSizes, kRowSizes: widths or heights of runs of columns or rows.
  std::vector<SizeRun> sizes;
  ObjectPlace place;
};

// The package with the edits applied in order, every entry stored (uncompressed): the patch
// step that follows compresses as the original did.
core::Result<core::Bytes> apply_structure(core::ByteView package,
                                          const std::vector<StructureEdit>& edits);

// A list of ranges ("A1:B3 D4") after inserting (count > 0) or deleting (count < 0) rows (rows
// = true) or columns at `at`; empty when every range was deleted. Exposed for tests.
std::string shift_ranges(std::string_view list, bool rows, std::int32_t at, std::int32_t count);
// The same for a shift limited to the band [lo, hi] of the other axis: a range across the band's
// edge is split, its part in the band moving.
std::string shift_band_ranges(std::string_view list, bool rows, std::int32_t at, std::int32_t count,
                              std::int32_t lo, std::int32_t hi);

// A formula (conditional format, validation, chart series) after inserting (count > 0) or
// deleting (count < 0) rows or columns of the sheet `changed`: every reference to it moves,
// absolute or not, and one wholly deleted becomes #REF!. `own` is the sheet a reference without
// a sheet name belongs to. Exposed for tests.
std::string shift_formula_refs(std::string_view formula, std::string_view own,
                               std::string_view changed, bool rows, std::int32_t at,
                               std::int32_t count);

}  // namespace kavu::sheet
