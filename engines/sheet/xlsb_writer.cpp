/*
 * Writes a Workbook as a zip of binary record parts (workbook, styles, shared strings and one part
 * per sheet), together with the XML content types and relationships that tie them together.
 * Records frames each record's type and size, and Body builds the record payloads. write_xlsb
 * writes every sheet first, which fills the shared Strings table and, through the formula encoder,
 * the XlsbFormulaContext's sheet ranges and function names. Only then does it encode the defined
 * names and write the workbook part, which lists those ranges and names, so the sheets must be
 * written before workbook_part. Sheet k is tied to rId k + 1, and styles and shared strings take
 * the two rIds after the last sheet.
 */
#include "sheet/xlsb_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/encoding.hpp"
#include "core/report.hpp"
#include "core/zip.hpp"
#include "legacy/xls/formula.hpp"
#include "legacy/xls/model.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/reader.hpp"
#include "sheet/refs.hpp"
#include "sheet/xlsb_records.hpp"

namespace kavu::sheet {
namespace {

using namespace xlsb_records;

// A part as records: the type in up to two 7-bit groups, the size in up to four.
class Records {
 public:
  // Each byte holds seven bits, low bits first, with the high bit set when more follow; a size of
  // 200 is written as C8 01. Two bytes fit types below 16384, and four fit sizes below 2^28.
  void add(std::uint32_t type, const core::Bytes& data = {}) {
    for (int k = 0; k < 2; ++k) {
      auto b = static_cast<std::uint8_t>(type & 0x7F);
      type >>= 7;
      if (type) b |= 0x80;
      out_.u8(b);
      if (!type) break;
    }
    auto size = static_cast<std::uint32_t>(data.size());
    for (int k = 0; k < 4; ++k) {
      auto b = static_cast<std::uint8_t>(size & 0x7F);
      size >>= 7;
      if (size) b |= 0x80;
      out_.u8(b);
      if (!size) break;
    }
    out_.bytes(data);
  }
  core::Bytes take() { return out_.take(); }

