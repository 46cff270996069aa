/*
 * Writes the Workbook as a single JSON string, built up in an Out accumulator. model_json emits,
 * in order, the book flags, the styles, the defined names, the tables, then each sheet's layout,
 * page set-up, drawing objects and cells. Cells are compact arrays written by cell. With head_rows
 * >= 0, each sheet lists only the cells above that row and adds "rest" and "extent"; cells_json
 * then supplies the remaining cells in chunks. page_json and objects_json append their own parts
 * to the same string.
 */
#include "sheet/model_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/json.hpp"
#include "core/xml.hpp"

namespace kavu::sheet {
namespace {

// Every writer appends to s. The callers write the commas and brackets between values themselves.
struct Out {
  std::string s;
  void key(std::string_view k) {
    core::json_quote(s, k);
    s += ':';
  }
  void str(std::string_view v) { core::json_quote(s, v); }
  // Any text that reads back as the same number does: the page parses it. The shortest one is
  // searched for only when 15 digits do not give the number back.
  void num(double v) {
    // NaN (v != v) and the infinities become 0, since JSON has no literal for them.
    if (v != v || v == 1.0 / 0.0 || v == -1.0 / 0.0) {
      s += '0';
      return;
    }
    // Whole numbers under 1e15 in magnitude go through int64 and are written exactly: 3.0 prints
    // "3", and -0.0 prints "0".
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
      integer(static_cast<std::int64_t>(v));
      return;
    }
    char buf[32];
    // For 0.1, "%.15g" gives "0.1", which reads back equal. For 0.1 + 0.2, it gives "0.3", which
    // does not, so core::format_double writes that value.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    if (std::strtod(buf, nullptr) == v)
      s += buf;
    else
      s += core::format_double(v);
  }
  void integer(std::int64_t v) { s += std::to_string(v); }
  // [r1, c1, r2, c2]
  void range(const Range& r) {
    s += '[' + std::to_string(r.r1) + ',' + std::to_string(r.c1) + ',' + std::to_string(r.r2) +
         ',' + std::to_string(r.c2) + ']';
  }
  void boolean(bool v) { s += v ? "true" : "false"; }
};

// An edge with no style, or the style "none", is null. Otherwise it is [style, color].
void edge(Out& o, const BorderEdge& e) {
  if (e.style.empty() || e.style == "none") {
    o.s += "null";
    return;
  }
  o.s += '[';
  o.str(e.style);
  o.s += ',';
  o.str(e.color);
  o.s += ']';
}

// [row, col, style, type, value, formula?, array ref?]
void cell(Out& o, const Cell& c) {
  o.s += '[';
  o.integer(c.row);
  o.s += ',';
  o.integer(c.col);
  o.s += ',';
  o.integer(c.style);
  o.s += ',';
  switch (c.type) {
    case CellType::kNumber:
      o.s += "\"n\",";
      o.num(c.number);
      break;
    case CellType::kBool:
      o.s += "\"b\",";
      // A boolean cell keeps its value in number; any non-zero value is true.
      o.boolean(c.number != 0);
      break;
    case CellType::kError:
      o.s += "\"e\",";
      o.str(c.text);
      break;
    case CellType::kDate:
      o.s += "\"d\",";
      o.str(c.text);
      break;
    case CellType::kString:
      // A string cell with a negative number is written with type "" and value null, the styled
      // blank that the header describes.
      if (c.number < 0)
        o.s += "\"\",null";
      else {
        o.s += "\"s\",";
        o.str(c.text);
      }
      break;
  }
  // The formula goes at index 5 only when one exists. The array ref follows at index 6 only after
  // a formula, so an array flag without a formula writes nothing.
  if (!c.formula.empty()) {
    o.s += ',';
    o.str(c.formula);
    if (c.array) {
      o.s += ',';
      o.str(c.array_ref);
    }
  }
  o.s += ']';
}

}  // namespace

// head_rows of -1 lists every cell and adds neither "rest" nor "extent".
std::string model_json(const Workbook& b) { return model_json(b, -1); }

