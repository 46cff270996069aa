#include "core/report.hpp"
#include "sheet/model_json.hpp"
#include "sheet/patch.hpp"
#include "sheet/reader.hpp"

// The spreadsheet engine on outside bytes: the package, its workbook, styles, strings and
// sheets into the model and its JSON; then, for half of the inputs, a save that patches a cell
// and moves rows, columns and a filter, so the markup edits run over the same damaged text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavu;
  const core::ByteView bytes(data, size);
  core::Report report;
  auto book = sheet::read_workbook(bytes, report);
  if (!book) return 0;
  (void)sheet::model_json(*book);
  if (size % 2 == 0 || book->sheets.empty()) return 0;
  using K = sheet::StructureEdit::Kind;
  sheet::PatchOptions options;
  options.structure = {{K::kInsertRows, 0, 1, 2}, {K::kDeleteCols, 0, 0, 1},
                       {K::kAutoFilter, 0, 0, 0, "A1:B3"}, {K::kRowsHidden, 0, 0, 0, {}, {}, {{2, true}}},
                       {K::kRenameSheet, 0, 0, 0, "fuzz"}};
  sheet::CellEdit edit;
  edit.row = 1;
  edit.kind = sheet::CellEdit::Kind::kNumber;
  edit.number = 1.5;
  edit.formula = "A1+1";
  (void)sheet::patch_workbook(bytes, {{0, {edit}}}, options);
  return 0;
}
