// A worksheet's drawing part ([ECMA-376] Part 1, 20.5: xdr:wsDr): the pictures and charts it
// anchors to the grid. Shapes and diagrams are left in the package untouched and not drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.hpp"
#include "core/zip.hpp"
#include "sheet/chart.hpp"

namespace kavu::sheet {

struct Theme;

// Offsets in EMU (914400 to the inch); cells 0-based.
struct Anchor {
  std::string kind;  // two, one, absolute
  std::int32_t col = 0, row = 0, col2 = 0, row2 = 0;
  std::int64_t col_off = 0, row_off = 0, col2_off = 0, row2_off = 0;
  std::int64_t x = 0, y = 0, cx = 0, cy = 0;  // absolute position and extent
};

struct DrawingObject {
  std::string kind;  // picture or chart
  Anchor anchor;
  std::string name, descr;
  std::string media;       // a picture's part ("xl/media/image1.png")
  std::int32_t index = 0;  // the anchor's position in the drawing part, for edits
  // A picture's cropping (a:srcRect l, t, r, b) in thousandths of a percent of its size.
  std::int32_t crop[4] = {0, 0, 0, 0};
  Chart chart;
};

// The objects of the drawing part a sheet's relationship names.
std::vector<DrawingObject> read_sheet_drawing(const core::ZipReader& zip,
                                              std::string_view sheet_part,
                                              std::string_view drawing_rel, const Theme& theme,
                                              core::Report& report);
void objects_json(std::string& out, const std::vector<DrawingObject>& objects);

}  // namespace kavu::sheet