std::vector<std::string> cells_json(const Sheet& sheet, std::int32_t head_rows,
                                    std::size_t per_chunk) {
  std::vector<std::string> out;
  Out o;
  std::size_t n = 0;
  for (const auto& c : sheet.cells) {
    // Cells above head_rows were already listed by model_json(book, head_rows). This takes the
    // rest, in the sheet's stored order.
    if (c.row < head_rows) continue;
    o.s += n ? ',' : '[';
    cell(o, c);
    // n starts at 0 and is incremented before the comparison, so it is never 0 here. A per_chunk
    // of 0 therefore puts all the cells in one chunk.
    if (++n == per_chunk) {
      o.s += ']';
      out.push_back(std::move(o.s));
      // s is cleared after the move so that the next chunk starts from a known empty string.
      o.s.clear();
      n = 0;
    }
  }
  // A partial last chunk is closed and kept. A sheet with no cells at or below head_rows gives an
  // empty vector.
  if (n) {
    o.s += ']';
    out.push_back(std::move(o.s));
  }
  return out;
}

std::string model_json(const Workbook& b, std::int32_t head_rows) {
  Out o;
  o.s.reserve(256 + b.sheets.size() * 256);
  o.s += '{';
  o.key("date1904");
  o.boolean(b.date1904);
  o.s += ',';
  o.key("flavour");
  o.str(b.prefix_note);
  o.s += ',';
  o.key("macros");
  o.boolean(b.macro_enabled);
  o.s += ',';
  o.key("active");
  o.integer(b.active_sheet);
  o.s += ",\"styles\":{\"numFmts\":{";
  bool first = true;
  // The map yields ids in ascending order. Each id is quoted because JSON object keys must be
  // strings.
  for (const auto& [id, code] : b.styles.num_fmts) {
    if (!first) o.s += ',';
    first = false;
    o.str(std::to_string(id));
    o.s += ':';
    o.str(code);
  }
  o.s += "},\"fonts\":[";
  for (std::size_t i = 0; i < b.styles.fonts.size(); ++i) {
    const auto& f = b.styles.fonts[i];
    if (i) o.s += ',';
    o.s += "{\"name\":";
    o.str(f.name);
    o.s += ",\"size\":";
    o.num(f.size);
    o.s += ",\"b\":";
    o.boolean(f.bold);
    o.s += ",\"i\":";
    o.boolean(f.italic);
    o.s += ",\"strike\":";
    o.boolean(f.strike);
    o.s += ",\"u\":";
    o.str(f.underline);
    o.s += ",\"color\":";
    o.str(f.color);
    o.s += '}';
  }
  o.s += "],\"fills\":[";
  for (std::size_t i = 0; i < b.styles.fills.size(); ++i) {
    const auto& f = b.styles.fills[i];
    if (i) o.s += ',';
    o.s += "{\"pattern\":";
    o.str(f.pattern);
    o.s += ",\"fg\":";
    o.str(f.fg);
    o.s += ",\"bg\":";
    o.str(f.bg);
    o.s += '}';
  }
  o.s += "],\"borders\":[";
  for (std::size_t i = 0; i < b.styles.borders.size(); ++i) {
    const auto& br = b.styles.borders[i];
    if (i) o.s += ',';
    o.s += '[';
    edge(o, br.left);
    o.s += ',';
    edge(o, br.right);
    o.s += ',';
    edge(o, br.top);
    o.s += ',';
    edge(o, br.bottom);
    o.s += ']';
  }
  o.s += "],\"xfs\":[";
  for (std::size_t i = 0; i < b.styles.xfs.size(); ++i) {
    const auto& x = b.styles.xfs[i];
    if (i) o.s += ',';
    o.s += "{\"nf\":";
    o.integer(x.num_fmt);
    o.s += ",\"font\":";
    o.integer(x.font);
    o.s += ",\"fill\":";
    o.integer(x.fill);
    o.s += ",\"border\":";
    o.integer(x.border);
    o.s += ",\"h\":";
    o.str(x.h_align);
    o.s += ",\"v\":";
    o.str(x.v_align);
    o.s += ",\"wrap\":";
    o.boolean(x.wrap);
    o.s += ",\"rot\":";
    o.integer(x.rotation);
    o.s += ",\"indent\":";
    o.integer(x.indent);
    o.s += '}';
  }
  // "]}" closes the xfs array and the styles object.
  o.s += "]},\"names\":[";
  for (std::size_t i = 0; i < b.names.size(); ++i) {
    const auto& n = b.names[i];
    if (i) o.s += ',';
    o.s += "{\"name\":";
    o.str(n.name);
    o.s += ",\"value\":";
    o.str(n.value);
    o.s += ",\"sheet\":";
    o.integer(n.sheet);
    o.s += ",\"hidden\":";
    o.boolean(n.hidden);
    o.s += '}';
  }
  o.s += "],\"tables\":[";
  for (std::size_t i = 0; i < b.tables.size(); ++i) {
    const auto& t = b.tables[i];
    if (i) o.s += ',';
    o.s += "{\"name\":";
    o.str(t.name);
    o.s += ",\"sheet\":";
    o.integer(t.sheet);
    o.s += ",\"ref\":";
    o.range(t.ref);
    o.s += ",\"header\":";
    o.integer(t.header_rows);
    o.s += ",\"totals\":";
    o.integer(t.totals_rows);
    o.s += ",\"columns\":[";
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
      if (k) o.s += ',';
      o.str(t.columns[k]);
    }
    o.s += "]}";
  }
  o.s += "],\"sheets\":[";
  for (std::size_t si = 0; si < b.sheets.size(); ++si) {
    const auto& sh = b.sheets[si];
    if (si) o.s += ',';
    o.s += "{\"name\":";
    o.str(sh.name);
    o.s += ",\"state\":";
    o.str(sh.state);
    o.s += ",\"kind\":";
    o.str(sh.kind);
    o.s += ",\"tab\":";
    o.str(sh.tab_color);
    o.s += ",\"grid\":";
    o.boolean(sh.grid_lines);
    o.s += ",\"freeze\":[";
    o.integer(sh.frozen_rows);
    o.s += ',';
    o.integer(sh.frozen_cols);
    o.s += "],\"dcw\":";
    o.num(sh.default_col_width);
    o.s += ",\"bcw\":";
    o.num(sh.base_col_width);
    o.s += ",\"drh\":";
    o.num(sh.default_row_height);
    o.s += ",\"cols\":[";
    for (std::size_t i = 0; i < sh.cols.size(); ++i) {
      const auto& c = sh.cols[i];
      if (i) o.s += ',';
      o.s += '[';
      o.integer(c.min);
      o.s += ',';
      o.integer(c.max);
      o.s += ',';
      o.num(c.width);
      o.s += ',';
      // In the compact column and row arrays, hidden is written as 1 or 0.
      o.integer(c.hidden ? 1 : 0);
      o.s += ',';
      o.integer(c.style);
      o.s += ']';
    }
    o.s += "],\"rows\":[";
    for (std::size_t i = 0; i < sh.rows.size(); ++i) {
      const auto& r = sh.rows[i];
      if (i) o.s += ',';
      o.s += '[';
      o.integer(r.index);
      o.s += ',';
      o.num(r.height);
      o.s += ',';
      o.integer(r.hidden ? 1 : 0);
      o.s += ',';
      o.integer(r.style);
      o.s += ']';
    }
    o.s += ']';
    // The "filter" key is written only when the sheet has an auto filter; r1 < 0 means none.
    if (sh.auto_filter.r1 >= 0) {
      o.s += ",\"filter\":";
      o.range(sh.auto_filter);
    }
    o.s += ",\"merges\":[";
    for (std::size_t i = 0; i < sh.merges.size(); ++i) {
      const auto& m = sh.merges[i];
      if (i) o.s += ',';
      o.range(m);
    }
    o.s += "],\"page\":";
    page_json(o.s, sh.page);
    // The "objects" key is written only when the sheet has drawing objects.
    if (!sh.objects.empty()) {
      o.s += ",\"objects\":";
      objects_json(o.s, sh.objects);
    }
    o.s += ",\"cells\":[";
    std::size_t listed = 0;
    std::int32_t last_row = -1, last_col = -1;
    for (const auto& c : sh.cells) {
      // The extent takes in every cell, including the ones skipped below. It stays -1 for a sheet
      // without cells.
      last_row = std::max(last_row, c.row);
      last_col = std::max(last_col, c.col);
      if (head_rows >= 0 && c.row >= head_rows) continue;
      if (listed++) o.s += ',';
      cell(o, c);
    }
    o.s += ']';
    if (head_rows >= 0) {
      o.s += ",\"rest\":";
      // The count of cells left for cells_json, which is the total minus the cells listed here.
      o.integer(static_cast<std::int64_t>(sh.cells.size() - listed));
      o.s += ",\"extent\":[";
      o.integer(last_row);
      o.s += ',';
      o.integer(last_col);
      o.s += ']';
    }
    o.s += '}';
  }
  o.s += "]}";
  return o.s;
}

}  // namespace kavu::sheet
