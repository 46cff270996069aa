// The workbook as the grid draws it: values, formulas, styles and sheet layout. Everything the
// model does not hold stays in the original package, which saving patches rather than rewrites.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sheet/drawing.hpp"
#include "sheet/page_setup.hpp"

namespace kavu::sheet {

inline constexpr std::int32_t kMaxRows = 1048576;
inline constexpr std::int32_t kMaxCols = 16384;

enum class CellType : std::uint8_t { kNumber, kString, kBool, kError, kDate };

struct Cell {
  std::int32_t row = 0;  // 0-based
  std::int32_t col = 0;
  std::int32_t style = 0;
  CellType type = CellType::kNumber;
  double number = 0;
  std::string text;     // strings, errors, ISO dates
  std::string formula;  // without the leading "="; shared formulas already moved to this cell
  bool array = false;   // the master cell of an array formula
  std::string array_ref;
};

struct Column {
  std::int32_t min = 0, max = 0;  // 0-based, inclusive
  double width = 0;               // characters, as stored
  bool hidden = false;
  std::int32_t style = 0;
};

struct Row {
  std::int32_t index = 0;
  double height = 0;  // points; 0 = default
  bool hidden = false;
  std::int32_t style = -1;
};

struct Range {
  std::int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

struct Sheet {
  std::string name;
  std::string part;                // "xl/worksheets/sheet1.xml"
  std::string state = "visible";   // visible, hidden, veryHidden
  std::string kind = "worksheet";  // or chartsheet, dialogsheet
  std::string tab_color;           // "#rrggbb" or empty
  bool grid_lines = true;
  std::int32_t frozen_rows = 0, frozen_cols = 0;
  double default_col_width = 0;  // characters; 0 = from baseColWidth
  double base_col_width = 8;
  double default_row_height = 15;
  std::vector<Column> cols;
  std::vector<Row> rows;
  std::vector<Range> merges;
  Range auto_filter{-1, -1, -1, -1};  // r1 < 0: none
  std::vector<Cell> cells;  // in row, then column order
  std::string drawing_rel;  // the relationship id of the sheet's drawing part
  std::vector<DrawingObject> objects;
  PageSetup page;
};

struct Font {
  std::string name = "Calibri";
  double size = 11;
  bool bold = false, italic = false, strike = false;
  std::string underline;  // "", single, double …
  std::string color;      // "#rrggbb" or empty for automatic
};

struct Fill {
  std::string pattern;  // "", solid, gray125 …
  std::string fg, bg;
};

struct BorderEdge {
  std::string style;  // thin, medium, thick, dashed, dotted, double, hair …
  std::string color;
};

struct Border {
  BorderEdge left, right, top, bottom;
};

struct Xf {
  std::int32_t num_fmt = 0, font = 0, fill = 0, border = 0;
  std::string h_align, v_align;
  bool wrap = false, shrink = false;
  std::int32_t rotation = 0, indent = 0;
};

struct Styles {
  std::map<std::int32_t, std::string> num_fmts;  // custom codes by id
  std::vector<Font> fonts;
  std::vector<Fill> fills;
  std::vector<Border> borders;
  std::vector<Xf> xfs;
};

struct DefinedName {
  std::string name;
  std::string value;
  std::int32_t sheet = -1;  // local to a sheet, or -1
  bool hidden = false;
};

// An Excel table ([ECMA-376] Part 1, 18.5): formulas name its parts by structured references.
struct Table {
  std::string name;
  std::int32_t sheet = 0;
  Range ref;
  std::int32_t header_rows = 1, totals_rows = 0;
  std::vector<std::string> columns;
};

struct Workbook {
  bool date1904 = false;
  bool macro_enabled = false;  // a VBA project in the package
  std::string prefix_note;     // the package's flavour: "xlsx" or "cell"
  Styles styles;
  std::vector<Sheet> sheets;
  std::vector<DefinedName> names;
  std::vector<Table> tables;
  std::int32_t active_sheet = 0;
};

}  // namespace kavu::sheet
