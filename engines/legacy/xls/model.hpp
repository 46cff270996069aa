// What the XLS reader understands of a workbook, in the shape the XLSX writer needs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavu::legacy::xls {

// SpreadsheetML's name of a border line style by the number the binary formats store
// ([MS-XLS] 2.5.11 BorderStyle, the same in XLSB); "" for none or an unknown number.
inline const char* border_line_name(int style) {
  static constexpr const char* kNames[] = {"",
                                           "thin",
                                           "medium",
                                           "dashed",
                                           "dotted",
                                           "thick",
                                           "double",
                                           "hair",
                                           "mediumDashed",
                                           "dashDot",
                                           "mediumDashDot",
                                           "dashDotDot",
                                           "mediumDashDotDot",
                                           "slantDashDot"};
  return style >= 0 && style < 14 ? kNames[style] : "";
}

struct Font {
  std::string name = "Arial";
  double height = 10;  // points
  bool bold = false, italic = false, strike = false, outline = false, shadow = false;
  int underline = 0;   // [MS-XLS] 2.5.130 Uls: 1 single, 2 double, 0x21/0x22 accounting
  int script = 0;      // 1 superscript, 2 subscript
  int color = 0x7FFF;  // palette index; 0x7FFF automatic
  int family = 0, charset = 0;
};

struct Xf {
  int font = 0, format = 0, parent = 0xFFF;
  bool style = false, locked = true, hidden = false;
  int halign = 0, valign = 2, rotation = 0, indent = 0, reading_order = 0;
  bool wrap = false, shrink = false;
  int left = 0, right = 0, top = 0, bottom = 0, diagonal = 0;  // line styles
  int left_color = 64, right_color = 64, top_color = 64, bottom_color = 64, diagonal_color = 64;
  bool diag_down = false, diag_up = false;
  int pattern = 0, fore = 64, back = 65;
  std::uint8_t used = 0xFF;  // fAtr* bits: which groups differ from the parent style
};

struct Style {
  int xf = 0;
  int builtin = -1;  // built-in style id, or -1 for a user style
  int level = 0;
  std::string name;
};

struct RichText {
  std::u16string text;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;  // (first character, font)
};

struct Cell {
  enum Kind : std::uint8_t { kBlank, kNumber, kShared, kText, kBool, kError };
  std::uint32_t row = 0;
  std::uint16_t col = 0;
  std::uint16_t xf = 0;
  Kind kind = kBlank;
  double number = 0;
  std::uint32_t sst = 0;  // kShared
  std::string text;       // kText (an inline string, or a formula's string result)
  std::uint8_t code = 0;  // kBool / kError
  std::string formula;    // A1 text without "="; empty without a formula
  std::string array_ref;  // the range of an array formula, on its first cell
};

struct ColInfo {
  int first = 0, last = 0;
  double width = 0;  // characters
  int xf = 15;
  bool hidden = false, custom = true;
  int level = 0;
  bool collapsed = false;
};

struct RowInfo {
  double height = 0;  // points; 0 = default
  bool hidden = false, custom_height = false, has_xf = false, collapsed = false;
  int xf = 15, level = 0;
};

struct Range {
  std::uint32_t r1 = 0, r2 = 0;
  std::uint16_t c1 = 0, c2 = 0;
};

struct Hyperlink {
  Range ref;
  std::string target;    // outside address, "" for an inside link
  std::string location;  // "Sheet2!A1"
  std::string display, tooltip;
};

struct Note {
  std::uint32_t row = 0;
  std::uint16_t col = 0;
  std::string author, text;
  bool shown = false;
};

struct Validation {
  int type = 0, op = 0, error_style = 0;
  bool allow_blank = false, no_dropdown = false, show_input = false, show_error = false;
  std::string prompt_title, error_title, prompt, error;
  std::string formula1, formula2;
  std::vector<Range> ranges;
};

struct CondRule {
  int type = 1;  // 1 cell value, 2 expression
  int op = 0;
  std::string formula1, formula2;
  // The differential format (as far as it was understood).
  bool has_font_color = false, bold = false, italic = false, has_bold = false, has_italic = false;
  bool underline = false, strike = false, has_fill = false;
  int font_color = 0, fill_color = 0, fill_pattern = 1;
};

struct CondFormat {
  std::vector<Range> ranges;
  std::vector<CondRule> rules;
};

struct Picture {
  std::string ext;  // "png", "jpeg", "emf", "wmf", "dib"
  std::vector<std::uint8_t> data;
  // Anchor: cells and offsets in 1/1024 of a column and 1/256 of a row.
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0, dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
  std::string name;
};

struct Sheet {
  std::string name;
  int state = 0;  // 0 visible, 1 hidden, 2 very hidden
  std::vector<Cell> cells;
  std::vector<ColInfo> cols;
  std::map<std::uint32_t, RowInfo> rows;
  std::vector<Range> merges;
  std::vector<Hyperlink> links;
  std::vector<Note> notes;
  std::vector<Validation> validations;
  std::vector<CondFormat> cond_formats;
  std::vector<Picture> pictures;
  double default_col_width = 8;       // characters
  double default_row_height = 12.75;  // points
  bool selected = false, show_grid = true, show_headers = true, show_zeros = true,
       right_to_left = false, show_formulas = false;
  int frozen_cols = 0, frozen_rows = 0, top_row = 0, left_col = 0;
  int zoom = 0;
  bool protected_sheet = false;
};

struct Name {
  std::string name;
  std::string formula;  // A1 text without "="
  int sheet = -1;       // local to this sheet (index into Workbook::sheets), -1 global
  bool hidden = false, function = false;
};

struct Workbook {
  int biff = 8;
  int codepage = 1252;
  bool date1904 = false;
  std::vector<Font> fonts;
  std::map<int, std::string> formats;  // id -> format code
  std::vector<Xf> xfs;
  std::vector<Style> styles;
  std::vector<std::uint32_t> palette;  // 56 RGB values for indexes 8..63
  std::vector<RichText> sst;
  std::vector<Sheet> sheets;
  std::vector<Name> names;
  int active_sheet = 0;
  bool protected_structure = false;
};

}  // namespace kavu::legacy::xls