 private:
  core::ByteWriter out_;
};

// Record bodies are built with a writer that also knows XLWideString.
class Body : public core::ByteWriter {
 public:
  // A u32 count of UTF-16 units followed by the units, with no terminator; null_wide writes the
  // count 0xFFFFFFFF alone.
  Body& wide(std::string_view s) {
    auto u = core::utf8_to_utf16(s);
    u32(static_cast<std::uint32_t>(u.size()));
    for (auto c : u) u16(c);
    return *this;
  }
  Body& null_wide() {
    u32(0xFFFFFFFF);
    return *this;
  }
  core::Bytes done() { return take(); }
};

// Only "#" followed by six hex digits is accepted, and ok reports whether the value parsed.
std::uint32_t hex_color(std::string_view c, bool& ok) {
  ok = c.size() == 7 && c[0] == '#';
  std::uint32_t v = 0;
  if (ok) ok = std::from_chars(c.data() + 1, c.data() + 7, v, 16).ec == std::errc();
  return v;
}

// BrtColor ([MS-XLSB] 2.5.52): an RGB colour, or automatic when there is none.
void color(Body& b, std::string_view c) {
  // The eight bytes are flags, index, tint, then red, green, blue and alpha, so "#FF8000" gives 05
  // FF 00 00 FF 80 00 FF.
  bool ok;
  auto v = hex_color(c, ok);
  if (!ok) {
    b.u8(0x01);  // automatic
    b.u8(0);
    b.u16(0);
    b.u32(0xFF000000);
    return;
  }
  b.u8(0x05);  // RGB, valid
  b.u8(0xFF);
  b.u16(0);
  b.u8(static_cast<std::uint8_t>(v >> 16));
  b.u8(static_cast<std::uint8_t>(v >> 8));
  b.u8(static_cast<std::uint8_t>(v));
  b.u8(0xFF);
}

// A name matching legacy::xls::border_line_name for 1 to 13 gives that number; an empty name gives
// 0 and any other name 1.
std::uint8_t border_number(std::string_view name) {
  for (int k = 1; k < 14; ++k)
    if (name == legacy::xls::border_line_name(k)) return static_cast<std::uint8_t>(k);
  return name.empty() ? 0 : 1;
}

// Unknown error text is written as 0x2A.
std::uint8_t error_number(std::string_view text) {
  for (int code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B})
    if (text == legacy::xls::error_text(code)) return static_cast<std::uint8_t>(code);
  return 0x2A;
}

// Each list is written with its count, and an empty list becomes one default entry, so index 0,
// which cell formats fall back to, always exists.
core::Bytes styles_part(const Styles& st) {
  Records r;
  r.add(kBeginStyleSheet);
  {
    Body b;
    b.u32(static_cast<std::uint32_t>(st.num_fmts.size()));
    r.add(kBeginFmts, b.done());
    for (const auto& [id, code] : st.num_fmts) {
      Body f;
      f.u16(static_cast<std::uint16_t>(id));
      f.wide(code);
      r.add(kFmt, f.done());
    }
    r.add(kEndFmts);
  }
  auto fonts = st.fonts.empty() ? std::vector<Font>{Font{}} : st.fonts;
  {
    Body b;
    b.u32(static_cast<std::uint32_t>(fonts.size()));
    r.add(kBeginFonts, b.done());
    for (const auto& f : fonts) {
      Body x;
      // The size is in twentieths of a point, kept between 1 and 409, so 11 gives 220.
      x.u16(static_cast<std::uint16_t>(std::lround(std::clamp(f.size, 1.0, 409.0) * 20)));
      x.u16(static_cast<std::uint16_t>((f.italic ? 0x02 : 0) | (f.strike ? 0x08 : 0)));
      x.u16(f.bold ? 700 : 400);
      x.u16(0);
      std::uint8_t uls = f.underline == "single"             ? 1
                         : f.underline == "double"           ? 2
                         : f.underline == "singleAccounting" ? 0x21
                         : f.underline == "doubleAccounting" ? 0x22
                                                             : 0;
      x.u8(uls);
      x.u8(2);  // swiss
      x.u8(1);  // default character set
      x.u8(0);
      color(x, f.color);
      x.u8(0);  // no theme font scheme
      x.wide(f.name.empty() ? "Calibri" : f.name);
      r.add(kFont, x.done());
    }
    r.add(kEndFonts);
  }
  auto fills = st.fills.empty() ? std::vector<Fill>{Fill{}} : st.fills;
  {
    static const char* const kPatterns[] = {
        "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
        "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
        "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
        "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    Body b;
    b.u32(static_cast<std::uint32_t>(fills.size()));
    r.add(kBeginFills, b.done());
    for (const auto& f : fills) {
      std::uint32_t fls = 0;
      for (std::uint32_t k = 0; k < 19; ++k)
        if (f.pattern == kPatterns[k]) fls = k;
      Body x;
      x.u32(fls);
      color(x, f.fg);
      color(x, f.bg);
      x.u32(0);  // not a gradient
      x.zeros(5 * 8);
      x.u32(0);
      r.add(kFill, x.done());
    }
    r.add(kEndFills);
  }
  auto borders = st.borders.empty() ? std::vector<Border>{Border{}} : st.borders;
  {
    Body b;
    b.u32(static_cast<std::uint32_t>(borders.size()));
    r.add(kBeginBorders, b.done());
    for (const auto& bd : borders) {
      Body x;
      x.u8(0);
      for (const BorderEdge* e : {&bd.top, &bd.bottom, &bd.left, &bd.right}) {
        x.u8(border_number(e->style));
        x.u8(0);
        // An edge with no style gets the automatic colour.
        color(x, e->style.empty() ? std::string() : e->color);
      }
      x.u8(0);  // no diagonal
      x.u8(0);
      color(x, "");
      r.add(kBorder, x.done());
    }
    r.add(kEndBorders);
  }
  // parent is 0xFFFF only for the style format. Horizontal alignment is the position in kH, and
  // vertical alignment defaults to 2. The bits combine h, v shifted by 3, wrap, shrink and locked,
  // so centre, top and wrap give 0x1042.
  auto xf_body = [&](const Xf& xf, std::uint16_t parent) {
    static const char* const kH[] = {"",     "left",    "center",           "right",
                                     "fill", "justify", "centerContinuous", "distributed"};
    std::uint16_t h = 0, v = 2;
    for (std::uint16_t k = 0; k < 8; ++k)
      if (xf.h_align == kH[k]) h = k;
    if (xf.v_align == "top") v = 0;
    if (xf.v_align == "center") v = 1;
    if (xf.v_align == "justify") v = 3;
    if (xf.v_align == "distributed") v = 4;
    // Font, fill and border indexes that are out of range fall back to 0.
    auto in = [](std::int32_t i, std::size_t n) {
      return static_cast<std::uint16_t>(i >= 0 && static_cast<std::size_t>(i) < n ? i : 0);
    };
    Body x;
    x.u16(parent);
    x.u16(static_cast<std::uint16_t>(xf.num_fmt));
    x.u16(in(xf.font, fonts.size()));
    x.u16(in(xf.fill, fills.size()));
    x.u16(in(xf.border, borders.size()));
    x.u8(static_cast<std::uint8_t>(std::clamp(xf.rotation, 0, 255)));
    x.u8(static_cast<std::uint8_t>(std::clamp(xf.indent, 0, 250)));
    x.u16(static_cast<std::uint16_t>(h | (v << 3) | (xf.wrap ? 0x40 : 0) | (xf.shrink ? 0x100 : 0) |
                                     0x1000));  // locked
    x.u8(parent == 0xFFFF ? 0 : 0x3F);  // the cell's own format, font, fill, border, alignment
    x.u8(0);
    return x.done();
  };
  {
    Body b;
    // There is one style format, so every cell format's parent 0 points at it.
    b.u32(1);
    r.add(kBeginCellStyleXfs, b.done());
    r.add(kXf, xf_body(Xf{}, 0xFFFF));
    r.add(kEndCellStyleXfs);
  }
  auto xfs = st.xfs.empty() ? std::vector<Xf>{Xf{}} : st.xfs;
  {
    Body b;
    b.u32(static_cast<std::uint32_t>(xfs.size()));
    r.add(kBeginCellXfs, b.done());
    for (const auto& xf : xfs) r.add(kXf, xf_body(xf, 0));
    r.add(kEndCellXfs);
  }
  {
    Body b;
    b.u32(1);
    // One built-in Normal style, on that style format.
    r.add(kBeginStyles, b.done());
    Body s;
    s.u32(0);
    s.u16(1);  // built in
    s.u8(0);   // Normal
    s.u8(0xFF);
    s.wide("Normal");
    r.add(kStyle, s.done());
    r.add(kEndStyles);
  }
  r.add(kEndStyleSheet);
  return r.take();
}

// Shared strings in the order the cells first use them.
class Strings {
 public:
  // Equal strings share one index, in first-use order, and total counts every use: "a", "b", "a"
  // give 0, 1, 0, with three uses and two strings.
  std::uint32_t index(const std::string& s) {
    auto [it, added] = map_.emplace(s, static_cast<std::uint32_t>(list_.size()));
    if (added) list_.push_back(s);
    ++total_;
    return it->second;
  }
  core::Bytes part() const {
    Records r;
    Body b;
    b.u32(total_);
    b.u32(static_cast<std::uint32_t>(list_.size()));
    r.add(kBeginSst, b.done());
    for (const auto& s : list_) {
      Body x;
      x.u8(0);
      x.wide(s);
      r.add(kSstItem, x.done());
    }
    r.add(kEndSst);
    return r.take();
  }

 private:
  std::unordered_map<std::string, std::uint32_t> map_;
  std::vector<std::string> list_;
  std::uint32_t total_ = 0;
};

// Days since 1899-12-30 (or 1904-01-01) of an ISO date "2024-01-15T13:30:00".
double iso_serial(std::string_view s, bool date1904) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0;
  double ss = 0;
  // Fewer than three fields gives 0, and missing time fields stay 0.
  if (std::sscanf(std::string(s).c_str(), "%d-%d-%dT%d:%d:%lf", &y, &m, &d, &hh, &mm, &ss) < 3)
    return 0;
  // Days from the civil date (proleptic Gregorian).
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy =
      (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  double days = era * 146097.0 + doe - 719468;  // since 1970-01-01
  days += date1904 ? -(24107 - 1462) : 25569;
  // The time is a fraction of a day: 13:30:00 adds 48600 / 86400 = 0.5625.
  return days + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// Writes one worksheet part. The Strings table and formula context are shared across sheets, so
// the order of the cells decides the shared-string indexes.
class SheetWriter {
 public:
  SheetWriter(const Workbook& book, std::size_t index, Strings& strings, XlsbFormulaContext& ctx,
              XlsbWriteReport& report)
      : book_(book),
        sheet_(book.sheets[index]),
        index_(index),
        strings_(strings),
        ctx_(ctx),
        report_(report) {}

  core::Bytes part() {
    Records r;
    r.add(kBeginSheet);
    {
      Body b;
      b.u8(0xC9), b.u8(0x04), b.u8(0);  // outline symbols, summaries below and right
      color(b, sheet_.tab_color);
      b.u32(0), b.u32(0);
      b.wide("");
      r.add(kWsProp, b.done());
    }
    {
      std::int32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
      if (!sheet_.cells.empty()) {
        // Rows come from the first and last cell, so cells are expected in row order; an empty
        // sheet gives all zeros.
        r1 = sheet_.cells.front().row, r2 = sheet_.cells.back().row;
        c1 = kMaxCols, c2 = 0;
        for (const auto& c : sheet_.cells) c1 = std::min(c1, c.col), c2 = std::max(c2, c.col);
      }
      Body b;
      b.u32(static_cast<std::uint32_t>(r1)), b.u32(static_cast<std::uint32_t>(r2));
      b.u32(static_cast<std::uint32_t>(c1)), b.u32(static_cast<std::uint32_t>(c2));
      r.add(kWsDim, b.done());
    }
    views(r);
    {
      Body b;
      // The width is in 1/256 of a character, or 0xFFFFFFFF when there is no default width.
      b.u32(sheet_.default_col_width > 0
                ? static_cast<std::uint32_t>(std::lround(sheet_.default_col_width * 256))
                : 0xFFFFFFFF);
      b.u16(static_cast<std::uint16_t>(std::lround(sheet_.base_col_width)));
      b.u16(static_cast<std::uint16_t>(std::lround(sheet_.default_row_height * 20)));
      b.u16(0);
      b.u8(0), b.u8(0);
      r.add(kWsFmtInfo, b.done());
    }
    if (!sheet_.cols.empty()) {
      r.add(kBeginColInfos);
      for (const auto& c : sheet_.cols) {
        Body b;
        b.u32(static_cast<std::uint32_t>(c.min)), b.u32(static_cast<std::uint32_t>(c.max));
        // A column without its own width takes the sheet default, or else the base width plus
        // 0.71.
        double w = c.width > 0                    ? c.width
                   : sheet_.default_col_width > 0 ? sheet_.default_col_width
                                                  : sheet_.base_col_width + 0.71;
        b.u32(static_cast<std::uint32_t>(std::lround(w * 256)));
        b.u32(static_cast<std::uint32_t>(std::max(c.style, 0)));
        // Bit 0 marks the column hidden, bit 1 a width of its own.
        b.u16(static_cast<std::uint16_t>((c.hidden ? 1 : 0) | (c.width > 0 ? 2 : 0)));
        r.add(kColInfo, b.done());
      }
      r.add(kEndColInfos);
    }
    r.add(kBeginSheetData);
    cells(r);
    r.add(kEndSheetData);
    if (!sheet_.merges.empty()) {
      Body b;
      b.u32(static_cast<std::uint32_t>(sheet_.merges.size()));
      r.add(kBeginMergeCells, b.done());
      for (const auto& m : sheet_.merges) {
        Body x;
        x.u32(static_cast<std::uint32_t>(m.r1)), x.u32(static_cast<std::uint32_t>(m.r2));
        x.u32(static_cast<std::uint32_t>(m.c1)), x.u32(static_cast<std::uint32_t>(m.c2));
        r.add(kMergeCell, x.done());
      }
      r.add(kEndMergeCells);
    }
    r.add(kEndSheet);
    return r.take();
  }

 private:
  const Workbook& book_;
  const Sheet& sheet_;
  std::size_t index_;
  Strings& strings_;
  XlsbFormulaContext& ctx_;
  XlsbWriteReport& report_;

  void views(Records& r) {
    r.add(kBeginWsViews);
    Body v;
    // Only the active sheet is marked selected.
    bool selected = static_cast<std::size_t>(book_.active_sheet) == index_;
    v.u16(static_cast<std::uint16_t>((sheet_.grid_lines ? 0x04 : 0) | 0x08 | 0x10 | 0x100 | 0x200 |
                                     (selected ? 0x40 : 0)));
    v.u32(0);  // normal view
    v.u32(0), v.u32(0);
    v.u8(64), v.u8(0), v.u16(0);
    v.u16(100), v.u16(0), v.u16(0), v.u16(0);
    v.u32(0);
    r.add(kBeginWsView, v.done());
    if (sheet_.frozen_rows > 0 || sheet_.frozen_cols > 0) {
      Body p;
      // The split is given as columns, then rows; the first scrolling cell follows as row, then
      // column.
      p.f64(sheet_.frozen_cols), p.f64(sheet_.frozen_rows);
      p.u32(static_cast<std::uint32_t>(sheet_.frozen_rows));
      p.u32(static_cast<std::uint32_t>(sheet_.frozen_cols));
      // The pane that scrolls both ways, or the one that scrolls at all.
      p.u32(sheet_.frozen_rows > 0 && sheet_.frozen_cols > 0 ? 0 : sheet_.frozen_rows > 0 ? 2 : 1);
      p.u8(0x03);  // frozen, no split
      r.add(kPane, p.done());
    }
    r.add(kEndWsView);
    r.add(kEndWsViews);
  }

  // A span with c1 greater than c2 writes no column span, which is how rows without cells are
  // written. The height is in twentieths of a point.
  void row_header(Records& r, std::int32_t row, const Row* info, std::int32_t c1, std::int32_t c2) {
    Body b;
    b.u32(static_cast<std::uint32_t>(row));
    b.u32(info && info->style >= 0 ? static_cast<std::uint32_t>(info->style) : 0);
    double h = info && info->height > 0 ? info->height : sheet_.default_row_height;
    b.u16(static_cast<std::uint16_t>(std::lround(h * 20)));
    b.u8(0);
    b.u8(static_cast<std::uint8_t>((info && info->hidden ? 0x10 : 0) |
                                   (info && info->height > 0 ? 0x20 : 0) |
                                   (info && info->style >= 0 ? 0x40 : 0)));
    b.u8(0);
    if (c1 <= c2) {
      b.u32(1);
      b.u32(static_cast<std::uint32_t>(c1)), b.u32(static_cast<std::uint32_t>(c2));
    } else {
      b.u32(0);
    }
    r.add(kRowHdr, b.done());
  }

  void cells(Records& r) {
    std::map<std::int32_t, const Row*> rows;
    // Row information is indexed by row so it can be merged in order with the rows that have
    // cells.
    for (const auto& info : sheet_.rows) rows[info.index] = &info;
    auto next_row = rows.begin();
    std::size_t i = 0;
    const auto& cs = sheet_.cells;
    // Set before any formula is encoded, so names local to this sheet take precedence.
    ctx_.sheet = static_cast<int>(index_);
    auto flush_rows_before = [&](std::int32_t row) {
      for (; next_row != rows.end() && next_row->first < row; ++next_row)
        row_header(r, next_row->first, next_row->second, 0, -1);
    };
    while (i < cs.size()) {
      auto row = cs[i].row;
      auto j = i;
      while (j < cs.size() && cs[j].row == row) ++j;
      // Rows before this one that have information but no cells get their headers first. With row
      // information for rows 2 and 5 and cells only in row 5, row 2 is written empty, then row 5
      // with its information.
      flush_rows_before(row);
      const Row* info = nullptr;
      if (next_row != rows.end() && next_row->first == row) info = (next_row++)->second;
      row_header(r, row, info, cs[i].col, cs[j - 1].col);
      for (; i < j; ++i) cell(r, cs[i]);
    }
    // Any row information after the last cell is written at the end.
    flush_rows_before(kMaxRows);
  }

  void cell(Records& r, const Cell& c) {
    std::optional<XlsbTokens> tokens;
    // A formula that cannot be encoded leaves a plain value record with the cached value. Up to
    // 200 such texts are kept in the report.
    if (!c.formula.empty()) {
      auto text = resolve_tables(c.formula, book_, static_cast<std::int32_t>(index_), c.row, c.col);
      tokens = xlsb_tokens(text, ctx_);
      if (tokens) {
        ++report_.formulas;
      } else {
        ++report_.kept_as_values;
        if (report_.not_encoded.size() < 200) report_.not_encoded.push_back(c.formula);
      }
    }
    Body b;
    b.u32(static_cast<std::uint32_t>(c.col));
    // Only the low 24 bits of the style index are written.
    b.u32(static_cast<std::uint32_t>(c.style) & 0xFFFFFF);
    std::uint32_t type;
    switch (c.type) {
      case CellType::kString:
        // A string cell with a negative number, empty text and no formula is written as blank.
        if (c.number < 0 && c.text.empty() && !tokens) {
          type = kCellBlank;
        } else if (tokens) {
          type = kFmlaString;
          // A formula's string result is stored inline, not in the shared table.
          b.wide(c.text);
        } else {
          type = kCellIsst;
          b.u32(strings_.index(c.text));
        }
        break;
      case CellType::kBool:
        type = tokens ? kFmlaBool : kCellBool;
        b.u8(c.number != 0);
        break;
      case CellType::kError:
        type = tokens ? kFmlaError : kCellError;
        b.u8(error_number(c.text));
        break;
      case CellType::kDate:
        type = tokens ? kFmlaNum : kCellReal;
        b.f64(iso_serial(c.text, book_.date1904));
        break;
      default:
        type = tokens ? kFmlaNum : kCellReal;
        // A non-finite number is written as 0.
        b.f64(std::isfinite(c.number) ? c.number : 0);
        break;
    }
    if (!tokens) {
      r.add(type, b.done());
      return;
    }
    b.u16(0);
    if (c.array && !c.array_ref.empty()) {
      // The cell points at the array formula, which follows it ([MS-XLSB] 2.5.97.51 PtgExp).
      b.u32(5);
      b.u8(0x01);
      b.u32(static_cast<std::uint32_t>(c.row));
      b.u32(0);
      r.add(type, b.done());
      CellRef a, z;
      // A range that cannot be parsed becomes the cell alone.
      if (!parse_range_ref(c.array_ref, a, z)) a = z = {c.row, c.col};
      Body f;
      f.u32(static_cast<std::uint32_t>(a.row)), f.u32(static_cast<std::uint32_t>(z.row));
      f.u32(static_cast<std::uint32_t>(a.col)), f.u32(static_cast<std::uint32_t>(z.col));
      f.u8(0);
      parsed(f, *tokens);
      r.add(kArrFmla, f.done());
      return;
    }
    parsed(b, *tokens);
    r.add(type, b.done());
  }

  // The token length and bytes, then the extra length and bytes, the same layout the name records
  // use.
  static void parsed(Body& b, const XlsbTokens& t) {
    b.u32(static_cast<std::uint32_t>(t.tokens.size()));
    b.bytes(t.tokens);
    b.u32(static_cast<std::uint32_t>(t.extra.size()));
    b.bytes(t.extra);
  }
};

// Must run after every sheet and name has been encoded, since it writes ctx.xti and ctx.names as
// they stand at that point.
core::Bytes workbook_part(const Workbook& book, const XlsbFormulaContext& ctx,
                          const std::vector<XlsbTokens>& name_tokens) {
  Records r;
  r.add(kBeginBook);
  {
    Body b;
    b.u32(book.date1904 ? 1 : 0);
    b.u32(0);
    b.wide("");
    r.add(kWbProp, b.done());
  }
  r.add(kBeginBookViews);
  {
    Body b;
    b.u32(0), b.u32(0), b.u32(28800), b.u32(12300), b.u32(600);
    b.u32(0);
    // Clamped into the sheet list; write_xlsb has already refused a book with no sheets.
    b.u32(static_cast<std::uint32_t>(std::clamp<std::int32_t>(
        book.active_sheet, 0, static_cast<std::int32_t>(book.sheets.size()) - 1)));
    b.u8(0x38);  // scroll bars and sheet tabs shown
    r.add(kBookView, b.done());
  }
  r.add(kEndBookViews);
  r.add(kBeginBundleShs);
  for (std::size_t k = 0; k < book.sheets.size(); ++k) {
    const auto& s = book.sheets[k];
    Body b;
    b.u32(s.state == "hidden" ? 1 : s.state == "veryHidden" ? 2 : 0);
    // Sheet k gets id and rId k + 1, which must match the relationships write_xlsb writes.
    b.u32(static_cast<std::uint32_t>(k + 1));
    b.wide("rId" + std::to_string(k + 1));
    b.wide(s.name);
    r.add(kBundleSh, b.done());
  }
  r.add(kEndBundleShs);
  if (!ctx.xti.empty()) {
    r.add(kBeginExternals);
    r.add(kSupSelf);
    Body b;
    b.u32(static_cast<std::uint32_t>(ctx.xti.size()));
    for (auto [first, last] : ctx.xti) {
      // Each entry is three u32: 0, selecting the first supporting-book record (the kSupSelf
      // above), then the first and last sheet indexes.
      b.u32(0);
      b.u32(static_cast<std::uint32_t>(first));
      b.u32(static_cast<std::uint32_t>(last));
    }
    r.add(kExternSheet, b.done());
    r.add(kEndExternals);
  }
  for (std::size_t k = 0; k < ctx.names.size(); ++k) {
    // The first entries are book.names in order, so entry k, book.names[k] and name_tokens[k] line
    // up; later entries are function names with no tokens.
    const auto& [name, sheet] = ctx.names[k];
    bool function = sheet == -2;
    bool hidden = function || (k < book.names.size() && book.names[k].hidden);
    std::string shown = name;
    bool builtin = shown.starts_with("_xlnm.");
    // Names starting with "_xlnm." are written without the prefix and flagged built-in.
    if (builtin) shown.erase(0, 6);
    Body b;
    // Hidden, function, procedure and future function for the names of newer functions.
    b.u32((hidden ? 0x01u : 0) | (function ? 0x0Au | (1u << 17) : 0) | (builtin ? 0x20u : 0));
    b.u8(0);
    // Scoped names keep their sheet; global and function names write 0xFFFFFFFF.
    b.u32(sheet >= 0 ? static_cast<std::uint32_t>(sheet) : 0xFFFFFFFF);
    b.wide(shown);
    if (k < name_tokens.size()) {
      b.u32(static_cast<std::uint32_t>(name_tokens[k].tokens.size()));
      b.bytes(name_tokens[k].tokens);
      b.u32(static_cast<std::uint32_t>(name_tokens[k].extra.size()));
      b.bytes(name_tokens[k].extra);
    } else {
      b.u32(0), b.u32(0);
    }
    b.null_wide();  // comment
    // Function names carry four more null strings.
    if (function) b.null_wide().null_wide().null_wide().null_wide();
    r.add(kName, b.done());
  }
  r.add(kEndBook);
  return r.take();
}

}  // namespace

// Sheets first, then defined names, then the workbook part: both encoding steps add to ctx, which
// the workbook part writes out.
core::Result<core::Bytes> write_xlsb(const Workbook& book, XlsbWriteReport* report) {
  if (book.sheets.empty()) return core::fail("the workbook has no sheet");
  XlsbWriteReport local;
  auto& rep = report ? *report : local;
  XlsbFormulaContext ctx;
  for (const auto& s : book.sheets) ctx.sheets.push_back(s.name);
  // Names are seeded in book order, so encoded name indexes 1 to n are the book's names.
  for (const auto& n : book.names) ctx.names.emplace_back(n.name, n.sheet);
  Strings strings;
  std::vector<core::Bytes> sheet_parts;
  for (std::size_t k = 0; k < book.sheets.size(); ++k) {
    SheetWriter w(book, k, strings, ctx, rep);
    sheet_parts.push_back(w.part());
  }
  // A defined name whose formula cannot be encoded stays, as #REF!, so indexes hold.
  std::vector<XlsbTokens> name_tokens;
  for (const auto& n : book.names) {
    // Each name is encoded in its own scope.
    ctx.sheet = n.sheet;
    auto t = xlsb_tokens(n.value, ctx, true);
    if (!t) {
      ++rep.kept_as_values;
      if (rep.not_encoded.size() < 200) rep.not_encoded.push_back(n.name + "=" + n.value);
      // The two bytes are an error-constant token and its code, the same form primary writes for
      // an error literal.
      t = XlsbTokens{{0x1C, 0x17}, {}};
    }
    name_tokens.push_back(std::move(*t));
  }
  core::ZipWriter zip;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.bin\" "
      "ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
      "<Override PartName=\"/xl/styles.bin\" ContentType=\"application/vnd.ms-excel.styles\"/>"
      "<Override PartName=\"/xl/sharedStrings.bin\" "
      "ContentType=\"application/vnd.ms-excel.sharedStrings\"/>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  for (std::size_t k = 0; k < book.sheets.size(); ++k) {
    auto n = std::to_string(k + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
            "worksheet\" Target=\"worksheets/sheet" + n + ".bin\"/>";
  }
  // Styles and shared strings take the two rIds after the last sheet.
  auto k = book.sheets.size();
  rels += "<Relationship Id=\"rId" + std::to_string(k + 1) + "\" Type=\"" + rel +
          "styles\" Target=\"styles.bin\"/>";
  rels += "<Relationship Id=\"rId" + std::to_string(k + 2) + "\" Type=\"" + rel +
          "sharedStrings\" Target=\"sharedStrings.bin\"/>";
  rels += "</Relationships>";
  types += "</Types>";
  zip.add("[Content_Types].xml", types);
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" +
              rel + "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  zip.add("xl/_rels/workbook.bin.rels", rels);
  zip.add("xl/workbook.bin", workbook_part(book, ctx, name_tokens));
  zip.add("xl/styles.bin", styles_part(book.styles));
  zip.add("xl/sharedStrings.bin", strings.part());
  for (std::size_t i = 0; i < sheet_parts.size(); ++i)
    zip.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".bin", sheet_parts[i]);
  return zip.finish();
}

core::Result<core::Bytes> export_xlsb(core::ByteView original, const std::vector<SheetEdit>& edits,
                                      const PatchOptions& options) {
  // Builds the edited workbook from the original bytes and the edits, then writes it without a
  // report.
  KAVU_TRY(Workbook book, edited_workbook(original, edits, options));
  return write_xlsb(book);
}

}  // namespace kavu::sheet
