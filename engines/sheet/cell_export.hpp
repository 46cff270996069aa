// Saving as "cell", the Korean spreadsheet program's current format: the same OPC package of
// SpreadsheetML as an xlsx, with every SpreadsheetML element written with the "x:" prefix and
// the workbook part typed as a macro-enabled workbook.
#pragma once

#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "sheet/patch.hpp"

namespace kavu::sheet {

// The page's edits saved as a "cell" package: patched as an xlsx save is, then prefixed.
core::Result<core::Bytes> export_cell(core::ByteView original, const std::vector<SheetEdit>& edits,
                                      const PatchOptions& options);

// Every XML part's SpreadsheetML elements with the "x:" prefix; parts in other vocabularies,
// attributes and text stay as they are, and a part already prefixed is unchanged.
core::Result<core::Bytes> prefix_spreadsheetml(core::ByteView package);

// One part's text with its SpreadsheetML elements prefixed (exposed for tests).
core::Result<std::string> prefix_part(std::string_view xml);

}  // namespace kavu::sheet
