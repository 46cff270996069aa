#include "legacy/xls/writer.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "core/opc.hpp"
#include "core/xml.hpp"
#include "core/zip.hpp"
#include "legacy/xls/formula.hpp"
#include "legacy/xls/records.hpp"

namespace kavu::legacy::xls {

using core::XmlWriter;

namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// SpreadsheetML carries characters XML cannot (and a literal "_xHHHH_") as _xHHHH_ escapes.
std::string ooxml_text(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "_x%04X_", c);
      out += buf;
      continue;
    }
    if (c == '_' && i + 6 < s.size() + 0 && s[i + 1] == 'x' && s[i + 6] == '_' &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 4])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 5]))) {
      out += "_x005F_";
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

bool needs_space(const std::string& s) {
  return !s.empty() && (s.front() == ' ' || s.back() == ' ' || s.find('\n') != std::string::npos ||
                        s.find("  ") != std::string::npos || s.front() == '\t' || s.back() == '\t');
}

void text_element(XmlWriter& w, const std::string& s) {
  w.open("t");
  if (needs_space(s)) w.attr("xml:space", "preserve");
  w.text(ooxml_text(s)).close();
}

class Styles {
 public:
  Styles(const Workbook& wb) : wb_(wb) {}

  std::string color_attr(int icv) const {
    if (icv >= 0 && icv < 8) {
      static const std::uint32_t fixed[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                             0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
      return rgb(fixed[icv]);
    }
    if (icv >= 8 && icv < 64) return rgb(wb_.palette[icv - 8]);
    return "";
  }
  static std::string rgb(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "FF%06X", v & 0xFFFFFF);
    return buf;
  }
  void color(XmlWriter& w, const char* name, int icv) const {
    std::string c = color_attr(icv);
    if (!c.empty())
      w.open(name).attr("rgb", c).close();
    else if (icv == 64 || icv == 65)
      w.open(name).attr("indexed", std::int64_t{icv}).close();
    else if (std::string(name) != "color")
      w.open(name).attr("auto", "1").close();
  }

  // BIFF never stores font 4: indexes from 4 on are one behind the record order.
  int font_index(int ifnt) const {
    int i = ifnt < 4 ? ifnt : ifnt - 1;
    return i >= 0 && static_cast<std::size_t>(i) < wb_.fonts.size() ? i : 0;
  }

  void font_props(XmlWriter& w, const Font& f, bool run) const {
    if (f.bold) w.open("b").close();
    if (f.italic) w.open("i").close();
    if (f.strike) w.open("strike").close();
    if (f.outline) w.open("outline").close();
    if (f.shadow) w.open("shadow").close();
    if (f.underline) {
      const char* u = f.underline == 2      ? "double"
                      : f.underline == 0x21 ? "singleAccounting"
                      : f.underline == 0x22 ? "doubleAccounting"
                                            : "single";
      w.open("u");
      if (std::string(u) != "single") w.attr("val", u);
      w.close();
    }
    if (f.script == 1 || f.script == 2)
      w.open("vertAlign").attr("val", f.script == 1 ? "superscript" : "subscript").close();
    w.open("sz").attr_num("val", f.height).close();
    if (f.color != 0x7FFF) color(w, "color", f.color);
    w.open(run ? "rFont" : "name").attr("val", f.name).close();
    if (f.family) w.open("family").attr("val", std::int64_t{f.family}).close();
    if (f.charset) w.open("charset").attr("val", std::int64_t{f.charset}).close();
  }

  std::string fill_key(const Xf& x) const {
    if (x.pattern == 0) return "";
    return std::to_string(x.pattern) + ":" + std::to_string(x.fore) + ":" + std::to_string(x.back);
  }
  std::string border_key(const Xf& x) const {
    bool diagonal = (x.diag_up || x.diag_down) && x.diagonal;
    if (!x.left && !x.right && !x.top && !x.bottom && !diagonal) return "";
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d/%d %d/%d %d/%d %d/%d %d/%d %d%d", x.left, x.left_color,
                  x.right, x.right_color, x.top, x.top_color, x.bottom, x.bottom_color, x.diagonal,
                  x.diagonal_color, x.diag_up, x.diag_down);
    return buf;
  }

  std::string xml(const std::vector<CondFormat>* const* cfs, std::size_t n_sheets) {
    XmlWriter w;
    w.open("styleSheet").attr("xmlns", kMain);
    if (!wb_.formats.empty()) {
      w.open("numFmts").attr("count", static_cast<std::int64_t>(wb_.formats.size()));
      for (const auto& [id, code] : wb_.formats)
        w.open("numFmt").attr("numFmtId", std::int64_t{id}).attr("formatCode", code).close();
      w.close();
    }
    std::vector<Font> fonts = wb_.fonts;
    if (fonts.empty()) fonts.push_back(Font{});
    w.open("fonts").attr("count", static_cast<std::int64_t>(fonts.size()));
    for (const auto& f : fonts) {
      w.open("font");
      font_props(w, f, false);
      w.close();
    }
    w.close();
    // Fills 0 and 1 are reserved by SpreadsheetML.
    std::vector<std::string> fill_keys{"", "gray"};
    std::map<std::string, int> fill_of{{"", 0}};
    std::vector<const Xf*> fill_src{nullptr, nullptr};
    std::map<std::string, int> border_of{{"", 0}};
    std::vector<const Xf*> border_src{nullptr};
    for (const auto& x : wb_.xfs) {
      std::string fk = fill_key(x);
      if (!fill_of.count(fk))
        fill_of[fk] = static_cast<int>(fill_src.size()), fill_src.push_back(&x);
      std::string bk = border_key(x);
      if (!border_of.count(bk))
        border_of[bk] = static_cast<int>(border_src.size()), border_src.push_back(&x);
    }
    static const char* const kPatterns[] = {
        "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
        "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
        "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
        "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    w.open("fills").attr("count", static_cast<std::int64_t>(fill_src.size()));
    w.open("fill").open("patternFill").attr("patternType", "none").close().close();
    w.open("fill").open("patternFill").attr("patternType", "gray125").close().close();
    for (std::size_t k = 2; k < fill_src.size(); ++k) {
      const Xf& x = *fill_src[k];
      w.open("fill")
          .open("patternFill")
          .attr("patternType", x.pattern < 19 ? kPatterns[x.pattern] : "solid");
      color(w, "fgColor", x.fore);
      color(w, "bgColor", x.back);
      w.close().close();
    }
    w.close();
    auto side = [&](const char* name, int style, int icv) {
      w.open(name);
      if (style > 0 && style < 14) {
        w.attr("style", border_line_name(style));
        color(w, "color", icv);
      }
      w.close();
    };
    w.open("borders").attr("count", static_cast<std::int64_t>(border_src.size()));
    for (const Xf* x : border_src) {
      w.open("border");
      if (x && x->diag_up) w.attr("diagonalUp", "1");
      if (x && x->diag_down) w.attr("diagonalDown", "1");
      if (!x) {
        w.open("left")
            .close()
            .open("right")
            .close()
            .open("top")
            .close()
            .open("bottom")
            .close()
            .open("diagonal")
            .close();
      } else {
        side("left", x->left, x->left_color);
        side("right", x->right, x->right_color);
        side("top", x->top, x->top_color);
        side("bottom", x->bottom, x->bottom_color);
        side("diagonal", x->diag_up || x->diag_down ? x->diagonal : 0, x->diagonal_color);
      }
      w.close();
    }
    w.close();

    for (std::size_t k = 0; k < wb_.xfs.size(); ++k) {
      if (wb_.xfs[k].style) style_index_[k] = static_cast<int>(style_index_.size());
    }
    for (std::size_t k = 0; k < wb_.xfs.size(); ++k) {
      if (!wb_.xfs[k].style) cell_index_[k] = static_cast<int>(cell_index_.size());
    }
    auto xf = [&](const Xf& x, bool cell) {
      w.open("xf")
          .attr("numFmtId", std::int64_t{x.format})
          .attr("fontId", std::int64_t{font_index(x.font)})
          .attr("fillId", std::int64_t{fill_of[fill_key(x)]})
          .attr("borderId", std::int64_t{border_of[border_key(x)]});
      if (cell) {
        auto p = style_index_.find(x.parent);
        w.attr("xfId", std::int64_t{p == style_index_.end() ? 0 : p->second});
        // fAtr*: the groups in which a cell format differs from its style.
        if (x.used & 0x01) w.attr("applyNumberFormat", "1");
        if (x.used & 0x02) w.attr("applyFont", "1");
        if (x.used & 0x04) w.attr("applyAlignment", "1");
        if (x.used & 0x08) w.attr("applyBorder", "1");
        if (x.used & 0x10) w.attr("applyFill", "1");
        if (x.used & 0x20) w.attr("applyProtection", "1");
      }
      static const char* const kH[] = {"general", "left",    "center",           "right",
                                       "fill",    "justify", "centerContinuous", "distributed"};
      static const char* const kV[] = {"top", "center", "bottom", "justify", "distributed"};
      bool align = x.halign || x.valign != 2 || x.wrap || x.rotation || x.indent || x.shrink ||
                   x.reading_order;
      if (align) {
        w.open("alignment");
        if (x.halign && x.halign < 8) w.attr("horizontal", kH[x.halign]);
        if (x.valign != 2 && x.valign < 5) w.attr("vertical", kV[x.valign]);
        if (x.rotation) w.attr("textRotation", std::int64_t{x.rotation});
        if (x.wrap) w.attr("wrapText", "1");
        if (x.indent) w.attr("indent", std::int64_t{x.indent});
        if (x.shrink) w.attr("shrinkToFit", "1");
        if (x.reading_order) w.attr("readingOrder", std::int64_t{x.reading_order});
        w.close();
      }
      if (!x.locked || x.hidden) {
        w.open("protection");
        if (!x.locked) w.attr("locked", "0");
        if (x.hidden) w.attr("hidden", "1");
        w.close();
      }
      w.close();
    };
    if (style_index_.empty()) {
      w.open("cellStyleXfs").attr("count", std::int64_t{1});
      w.open("xf")
          .attr("numFmtId", "0")
          .attr("fontId", "0")
          .attr("fillId", "0")
          .attr("borderId", "0")
          .close();
      w.close();
    } else {
      w.open("cellStyleXfs").attr("count", static_cast<std::int64_t>(style_index_.size()));
      for (const auto& x : wb_.xfs)
        if (x.style) xf(x, false);
      w.close();
    }
    if (cell_index_.empty()) {
      w.open("cellXfs").attr("count", std::int64_t{1});
      w.open("xf")
          .attr("numFmtId", "0")
          .attr("fontId", "0")
          .attr("fillId", "0")
          .attr("borderId", "0")
          .attr("xfId", "0")
          .close();
      w.close();
    } else {
      w.open("cellXfs").attr("count", static_cast<std::int64_t>(cell_index_.size()));
      for (const auto& x : wb_.xfs)
        if (!x.style) xf(x, true);
      w.close();
    }
    static const char* const kBuiltin[] = {
        "Normal",  "RowLevel_", "ColLevel_",    "Comma",     "Currency",
        "Percent", "Comma [0]", "Currency [0]", "Hyperlink", "Followed Hyperlink"};
    std::vector<std::tuple<std::string, int, int>> styles;
    std::set<std::string> seen;
    for (const auto& s : wb_.styles) {
      auto p = style_index_.find(s.xf);
      if (p == style_index_.end()) continue;
      std::string name = s.name;
      if (s.builtin >= 0) {
        if (s.builtin >= 10) continue;
        name = kBuiltin[s.builtin];
        if (s.builtin == 1 || s.builtin == 2) name += std::to_string(s.level + 1);
      }
      if (name.empty() || !seen.insert(name).second) continue;
      styles.emplace_back(name, p->second, s.builtin);
    }
    if (!seen.count("Normal")) styles.insert(styles.begin(), {"Normal", 0, 0});
    w.open("cellStyles").attr("count", static_cast<std::int64_t>(styles.size()));
    for (const auto& [name, xfid, builtin] : styles) {
      w.open("cellStyle").attr("name", name).attr("xfId", std::int64_t{xfid});
      if (builtin >= 0) w.attr("builtinId", std::int64_t{builtin});
      if (builtin == 1 || builtin == 2) w.attr("iLevel", std::int64_t{0});
      w.close();
    }
    w.close();
    // Differential formats of the conditional formats, in sheet and rule order.
    std::size_t n_dxf = 0;
    for (std::size_t s = 0; s < n_sheets; ++s)
      for (const auto& cf : *cfs[s]) n_dxf += cf.rules.size();
    w.open("dxfs").attr("count", static_cast<std::int64_t>(n_dxf));
    for (std::size_t s = 0; s < n_sheets; ++s) {
      for (const auto& cf : *cfs[s]) {
        for (const auto& r : cf.rules) {
          w.open("dxf");
          if (r.has_bold || r.has_italic || r.underline || r.strike || r.has_font_color) {
            w.open("font");
            if (r.has_bold) w.open("b").attr("val", r.bold ? "1" : "0").close();
            if (r.has_italic) w.open("i").attr("val", r.italic ? "1" : "0").close();
            if (r.strike) w.open("strike").close();
            if (r.underline) w.open("u").close();
            if (r.has_font_color) color(w, "color", r.font_color);
            w.close();
          }
          if (r.has_fill) {
            w.open("fill").open("patternFill");
            color(w, "bgColor", r.fill_color);
            w.close().close();
          }
          w.close();
        }
      }
    }
    w.close();
    return w.finish();
  }

  int cell_xf(int xf) const {
    auto p = cell_index_.find(xf);
    return p == cell_index_.end() ? 0 : p->second;
  }

 private:
  const Workbook& wb_;
  std::map<int, int> style_index_, cell_index_;
};

void shared_strings(core::ZipWriter& zip, const Workbook& wb, const Styles& st) {
  XmlWriter w;
  w.open("sst")
      .attr("xmlns", kMain)
      .attr("count", static_cast<std::int64_t>(wb.sst.size()))
      .attr("uniqueCount", static_cast<std::int64_t>(wb.sst.size()));
  for (const auto& s : wb.sst) {
    w.open("si");
    auto runs = s.runs;
    runs.erase(
        std::remove_if(runs.begin(), runs.end(), [&](auto& r) { return r.first >= s.text.size(); }),
        runs.end());
    if (runs.empty()) {
      text_element(w, to_utf8(s.text));
    } else {
      std::size_t start = 0;
      int font = -1;
      auto emit = [&](std::size_t end) {
        if (end <= start) return;
        w.open("r");
        if (font >= 0) {
          w.open("rPr");
          st.font_props(w, wb.fonts.empty() ? Font{} : wb.fonts[st.font_index(font)], true);
          w.close();
        }
        text_element(w, to_utf8(s.text.substr(start, end - start)));
        w.close();
      };
      for (const auto& [ich, ifnt] : runs) {
        emit(ich);
        if (ich > start) start = ich;
        font = ifnt;
      }
      emit(s.text.size());
    }
    w.close();
  }
  zip.add("xl/sharedStrings.xml", w.finish());
}

std::string range_text(const Range& g) {
  std::string a = cell_name(g.r1, g.c1);
  if (g.r1 == g.r2 && g.c1 == g.c2) return a;
  return a + ":" + cell_name(g.r2, g.c2);
}

std::string sqref(const std::vector<Range>& rs) {
  std::string out;
  for (const auto& g : rs) out += (out.empty() ? "" : " ") + range_text(g);
  return out;
}

struct SheetParts {
  std::vector<core::Relationship> rels;
  bool comments = false;
};

std::string sheet_xml(const Sheet& s, std::size_t index, const Styles& st, const Workbook& wb,
                      std::size_t& dxf_base, SheetParts& parts, core::Report& report) {
  XmlWriter w;
  w.open("worksheet").attr("xmlns", kMain).attr("xmlns:r", kRel);
  std::vector<const Cell*> cells;
  cells.reserve(s.cells.size());
  for (const auto& c : s.cells) cells.push_back(&c);
  // Stable: when a position occurs twice the later record wins, as in the program.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell* a, const Cell* b) {
    return a->row != b->row ? a->row < b->row : a->col < b->col;
  });
  std::vector<const Cell*> unique;
  for (const Cell* c : cells) {
    if (!unique.empty() && unique.back()->row == c->row && unique.back()->col == c->col)
      unique.back() = c;
    else
      unique.push_back(c);
  }
  if (!unique.empty()) {
    std::uint32_t r2 = 0;
    std::uint16_t c1 = 0xFFFF, c2 = 0;
    for (const Cell* c : unique)
      r2 = std::max(r2, c->row), c1 = std::min(c1, c->col), c2 = std::max(c2, c->col);
    w.open("dimension").attr("ref", range_text({unique.front()->row, r2, c1, c2})).close();
  }
  w.open("sheetViews").open("sheetView");
  if (s.selected || static_cast<int>(index) == wb.active_sheet) w.attr("tabSelected", "1");
  if (!s.show_grid) w.attr("showGridLines", "0");
  if (!s.show_headers) w.attr("showRowColHeaders", "0");
  if (!s.show_zeros) w.attr("showZeros", "0");
  if (s.show_formulas) w.attr("showFormulas", "1");
  if (s.right_to_left) w.attr("rightToLeft", "1");
  if (s.zoom > 0 && s.zoom != 100) w.attr("zoomScale", std::int64_t{s.zoom});
  if (s.top_row || s.left_col) w.attr("topLeftCell", cell_name(s.top_row, s.left_col));
  w.attr("workbookViewId", "0");
  int fc = std::max(0, s.frozen_cols), fr = std::max(0, s.frozen_rows);
  if (fc > 0 || fr > 0) {
    w.open("pane");
    if (fc) w.attr("xSplit", std::int64_t{fc});
    if (fr) w.attr("ySplit", std::int64_t{fr});
    w.attr("topLeftCell", cell_name(fr, fc));
    w.attr("activePane", fc && fr ? "bottomRight" : fr ? "bottomLeft" : "topRight");
    w.attr("state", "frozen").close();
  }
  w.close().close();
  w.open("sheetFormatPr")
      .attr("baseColWidth", std::int64_t{static_cast<std::int64_t>(s.default_col_width)})
      .attr_num("defaultRowHeight", s.default_row_height)
      .close();
  if (!s.cols.empty()) {
    auto cols = s.cols;
    std::sort(cols.begin(), cols.end(), [](auto& a, auto& b) { return a.first < b.first; });
    w.open("cols");
    int next = 0;
    for (const auto& c : cols) {
      if (c.first < next) continue;  // overlapping records: the first wins
      next = c.last + 1;
      w.open("col").attr("min", std::int64_t{c.first + 1}).attr("max", std::int64_t{c.last + 1});
      w.attr_num("width", c.width > 0 ? c.width : 0).attr("customWidth", "1");
      if (c.xf != 15) w.attr("style", std::int64_t{st.cell_xf(c.xf)});
      if (c.hidden || c.width <= 0) w.attr("hidden", "1");
      if (c.level) w.attr("outlineLevel", std::int64_t{c.level});
      if (c.collapsed) w.attr("collapsed", "1");
      w.close();
    }
    w.close();
  }
  w.open("sheetData");
  std::set<std::uint32_t> rows;
  for (const Cell* c : unique) rows.insert(c->row);
  for (const auto& [r, info] : s.rows)
    if (info.hidden || info.custom_height || info.has_xf || info.level) rows.insert(r);
  std::size_t ci = 0;
  for (std::uint32_t r : rows) {
    w.open("row").attr("r", std::int64_t{r + 1});
    auto info = s.rows.find(r);
    if (info != s.rows.end()) {
      const RowInfo& ri = info->second;
      if (ri.custom_height && ri.height > 0) w.attr_num("ht", ri.height).attr("customHeight", "1");
      if (ri.hidden) w.attr("hidden", "1");
      if (ri.level) w.attr("outlineLevel", std::int64_t{ri.level});
      if (ri.collapsed) w.attr("collapsed", "1");
      if (ri.has_xf) w.attr("s", std::int64_t{st.cell_xf(ri.xf)}).attr("customFormat", "1");
    }
    for (; ci < unique.size() && unique[ci]->row == r; ++ci) {
      const Cell& c = *unique[ci];
      w.open("c").attr("r", cell_name(c.row, c.col));
      int sx = st.cell_xf(c.xf);
      if (sx) w.attr("s", std::int64_t{sx});
      bool f = !c.formula.empty();
      switch (c.kind) {
        case Cell::kShared:
          w.attr("t", "s");
          break;
        case Cell::kText:
          w.attr("t", f ? "str" : "inlineStr");
          break;
        case Cell::kBool:
          w.attr("t", "b");
          break;
        case Cell::kError:
          w.attr("t", "e");
          break;
        default:
          break;
      }
      if (f) {
        w.open("f");
        if (!c.array_ref.empty()) w.attr("t", "array").attr("ref", c.array_ref);
        w.text(c.formula).close();
      }
      switch (c.kind) {
        case Cell::kNumber:
          w.leaf("v", core::format_double(c.number));
          break;
        case Cell::kShared:
          w.leaf("v", std::to_string(c.sst));
          break;
        case Cell::kText:
          if (f)
            w.leaf("v", ooxml_text(c.text));
          else {
            w.open("is");
            text_element(w, c.text);
            w.close();
          }
          break;
        case Cell::kBool:
          w.leaf("v", c.code ? "1" : "0");
          break;
        case Cell::kError:
          w.leaf("v", error_text(c.code));
          break;
        default:
          break;
      }
      w.close();
    }
    w.close();
  }
  w.close();
  if (s.protected_sheet)
    w.open("sheetProtection")
        .attr("sheet", "1")
        .attr("objects", "1")
        .attr("scenarios", "1")
        .close();
  if (!s.merges.empty()) {
    w.open("mergeCells").attr("count", static_cast<std::int64_t>(s.merges.size()));
    for (const auto& m : s.merges) w.open("mergeCell").attr("ref", range_text(m)).close();
    w.close();
  }
  int priority = 1;
  for (const auto& cf : s.cond_formats) {
    w.open("conditionalFormatting").attr("sqref", sqref(cf.ranges));
    for (const auto& r : cf.rules) {
      static const char* const kOps[] = {
          nullptr,       "between",  "notBetween",         "equal",          "notEqual",
          "greaterThan", "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};
      w.open("cfRule")
          .attr("type", r.type == 2 ? "expression" : "cellIs")
          .attr("dxfId", static_cast<std::int64_t>(dxf_base++))
          .attr("priority", std::int64_t{priority++});
      if (r.type != 2 && r.op >= 1 && r.op <= 8) w.attr("operator", kOps[r.op]);
      if (!r.formula1.empty()) w.leaf("formula", r.formula1);
      if (!r.formula2.empty()) w.leaf("formula", r.formula2);
      w.close();
    }
    w.close();
  }
  if (!s.validations.empty()) {
    static const char* const kTypes[] = {"none", "whole", "decimal",    "list",
                                         "date", "time",  "textLength", "custom"};
    static const char* const kOps[] = {
        "between",  "notBetween",         "equal",          "notEqual", "greaterThan",
        "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};
    static const char* const kErr[] = {"stop", "warning", "information"};
    w.open("dataValidations").attr("count", static_cast<std::int64_t>(s.validations.size()));
    for (const auto& v : s.validations) {
      w.open("dataValidation");
      if (v.type > 0 && v.type < 8) w.attr("type", kTypes[v.type]);
      if (v.error_style > 0 && v.error_style < 3) w.attr("errorStyle", kErr[v.error_style]);
      if (v.op > 0 && v.op < 8 && v.type != 3 && v.type != 7) w.attr("operator", kOps[v.op]);
      if (v.allow_blank) w.attr("allowBlank", "1");
      if (v.no_dropdown) w.attr("showDropDown", "1");
      if (v.show_input) w.attr("showInputMessage", "1");
      if (v.show_error) w.attr("showErrorMessage", "1");
      if (!v.error_title.empty()) w.attr("errorTitle", v.error_title);
      if (!v.error.empty()) w.attr("error", v.error);
      if (!v.prompt_title.empty()) w.attr("promptTitle", v.prompt_title);
      if (!v.prompt.empty()) w.attr("prompt", v.prompt);
      w.attr("sqref", sqref(v.ranges));
      if (!v.formula1.empty()) w.leaf("formula1", v.formula1);
      if (!v.formula2.empty()) w.leaf("formula2", v.formula2);
      w.close();
    }
    w.close();
  }
  if (!s.links.empty()) {
    w.open("hyperlinks");
    for (const auto& h : s.links) {
      w.open("hyperlink").attr("ref", range_text(h.ref));
      if (!h.target.empty()) {
        std::string id = "rId" + std::to_string(parts.rels.size() + 1);
        parts.rels.push_back({id, std::string(kRelType) + "hyperlink", h.target, true});
        w.attr("r:id", id);
      }
      if (!h.location.empty()) w.attr("location", h.location);
      if (!h.display.empty()) w.attr("display", h.display);
      if (!h.tooltip.empty()) w.attr("tooltip", h.tooltip);
      w.close();
    }
    w.close();
  }
  w.open("pageMargins")
      .attr("left", "0.75")
      .attr("right", "0.75")
      .attr("top", "1")
      .attr("bottom", "1")
      .attr("header", "0.5")
      .attr("footer", "0.5")
      .close();
  if (!s.pictures.empty()) {
    std::string d_id = "rId" + std::to_string(parts.rels.size() + 1);
    parts.rels.push_back({d_id, std::string(kRelType) + "drawing",
                          "../drawings/drawing" + std::to_string(index + 1) + ".xml", false});
    w.open("drawing").attr("r:id", d_id).close();
  }
  if (!s.notes.empty()) {
    parts.comments = true;
    std::string c_id = "rId" + std::to_string(parts.rels.size() + 1);
    parts.rels.push_back({c_id, std::string(kRelType) + "comments",
                          "../comments" + std::to_string(index + 1) + ".xml", false});
    std::string v_id = "rId" + std::to_string(parts.rels.size() + 1);
    parts.rels.push_back({v_id, std::string(kRelType) + "vmlDrawing",
                          "../drawings/vmlDrawing" + std::to_string(index + 1) + ".vml", false});
    w.open("legacyDrawing").attr("r:id", v_id).close();
  }
  (void)report;
  return w.finish();
}

std::string comments_xml(const Sheet& s) {
  std::vector<std::string> authors;
  for (const auto& n : s.notes)
    if (std::find(authors.begin(), authors.end(), n.author) == authors.end())
      authors.push_back(n.author);
  XmlWriter w;
  w.open("comments").attr("xmlns", kMain).open("authors");
  for (const auto& a : authors) w.leaf("author", a);
  w.close().open("commentList");
  for (const auto& n : s.notes) {
    auto a = std::find(authors.begin(), authors.end(), n.author) - authors.begin();
    w.open("comment")
        .attr("ref", cell_name(n.row, n.col))
        .attr("authorId", static_cast<std::int64_t>(a));
    w.open("text");
    text_element(w, n.text);
    w.close().close();
  }
  return w.finish();
}

// The VML shapes Excel draws notes with; readers that know the comments part ignore it.
std::string notes_vml(const Sheet& s, std::size_t index) {
  XmlWriter w(false);
  w.open("xml")
      .attr("xmlns:v", "urn:schemas-microsoft-com:vml")
      .attr("xmlns:o", "urn:schemas-microsoft-com:office:office")
      .attr("xmlns:x", "urn:schemas-microsoft-com:office:excel");
  w.open("o:shapelayout")
      .attr("v:ext", "edit")
      .open("o:idmap")
      .attr("v:ext", "edit")
      .attr("data", static_cast<std::int64_t>(index + 1))
      .close()
      .close();
  w.open("v:shapetype")
      .attr("id", "_x0000_t202")
      .attr("coordsize", "21600,21600")
      .attr("o:spt", "202")
      .attr("path", "m,l,21600r21600,l21600,xe");
  w.open("v:stroke")
      .attr("joinstyle", "miter")
      .close()
      .open("v:path")
      .attr("gradientshapeok", "t")
      .attr("o:connecttype", "rect")
      .close();
  w.close();
  int k = 0;
  for (const auto& n : s.notes) {
    std::string id = "_x0000_s" + std::to_string(1024 * (index + 1) + 1 + k++);
    w.open("v:shape")
        .attr("id", id)
        .attr("type", "#_x0000_t202")
        .attr("style", std::string("position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:"
                                   "108pt;height:59.25pt;z-index:1;visibility:") +
                           (n.shown ? "visible" : "hidden"))
        .attr("fillcolor", "#ffffe1")
        .attr("o:insetmode", "auto");
    w.open("v:fill").attr("color2", "#ffffe1").close();
    w.open("v:shadow").attr("on", "t").attr("color", "black").attr("obscured", "t").close();
    w.open("v:path").attr("o:connecttype", "none").close();
    w.open("v:textbox")
        .attr("style", "mso-direction-alt:auto")
        .open("div")
        .attr("style", "text-align:left")
        .close()
        .close();
    w.open("x:ClientData").attr("ObjectType", "Note");
    w.open("x:MoveWithCells").close().open("x:SizeWithCells").close();
    std::string anchor = std::to_string(n.col + 1) + ", 15, " +
                         std::to_string(n.row > 0 ? n.row - 1 : 0) + ", 2, " +
                         std::to_string(n.col + 3) + ", 15, " + std::to_string(n.row + 3) + ", 16";
    w.leaf("x:Anchor", anchor)
        .leaf("x:AutoFill", "False")
        .leaf("x:Row", std::to_string(n.row))
        .leaf("x:Column", std::to_string(n.col));
    if (n.shown) w.open("x:Visible").close();
    w.close().close();
  }
  return w.finish();
}

// Pixels of a column and of a row, for turning the anchors' fractions of a cell into EMUs.
double column_px(const Sheet& s, int col) {
  for (const auto& c : s.cols)
    if (col >= c.first && col <= c.last) return c.hidden ? 0 : c.width * 7 + 5;
  return s.default_col_width * 7 + 5;
}

double row_px(const Sheet& s, int row) {
  auto r = s.rows.find(static_cast<std::uint32_t>(row));
  double pt =
      r != s.rows.end() && r->second.custom_height ? r->second.height : s.default_row_height;
  return pt * 96 / 72;
}

std::string drawing_xml(const Sheet& s, std::size_t first_image,
                        std::vector<core::Relationship>& rels) {
  XmlWriter w;
  w.open("xdr:wsDr")
      .attr("xmlns:xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing")
      .attr("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main")
      .attr("xmlns:r", kRel);
  constexpr double kEmuPerPx = 9525;
  for (std::size_t k = 0; k < s.pictures.size(); ++k) {
    const Picture& p = s.pictures[k];
    std::string id = "rId" + std::to_string(k + 1);
    rels.push_back({id, std::string(kRelType) + "image",
                    "../media/image" + std::to_string(first_image + k) + "." + p.ext, false});
    auto point = [&](const char* name, int col, int dx, int row, int dy) {
      auto emu = [&](double px) { return std::to_string(static_cast<long long>(px * kEmuPerPx)); };
      w.open(name);
      w.leaf("xdr:col", std::to_string(col));
      w.leaf("xdr:colOff", emu(column_px(s, col) * std::min(dx, 1024) / 1024));
      w.leaf("xdr:row", std::to_string(row));
      w.leaf("xdr:rowOff", emu(row_px(s, row) * std::min(dy, 256) / 256));
      w.close();
    };
    w.open("xdr:twoCellAnchor").attr("editAs", "oneCell");
    point("xdr:from", p.c1, p.dx1, p.r1, p.dy1);
    point("xdr:to", p.c2, p.dx2, p.r2, p.dy2);
    w.open("xdr:pic").open("xdr:nvPicPr");
    w.open("xdr:cNvPr")
        .attr("id", static_cast<std::int64_t>(k + 2))
        .attr("name", "Picture " + std::to_string(k + 1))
        .close();
    w.open("xdr:cNvPicPr").open("a:picLocks").attr("noChangeAspect", "1").close().close();
    w.close();
    w.open("xdr:blipFill").open("a:blip").attr("r:embed", id).close();
    w.open("a:stretch").open("a:fillRect").close().close().close();
    w.open("xdr:spPr").open("a:prstGeom").attr("prst", "rect").open("a:avLst").close().close();
    w.close().close();
    w.open("xdr:clientData").close();
    w.close();
  }
  return w.finish();
}

}  // namespace

core::Bytes write_xlsx(const Workbook& wb, core::Report& report) {
  core::ZipWriter zip;
  core::ContentTypes types;
  types.defaults = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                    {"xml", "application/xml"}};
  bool any_vml = false;
  for (const auto& s : wb.sheets) any_vml = any_vml || !s.notes.empty();
  if (any_vml)
    types.defaults.push_back({"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"});
  std::set<std::string> image_types;
  for (const auto& s : wb.sheets)
    for (const auto& p : s.pictures) image_types.insert(p.ext);
  for (const auto& ext : image_types)
    types.defaults.push_back({ext, ext == "emf"   ? "image/x-emf"
                                   : ext == "wmf" ? "image/x-wmf"
                                                  : "image/" + ext});
  for (std::size_t k = 0; k < wb.sheets.size(); ++k)
    if (!wb.sheets[k].pictures.empty())
      types.overrides.push_back({"/xl/drawings/drawing" + std::to_string(k + 1) + ".xml",
                                 "application/vnd.openxmlformats-officedocument.drawing+xml"});
  types.overrides.push_back(
      {"/xl/workbook.xml",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"});
  for (std::size_t k = 0; k < wb.sheets.size(); ++k)
    types.overrides.push_back(
        {"/xl/worksheets/sheet" + std::to_string(k + 1) + ".xml",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"});
  for (std::size_t k = 0; k < wb.sheets.size(); ++k)
    if (!wb.sheets[k].notes.empty())
      types.overrides.push_back(
          {"/xl/comments" + std::to_string(k + 1) + ".xml",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"});
  types.overrides.push_back(
      {"/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"});
  types.overrides.push_back(
      {"/xl/sharedStrings.xml",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"});
  zip.add("[Content_Types].xml", types.to_xml());
  zip.add("_rels/.rels", core::relationships_xml({{"rId1", std::string(kRelType) + "officeDocument",
                                                   "xl/workbook.xml", false}}));

  XmlWriter w;
  w.open("workbook").attr("xmlns", kMain).attr("xmlns:r", kRel);
  w.open("workbookPr");
  if (wb.date1904) w.attr("date1904", "1");
  w.close();
  if (wb.protected_structure) w.open("workbookProtection").attr("lockStructure", "1").close();
  w.open("bookViews")
      .open("workbookView")
      .attr("activeTab", std::int64_t{wb.active_sheet})
      .close()
      .close();
  w.open("sheets");
  std::vector<core::Relationship> book_rels;
  for (std::size_t k = 0; k < wb.sheets.size(); ++k) {
    const Sheet& s = wb.sheets[k];
    std::string id = "rId" + std::to_string(k + 1);
    w.open("sheet").attr("name", s.name).attr("sheetId", static_cast<std::int64_t>(k + 1));
    if (s.state == 1) w.attr("state", "hidden");
    if (s.state == 2) w.attr("state", "veryHidden");
    w.attr("r:id", id).close();
    book_rels.push_back({id, std::string(kRelType) + "worksheet",
                         "worksheets/sheet" + std::to_string(k + 1) + ".xml", false});
  }
  w.close();
  std::vector<const Name*> names;
  for (const auto& n : wb.names)
    if (!n.function && !n.formula.empty()) names.push_back(&n);
  if (!names.empty()) {
    w.open("definedNames");
    for (const Name* n : names) {
      w.open("definedName").attr("name", n->name);
      if (n->sheet >= 0) w.attr("localSheetId", std::int64_t{n->sheet});
      if (n->hidden) w.attr("hidden", "1");
      w.text(n->formula).close();
    }
    w.close();
  }
  zip.add("xl/workbook.xml", w.finish());
  book_rels.push_back({"rId" + std::to_string(wb.sheets.size() + 1),
                       std::string(kRelType) + "styles", "styles.xml", false});
  book_rels.push_back({"rId" + std::to_string(wb.sheets.size() + 2),
                       std::string(kRelType) + "sharedStrings", "sharedStrings.xml", false});
  zip.add("xl/_rels/workbook.xml.rels", core::relationships_xml(book_rels));

  Styles st(wb);
  std::vector<const std::vector<CondFormat>*> cfs;
  for (const auto& s : wb.sheets) cfs.push_back(&s.cond_formats);
  zip.add("xl/styles.xml", st.xml(cfs.data(), cfs.size()));
  shared_strings(zip, wb, st);
  std::size_t dxf_base = 0, image_count = 0;
  for (std::size_t k = 0; k < wb.sheets.size(); ++k) {
    const Sheet& s = wb.sheets[k];
    SheetParts parts;
    std::string name = "sheet" + std::to_string(k + 1) + ".xml";
    zip.add("xl/worksheets/" + name, sheet_xml(s, k, st, wb, dxf_base, parts, report));
    if (!parts.rels.empty())
      zip.add("xl/worksheets/_rels/" + name + ".rels", core::relationships_xml(parts.rels));
    if (!s.pictures.empty()) {
      std::vector<core::Relationship> rels;
      std::string d = "drawing" + std::to_string(k + 1) + ".xml";
      zip.add("xl/drawings/" + d, drawing_xml(s, image_count + 1, rels));
      zip.add("xl/drawings/_rels/" + d + ".rels", core::relationships_xml(rels));
      for (const auto& p : s.pictures) {
        bool packed = p.ext == "png" || p.ext == "jpeg";  // already compressed
        zip.add("xl/media/image" + std::to_string(++image_count) + "." + p.ext, p.data, !packed);
      }
    }
    if (parts.comments) {
      zip.add("xl/comments" + std::to_string(k + 1) + ".xml", comments_xml(s));
      zip.add("xl/drawings/vmlDrawing" + std::to_string(k + 1) + ".vml", notes_vml(s, k));
    }
  }
  return zip.finish();
}

}  // namespace kavu::legacy::xls
