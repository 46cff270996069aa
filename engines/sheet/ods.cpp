/*
 * Converts an OpenDocument spreadsheet package into the Workbook model: cell styles, number
 * formats, sheets, cells, merges, defined names and view settings. read_ods drives one OdsReader
 * through styles.xml, then finish_styles, then content.xml, so both parts fill the same style maps
 * before any cell asks for a style index. Each cell style name is resolved through its parent
 * chain and turned, on first use, into one Xf entry in the workbook's style sheet. Formulas are
 * rewritten from OpenFormula syntax into Excel syntax by ods_formula. Frozen panes, grid lines and
 * the active sheet are then read from settings.xml.
 */
#include "sheet/ods.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "core/xml.hpp"
#include "sheet/refs.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

using core::Result;
using core::Status;
using core::XmlReader;
using Ev = core::XmlReader::Event;

// "2.258cm", "0.1665in", "12pt", "4.99mm" in points.
double to_points(std::string_view length) {
  // Takes the leading run of digits, '.' and '-' as the number and the rest as the unit, e.g.
  // "2.258cm" gives 2.258 and "cm", so about 64 points.
  std::size_t i = 0;
  while (i < length.size() && (std::isdigit(static_cast<unsigned char>(length[i])) || length[i] == '.' || length[i] == '-')) ++i;
  double v = to_double(length.substr(0, i), 0);
  auto unit = length.substr(i);
  // "pt" and any unknown or missing unit fall through to the final return, which keeps the number
  // unchanged as points.
  if (unit == "cm") return v * 72 / 2.54;
  if (unit == "mm") return v * 72 / 25.4;
  if (unit == "in") return v * 72;
  if (unit == "pc") return v * 12;
  if (unit == "px") return v * 72 / 96;
  return v;
}

// A number format ([ODF 1.2] Part 1, 16.27) as an Excel format code.
struct DataStyle {
  std::string code;
  bool date = false;
  std::string color;               // "[Red]" from the style's text colour
  std::string positive, negative;  // styles a style:map applies to values >= 0 or < 0
};

// One table-cell style as written in the XML, before its parent's values are merged in by
// resolved; empty strings and false flags mean "not set here".
struct CellStyle {
  std::string parent, data_style;
  Font font;
  bool font_set = false;
  Fill fill;
  Border border;
  std::string h_align, v_align;
  bool wrap = false;
  std::int32_t rotation = 0;
};

// Reads a border shorthand whose words may come in any order: a word starting with '#' is the
// colour, one starting with a digit or '.' is the width, and any other word is the line style.
BorderEdge edge_of(std::string_view spec) {
  // "0.06pt solid #000000"
  BorderEdge e;
  if (spec.empty() || spec == "none") return e;
  double width = 0;
  std::string style = "solid";
  std::size_t i = 0;
  // Splits on single spaces; leading spaces are skipped, so repeated spaces never yield an empty
  // word that overwrites a value.
  while (i < spec.size()) {
    while (i < spec.size() && spec[i] == ' ') ++i;
    std::size_t j = spec.find(' ', i);
    if (j == std::string_view::npos) j = spec.size();
    auto word = spec.substr(i, j - i);
    if (!word.empty() && word[0] == '#') e.color = std::string(word);
    else if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.')) width = to_points(word);
    else if (!word.empty()) style = std::string(word);
    i = j;
  }
  // An explicit "none" or "hidden" style discards any colour already read, giving an edge with no
  // style at all.
  if (style == "none" || style == "hidden") return {};
  // Any style other than double, dotted or dashed maps to a weight by width, e.g. 0.06pt gives
  // "thin", 1.2pt "medium" and 2.5pt "thick".
  if (style == "double") e.style = "double";
  else if (style == "dotted") e.style = "dotted";
  else if (style == "dashed") e.style = "dashed";
  else e.style = width >= 2 ? "thick" : width >= 1 ? "medium" : "thin";
  return e;
}

// Holds every style table gathered from both XML parts and appends sheets, names and style sheet
// entries to the Workbook it was given; it is used once per workbook.
class OdsReader {
 public:
  // max_cells is a budget shared by all tables; table() fails once a row would take more cells
  // than remain.
  OdsReader(Workbook& book, std::size_t max_cells) : book_(book), cells_left_(max_cells) {}

  Status styles(std::string_view xml) { return read(xml, false); }
  Status content(std::string_view xml) { return read(xml, true); }

  // Must run after styles.xml and before content.xml. Two fills are preset, so the first fill a
  // style adds gets index 2.
  void finish_styles() {
    book_.styles.fonts = {Font{}};
    book_.styles.fills = {Fill{}, Fill{"gray125", "", ""}};
    book_.styles.borders = {Border{}};
    book_.styles.xfs.clear();
    // Because xfs was just emptied, this call creates the entry for "Default" at index 0, and
    // later cells with no style keep index 0.
    xf_of("Default");  // index 0: the document's default cell style
  }

 private:
  // The style sheet entry for a cell style name, made on first use.
  std::int32_t xf_of(const std::string& name) {
    // Returns the cached index when the style name has been seen, so each name adds at most one Xf
    // through this path.
    if (auto it = xf_index_.find(name); it != xf_index_.end()) return it->second;
    // Only parts the resolved style actually sets are appended to the font, fill and border lists;
    // unset parts leave the Xf's own defaults in place.
    CellStyle s = resolved(name, 0);
    Xf xf;
    if (s.font_set) {
      xf.font = static_cast<std::int32_t>(book_.styles.fonts.size());
      book_.styles.fonts.push_back(s.font);
    }
    if (!s.fill.pattern.empty()) {
      xf.fill = static_cast<std::int32_t>(book_.styles.fills.size());
      book_.styles.fills.push_back(s.fill);
    }
    // A border counts as set when at least one of its four edges has a style.
    if (!s.border.left.style.empty() || !s.border.right.style.empty() || !s.border.top.style.empty() ||
        !s.border.bottom.style.empty()) {
      xf.border = static_cast<std::int32_t>(book_.styles.borders.size());
      book_.styles.borders.push_back(s.border);
    }
    // An empty code, from a missing or unknown data style, leaves the Xf's number format alone.
    if (auto code = data_code(s.data_style); !code.empty()) xf.num_fmt = num_fmt_of(code);
    xf.h_align = s.h_align;
    xf.v_align = s.v_align;
    xf.wrap = s.wrap;
    xf.rotation = s.rotation;
    auto index = static_cast<std::int32_t>(book_.styles.xfs.size());
    book_.styles.xfs.push_back(xf);
    xf_index_[name] = index;
    return index;
  }

  // Looks through the parent chain, so a cell style that inherits a date data style counts as a
  // date style.
  bool is_date_style(const std::string& name) {
    CellStyle s = resolved(name, 0);
    auto d = data_styles_.find(s.data_style);
    return d != data_styles_.end() && d->second.date;
  }

  // Identical codes share one id. New ids start at 164 and grow by one for each stored code, e.g.
  // the third distinct code gets 166.
  std::int32_t num_fmt_of(const std::string& code) {
    if (code == "General") return 0;
    for (auto& [id, c] : book_.styles.num_fmts)
      if (c == code) return id;
    auto id = static_cast<std::int32_t>(164 + book_.styles.num_fmts.size());
    book_.styles.num_fmts[id] = code;
    return id;
  }

  // Merges a style with its ancestors: fields the child leaves empty are taken from the parent,
  // which has already been merged with its own parent.
  CellStyle resolved(const std::string& name, int depth) {
    auto it = cell_styles_.find(name);
    // An unknown name or a chain deeper than 8 steps yields an empty style, which also ends any
    // loop of parents naming each other.
    if (it == cell_styles_.end() || depth > 8) return {};
    CellStyle s = it->second;
    // A style naming itself as parent is returned as it stands rather than recursing on itself.
    if (s.parent.empty() || s.parent == name) return s;
    CellStyle base = resolved(s.parent, depth + 1);
    if (s.data_style.empty()) s.data_style = base.data_style;
    if (!s.font_set && base.font_set) s.font = base.font, s.font_set = true;
    if (s.fill.pattern.empty()) s.fill = base.fill;
    // Borders are inherited as a whole: the parent's four edges are copied only when the child
    // sets none of its own.
    if (s.border.left.style.empty() && s.border.right.style.empty() && s.border.top.style.empty() &&
        s.border.bottom.style.empty())
      s.border = base.border;
    if (s.h_align.empty()) s.h_align = base.h_align;
    if (s.v_align.empty()) s.v_align = base.v_align;
    if (!s.wrap) s.wrap = base.wrap;
    return s;
  }

  // A data style's Excel code, with the sections its maps apply ("P0;N" for a style that holds
  // the negative section and maps values from zero up to another).
  std::string data_code(const std::string& name) const {
    // Treats a style with no code the same as a missing one, so a map pointing at such a style
    // adds no section.
    auto own = [&](const std::string& n) -> const DataStyle* {
      auto d = data_styles_.find(n);
      return d == data_styles_.end() || d->second.code.empty() ? nullptr : &d->second;
    };
    const DataStyle* d = own(name);
    if (!d) return {};
    auto code = d->color + d->code;
    // A map for values from zero up makes the target the first section and this style the second,
    // e.g. own "[Red]0.00" with target "0.00" gives "0.00;[Red]0.00".
    if (const DataStyle* p = d->positive.empty() ? nullptr : own(d->positive))
      return p->color + p->code + ";" + code;
    if (const DataStyle* m = d->negative.empty() ? nullptr : own(d->negative))
      return code + ";" + m->color + m->code;
    return code;
  }

  // Streams one XML part. Data styles and table-cell styles are gathered in both parts; tables and
  // named ranges are read only when content is true, so styles.xml never creates sheets.
  Status read(std::string_view xml, bool content) {
    XmlReader r(xml);
    std::string style_name, style_family, data_name;
    DataStyle data;
    bool in_data = false;
    while (true) {
      KAVU_TRY(Ev e, r.next());
      if (e == Ev::kEof) return {};
      const std::string& n = r.local();
      // A data style is stored only when its end tag arrives, after every child piece, map and
      // colour has been added.
      if (e == Ev::kEnd) {
        if (in_data && (n == "number-style" || n == "percentage-style" || n == "currency-style" ||
                        n == "date-style" || n == "time-style" || n == "text-style" || n == "boolean-style")) {
          // A data style whose children produced no code, such as an empty text-style, still
          // resolves to "General" instead of being dropped by data_code.
          if (data.code.empty()) data.code = "General";
          data_styles_[data_name] = data;
          in_data = false;
        }
        continue;
      }
      if (e != Ev::kStart) continue;
      // Starting any data style resets the collected state, so pieces from one style never leak
      // into the next.
      if (n == "number-style" || n == "percentage-style" || n == "currency-style" || n == "date-style" ||
          n == "time-style" || n == "text-style" || n == "boolean-style") {
        in_data = true;
        data_name = std::string(attr_of(r, "name"));
        data = {};
        data.date = n == "date-style" || n == "time-style";
        // Three sections, so positive, negative and zero values show TRUE, TRUE and FALSE.
        if (n == "boolean-style") data.code = "\"TRUE\";\"TRUE\";\"FALSE\"";
        continue;
      }
      // Only maps with exactly these three conditions are used; other conditions are ignored.
      if (in_data && n == "map") {
        auto cond = attr_of(r, "condition");
        auto target = std::string(attr_of(r, "apply-style-name"));
        if (cond == "value()>=0" || cond == "value()>0")
          data.positive = target;
        else if (cond == "value()<0")
          data.negative = target;
        continue;
      }
      // Only these eight exact colours become a colour section; the match ignores case because the
      // value is lowercased first.
      if (in_data && n == "text-properties") {
        static const std::pair<const char*, const char*> kColors[] = {
            {"#ff0000", "[Red]"},     {"#0000ff", "[Blue]"},  {"#00ff00", "[Green]"},
            {"#000000", "[Black]"},   {"#ffffff", "[White]"}, {"#ffff00", "[Yellow]"},
            {"#ff00ff", "[Magenta]"}, {"#00ffff", "[Cyan]"}};
        std::string color(attr_of(r, "color"));
        for (auto& ch : color) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (auto [rgb, name] : kColors)
          if (color == rgb) data.color = name;
        continue;
      }
      // Every other element inside a data style is a piece of its code; a failure reading piece
      // text aborts the whole part.
      if (in_data) {
        KAVU_CHECK(data_part(r, n, data));
        continue;
      }
      // style_name and style_family stay set after the style's start tag, so the property elements
      // that follow are attached to this style.
      if (n == "style" || n == "default-style") {
        style_family = std::string(attr_of(r, "family"));
        // A default-style gets the fixed key "Default@", separate from a style actually named
        // "Default".
        style_name = n == "default-style" ? std::string("Default@") : std::string(attr_of(r, "name"));
        if (style_family == "table-cell") {
          auto& s = cell_styles_[style_name];
          s.parent = std::string(attr_of(r, "parent-style-name"));
          // A named style with no parent inherits "Default", while "Default" itself and the
          // default-style get no parent.
          if (n == "style" && s.parent.empty() && style_name != "Default") s.parent = "Default";
          s.data_style = std::string(attr_of(r, "data-style-name"));
        }
        continue;
      }
      // Widths, heights and table flags are keyed by the style name in effect; table() and the
      // column and row code look them up by the style-name attribute.
      if (n == "table-column-properties") {
        col_width_[style_name] = to_points(attr_of(r, "column-width"));
      } else if (n == "table-row-properties") {
        row_height_[style_name] = to_points(attr_of(r, "row-height"));
      } else if (n == "table-properties") {
        // A table is hidden only when display is exactly "false"; a missing attribute stores
        // false.
        table_hidden_[style_name] = attr_of(r, "display") == "false";
        auto tab = attr_of(r, "tab-color");
        if (!tab.empty()) table_tab_[style_name] = std::string(tab);
      } else if (style_family == "table-cell" &&
                 (n == "table-cell-properties" || n == "paragraph-properties" || n == "text-properties")) {
        // Only table-cell styles collect cell properties; properties of paragraph or text styles
        // are skipped.
        cell_props(r, n, cell_styles_[style_name]);
      } else if (content && n == "table") {
        // table() consumes the whole table element, so the loop resumes after the table's end tag.
        KAVU_CHECK(table(r));
      } else if (content && (n == "named-range" || n == "named-expression")) {
        DefinedName d;
        d.name = std::string(attr_of(r, "name"));
        auto range = attr_of(r, "cell-range-address");
        // A cell-range-address is wrapped in brackets so it goes through the same reference
        // rewriting as a formula; names whose rewrite comes out empty are dropped.
        d.value = range.empty() ? ods_formula(attr_of(r, "expression")) : ods_formula("[" + std::string(range) + "]");
        if (!d.name.empty() && !d.value.empty()) book_.names.push_back(std::move(d));
      }
    }
  }

  // Turns one child of a data style into Excel format code and appends it to d.code; unknown
  // children add nothing.
  static Status data_part(XmlReader& r, const std::string& n, DataStyle& d) {
    auto is_long = attr_of(r, "style") == "long";
    if (n == "number") {
      std::string code = to_bool(attr_of(r, "grouping")) ? "#,##0" : "0";
      auto places = to_int(attr_of(r, "decimal-places"), 0);
      // Decimal places are capped at 15, e.g. grouping with 2 places gives "#,##0.00".
      if (places > 0) code += "." + std::string(static_cast<std::size_t>(std::min<std::int64_t>(places, 15)), '0');
      d.code += code;
    } else if (n == "scientific-number") {
      auto places = to_int(attr_of(r, "decimal-places"), 2);
      // The default is 2 places and the count is held between 1 and 15, so a missing attribute
      // gives "0.00E+00".
      d.code += "0." + std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(places, 1, 15)), '0') + "E+00";
    } else if (n == "fraction") {
      d.code += "# ?/?";
    } else if (n == "year") {
      d.code += is_long ? "yyyy" : "yy";
    } else if (n == "month") {
      // Textual months become names ("mmm" or "mmmm") and numeric months digits ("m" or "mm").
      d.code += to_bool(attr_of(r, "textual")) ? (is_long ? "mmmm" : "mmm") : (is_long ? "mm" : "m");
    } else if (n == "day") {
      d.code += is_long ? "dd" : "d";
    } else if (n == "day-of-week") {
      d.code += is_long ? "dddd" : "ddd";
    } else if (n == "hours") {
      d.code += is_long ? "hh" : "h";
    } else if (n == "minutes") {
      // Minutes use the same letters as numeric months.
      d.code += is_long ? "mm" : "m";
    } else if (n == "seconds") {
      d.code += is_long ? "ss" : "s";
      auto places = to_int(attr_of(r, "decimal-places"), 0);
      if (places > 0) d.code += "." + std::string(static_cast<std::size_t>(std::min<std::int64_t>(places, 3)), '0');
    } else if (n == "am-pm") {
      d.code += "AM/PM";
    } else if (n == "text-content") {
      d.code += "@";
    } else if (n == "text" || n == "currency-symbol") {
      // element_text consumes the element, so its literal text cannot be read as further pieces.
      KAVU_TRY(std::string text, r.element_text());
      // A percent sign or a single space stays unquoted; any other literal is put in double
      // quotes.
      if (text == "%" || text == " ") {
        d.code += text;
      } else if (!text.empty()) {
        // Embedded double quotes are escaped with a backslash, so a literal a"b becomes "a\"b".
        d.code += "\"";
        for (char c : text) d.code += c == '"' ? std::string("\\\"") : std::string(1, c);
        d.code += "\"";
      }
    }
    return {};
  }

  static void cell_props(XmlReader& r, const std::string& n, CellStyle& s) {
    // Each call only overwrites the fields its attributes name, so several property elements on
    // one style add up.
    if (n == "table-cell-properties") {
      auto bg = attr_of(r, "background-color");
      // A background colour becomes a solid fill with the same colour in both colour slots;
      // "transparent" leaves the fill unset.
      if (!bg.empty() && bg != "transparent") s.fill = {"solid", std::string(bg), std::string(bg)};
      auto all = attr_of(r, "border");
      // The shorthand sets all four edges first; the per-side attributes that follow override
      // single edges.
      if (!all.empty()) s.border.left = s.border.right = s.border.top = s.border.bottom = edge_of(all);
      if (auto b = attr_of(r, "border-left"); !b.empty()) s.border.left = edge_of(b);
      if (auto b = attr_of(r, "border-right"); !b.empty()) s.border.right = edge_of(b);
      if (auto b = attr_of(r, "border-top"); !b.empty()) s.border.top = edge_of(b);
      if (auto b = attr_of(r, "border-bottom"); !b.empty()) s.border.bottom = edge_of(b);
      if (attr_of(r, "wrap-option") == "wrap") s.wrap = true;
      auto v = attr_of(r, "vertical-align");
      if (v == "top" || v == "bottom") s.v_align = std::string(v);
      else if (v == "middle") s.v_align = "center";
      auto angle = attr_of(r, "rotation-angle");
      // The angle is parsed as a decimal and then truncated toward zero, e.g. "45.7" gives 45.
      if (!angle.empty()) s.rotation = static_cast<std::int32_t>(to_double(angle, 0));
    } else if (n == "paragraph-properties") {
      auto a = attr_of(r, "text-align");
      if (a == "center") s.h_align = "center";
      else if (a == "end" || a == "right") s.h_align = "right";
      else if (a == "start" || a == "left") s.h_align = "left";
      else if (a == "justify") s.h_align = "justify";
    } else if (n == "text-properties") {
      auto name = attr_of(r, "font-name");
      auto size = attr_of(r, "font-size");
      auto weight = attr_of(r, "font-weight");
      auto italic = attr_of(r, "font-style");
      auto color = attr_of(r, "color");
      auto under = attr_of(r, "text-underline-style");
      auto strike = attr_of(r, "text-line-through-style");
      // Text properties with none of these attributes leave font_set false, so the style can still
      // inherit its parent's font.
      if (name.empty() && size.empty() && weight.empty() && italic.empty() && color.empty() && under.empty() &&
          strike.empty())
        return;
      s.font_set = true;
      if (!name.empty()) s.font.name = std::string(name);
      // Relative sizes such as "120%" are skipped and keep the font's current size.
      if (!size.empty() && size.back() != '%') s.font.size = to_points(size);
      // Bold holds for "bold" or a numeric weight of 600 or more; a value that does not parse
      // counts as 400, so it is not bold.
      if (!weight.empty()) s.font.bold = weight == "bold" || to_int(weight, 400) >= 600;
      if (!italic.empty()) s.font.italic = italic == "italic" || italic == "oblique";
      if (!color.empty()) s.font.color = std::string(color);
      // Any underline style other than "none" becomes a single underline.
      if (!under.empty()) s.font.underline = under == "none" ? "" : "single";
      if (!strike.empty()) s.font.strike = strike != "none";
    }
  }

  // The text of a cell's paragraphs: <text:s c="n"/> spaces, tabs, line breaks.
  static Result<std::string> cell_text(XmlReader& r) {
    // Called with the reader on the cell's start tag; it reads up to and including the cell's end
    // tag.
    std::string out;
    // The cell's own depth marks which paragraphs are direct children and which end tag closes the
    // cell.
    std::size_t base = r.depth();
    bool first = true;
    while (true) {
      KAVU_TRY(Ev e, r.next());
      if (e == Ev::kEof) return core::fail("XML ends inside a cell");
      if (e == Ev::kStart) {
        const auto& n = r.local();
        // Only paragraphs directly inside the cell are joined by newlines; nested paragraphs add
        // none, e.g. two paragraphs "a" and "b" give "a\nb".
        if (n == "p" && r.depth() == base + 1) {
          if (!first) out += '\n';
          first = false;
        } else if (n == "s") {
          // The space count defaults to 1 and is held between 1 and 1000.
          out += std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(to_int(attr_of(r, "c"), 1), 1, 1000)), ' ');
        } else if (n == "tab") {
          out += '\t';
        } else if (n == "line-break") {
          out += '\n';
        } else if (n == "annotation" || n == "note") {
          KAVU_CHECK(r.skip_element());
        }
      } else if (e == Ev::kText) {
        out += r.text();
      } else if (e == Ev::kEnd && r.depth() + 1 == base) {
        return out;
      }
    }
  }

  // Reads one table element into a new Sheet; row and column count positions from zero and move on
  // by each element's repeat count.
  Status table(XmlReader& r) {
    Sheet sheet;
    sheet.name = std::string(attr_of(r, "name"));
    sheet.part = "content.xml";
    auto style = std::string(attr_of(r, "style-name"));
    // operator[] inserts a false entry for a style never seen, so the sheet stays visible.
    if (table_hidden_[style]) sheet.state = "hidden";
    if (auto t = table_tab_.find(style); t != table_tab_.end()) sheet.tab_color = t->second;
    // The table's own depth identifies its end tag, which ends the loop.
    std::size_t base = r.depth();
    std::int32_t row = 0, column = 0;
    while (true) {
      KAVU_TRY(Ev e, r.next());
      if (e == Ev::kEof) return core::fail("XML ends inside a table");
      if (e == Ev::kEnd) {
        if (r.depth() + 1 == base) break;
        continue;
      }
      if (e != Ev::kStart) continue;
      const auto& n = r.local();
      if (n == "table-column") {
        // Repeat counts are held between 1 and the column limit before being used.
        auto repeat = std::clamp<std::int64_t>(to_int(attr_of(r, "number-columns-repeated"), 1), 1, kMaxCols);
        auto cs = std::string(attr_of(r, "style-name"));
        Column c;
        c.min = column;
        c.max = static_cast<std::int32_t>(std::min<std::int64_t>(column + repeat - 1, kMaxCols - 1));
        // The width goes from points to pixels and is then divided by 7, e.g. 64pt becomes about
        // 85.3 pixels and about 12.2.
        if (auto w = col_width_.find(cs); w != col_width_.end()) c.width = w->second * 96 / 72 / 7;
        c.hidden = attr_of(r, "visibility") == "collapse";
        auto dcs = std::string(attr_of(r, "default-cell-style-name"));
        if (!dcs.empty() && dcs != "Default") c.style = xf_of(dcs);
        // Columns with no width, visibility or style are not stored, but still move the column
        // position on.
        if (c.width > 0 || c.hidden || c.style) sheet.cols.push_back(c);
        column = c.max + 1;
        // Records each column's default style so that row_cells can give it to cells that have no
        // style of their own.
        default_styles_.resize(static_cast<std::size_t>(column), 0);
        for (auto i = c.min; i <= c.max; ++i) default_styles_[static_cast<std::size_t>(i)] = c.style;
      } else if (n == "table-row") {
        // Rows use the same clamped repeat count as columns.
        auto repeat = std::clamp<std::int64_t>(to_int(attr_of(r, "number-rows-repeated"), 1), 1, kMaxRows);
        auto rs = std::string(attr_of(r, "style-name"));
        bool hidden = attr_of(r, "visibility") == "collapse";
        double height = 0;
        if (auto h = row_height_.find(rs); h != row_height_.end()) height = h->second;
        std::vector<Cell> cells;
        std::vector<Range> merges;  // rows counted from this row
        KAVU_CHECK(row_cells(r, cells, merges));
        // A row is empty when row_cells kept no cells, even when it held blank or covered cells.
        bool empty = cells.empty();
        for (std::int64_t k = 0; k < repeat && row + k < kMaxRows; ++k) {
          // Long runs of repeated empty rows pad a sheet to its end: they only move the row on.
          if (empty && repeat > 1000 && !hidden) break;
          auto ri = static_cast<std::int32_t>(row + k);
          // A row entry is stored only when it is hidden or has a height.
          if (hidden || height > 0) sheet.rows.push_back({ri, height, hidden, -1});
          // Merges were collected with rows counted from zero, so each copy of the row shifts them
          // to its own row, with the bottom kept inside the sheet.
          for (auto m : merges) {
            m.r1 += ri;
            m.r2 = std::min(m.r2 + ri, kMaxRows - 1);
            sheet.merges.push_back(m);
          }
          if (empty) continue;
          // The budget is checked per copy of the row before any of its cells are added, so
          // hitting it fails the whole read.
          if (cells_left_ < cells.size()) return core::fail("the workbook has too many cells");
          cells_left_ -= cells.size();
          for (auto c : cells) {
            c.row = ri;
            sheet.cells.push_back(std::move(c));
          }
          // At most 10001 copies of a filled row are stored; the row position still moves on by
          // the full repeat count.
          if (k >= 10000) break;  // repeated filled rows beyond this are a damaged file's
        }
        // Advances by the full repeat even when copying stopped early, capped at the row limit.
        row = static_cast<std::int32_t>(std::min<std::int64_t>(row + repeat, kMaxRows));
      }
    }
    book_.sheets.push_back(std::move(sheet));
    return {};
  }

  // The cells of one row; the reader stands on <table:table-row>.
  Status row_cells(XmlReader& r, std::vector<Cell>& out, std::vector<Range>& merges) {
    // Called with the reader on the row's start tag; col counts cell positions, including covered
    // cells and repeats.
    std::size_t base = r.depth();
    std::int32_t col = 0;
    while (true) {
      KAVU_TRY(Ev e, r.next());
      if (e == Ev::kEof) return core::fail("XML ends inside a row");
      if (e == Ev::kEnd) {
        if (r.depth() + 1 == base) return {};
        continue;
      }
      if (e != Ev::kStart) continue;
      const auto& n = r.local();
      if (n != "table-cell" && n != "covered-table-cell") {
        KAVU_CHECK(r.skip_element());
        continue;
      }
      // Each cell element stands for repeat consecutive columns sharing the same value and style.
      auto repeat = std::clamp<std::int64_t>(to_int(attr_of(r, "number-columns-repeated"), 1), 1, kMaxCols);
      std::string style(attr_of(r, "style-name"));
      std::string type(attr_of(r, "value-type"));
      // Scans every attribute whose local name is value-type, so an "error" in any of them sets
      // the type.
      for (const auto& a : r.attrs())
        if (a.local == "value-type" && a.value == "error") type = "error";
      std::string value(attr_of(r, "value")), date(attr_of(r, "date-value")), time(attr_of(r, "time-value")),
          boolean(attr_of(r, "boolean-value")), string_value(attr_of(r, "string-value")),
          formula(attr_of(r, "formula"));
      // A span above 1 records a merge anchored at this column, with rows counted from the current
      // row.
      auto span_c = to_int(attr_of(r, "number-columns-spanned"), 1);
      auto span_r = to_int(attr_of(r, "number-rows-spanned"), 1);
      bool covered = n == "covered-table-cell";
      // Reads the cell's text, which also consumes the cell element up to its end tag.
      KAVU_TRY(std::string text, cell_text(r));
      // Row and column spans of 1 or less record no merge; the corners are clipped to the sheet
      // limits.
      if (span_c > 1 || span_r > 1) {
        merges.push_back({0, col, static_cast<std::int32_t>(std::min<std::int64_t>(span_r - 1, kMaxRows - 1)),
                          static_cast<std::int32_t>(std::min<std::int64_t>(col + span_c - 1, kMaxCols - 1))});
      }
      Cell c;
      c.col = col;
      // A cell's own style wins; with none, the column's default from the last table-column
      // elements is used.
      if (!style.empty()) c.style = xf_of(style);
      else if (static_cast<std::size_t>(col) < default_styles_.size()) c.style = default_styles_[static_cast<std::size_t>(col)];
      bool filled = !covered;
      if (type == "float" || type == "percentage" || type == "currency") {
        c.type = CellType::kNumber;
        c.number = to_double(value, 0);
      } else if (type == "date") {
        c.type = CellType::kNumber;
        c.number = date_serial(date);
        // A date cell whose style carries no date format gets a copied Xf with an ISO date format,
        // with time when the value is longer than 10 characters; each such cell appends its own
        // copy.
        if (!is_date_style(style)) {
          // c.style already holds a valid index here, from xf_of, a column default or 0.
          Xf xf = book_.styles.xfs[static_cast<std::size_t>(c.style)];
          xf.num_fmt = num_fmt_of(date.size() > 10 ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd");
          c.style = static_cast<std::int32_t>(book_.styles.xfs.size());
          book_.styles.xfs.push_back(xf);
        }
      } else if (type == "time") {
        c.type = CellType::kNumber;
        c.number = duration_days(time);
      } else if (type == "boolean") {
        c.type = CellType::kBool;
        c.number = boolean == "true" ? 1 : 0;
      } else if (type == "error") {
        c.type = CellType::kError;
        c.text = text;
      } else if (type == "string" || !string_value.empty()) {
        c.type = CellType::kString;
        c.text = string_value.empty() ? text : string_value;
      } else {
        // A cell with no value type holds data only when it has a formula.
        filled = !formula.empty();
        c.type = CellType::kString;
        if (!filled) c.number = -1;  // a blank that only carries a format
      }
      if (!formula.empty()) c.formula = ods_formula(formula);
      // A blank is kept for a format of its own; its column's default format is the column's.
      bool keep = (filled && (type != "" || !c.formula.empty())) ||
                  (!style.empty() && c.style != 0 && repeat < 1000);
      // A kept cell is copied into each repeated column, with at most 1001 copies; col still moves
      // on by the whole repeat.
      for (std::int64_t k = 0; k < repeat && col + k < kMaxCols; ++k) {
        if (!keep) break;
        Cell copy = c;
        copy.col = static_cast<std::int32_t>(col + k);
        out.push_back(std::move(copy));
        if (k >= 1000) break;
      }
      // Covered cells and dropped cells still advance the column, so later cells keep their
      // positions.
      col = static_cast<std::int32_t>(std::min<std::int64_t>(col + repeat, kMaxCols));
    }
  }

  // "2024-01-15" or "2024-01-15T13:30:00" as a day number counted from 1899-12-30.
  static double date_serial(std::string_view iso) {
    // Strings shorter than a full date give 0.
    if (iso.size() < 10) return 0;
    // Fields are read at fixed offsets: year 0-3, month 5-6, day 8-9; a field that does not parse
    // falls back to 1900 or 1.
    int y = static_cast<int>(to_int(iso.substr(0, 4), 1900)), m = static_cast<int>(to_int(iso.substr(5, 2), 1)),
        d = static_cast<int>(to_int(iso.substr(8, 2), 1));
    // Days from the civil date (proleptic Gregorian).
    y -= m <= 2;
    // Counts in 400-year eras so the day count also holds for years before 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example: "2024-01-15" gives era 5, yoe 23, doy 320, doe 8720, so 19737 days since
    // 1970-01-01.
    const double days = era * 146097.0 + doe - 719468.0;  // since 1970-01-01
    // Adding 25569 moves the count from 1970-01-01 to 1899-12-30, so "2024-01-15" becomes 45306.
    double serial = days + 25569;
    // The time of day is added only when a 'T' follows the date, e.g. "T13:30:00" adds
    // 48600/86400, which is 0.5625.
    if (iso.size() >= 19 && iso[10] == 'T')
      serial += (to_int(iso.substr(11, 2), 0) * 3600 + to_int(iso.substr(14, 2), 0) * 60 + to_double(iso.substr(17), 0)) / 86400.0;
    return serial;
  }

  // "PT13H30M00S" (or "P1DT2H") as days.
  static double duration_days(std::string_view iso) {
    // Reads number and unit pairs; e.g. "PT13H30M00S" gives 13/24 + 30/1440 + 0 = 0.5625 days.
    double total = 0, value = 0;
    bool in_time = false;
    std::size_t i = 0;
    while (i < iso.size()) {
      char ch = iso[i];
      // The 'P' and 'T' markers carry no value; 'T' switches M from months to minutes.
      if (ch == 'P') { ++i; continue; }
      if (ch == 'T') { in_time = true; ++i; continue; }
      std::size_t j = i;
      while (j < iso.size() && (std::isdigit(static_cast<unsigned char>(iso[j])) || iso[j] == '.')) ++j;
      value = to_double(iso.substr(i, j - i), 0);
      // A trailing number with no unit is dropped.
      if (j >= iso.size()) break;
      char unit = iso[j];
      // Unknown units such as 'Y' add nothing; a month before 'T' counts as 30 days.
      if (unit == 'D') total += value;
      else if (unit == 'H') total += value / 24;
      else if (unit == 'M') total += in_time ? value / 1440 : value * 30;
      else if (unit == 'S') total += value / 86400;
      i = j + 1;
    }
    return total;
  }

  // The Workbook being filled; the reader does not own it.
  Workbook& book_;
  // Cells still allowed across all tables of the workbook.
  std::size_t cells_left_;
  // Data styles by name, filled from both XML parts.
  std::map<std::string, DataStyle> data_styles_;
  // Raw table-cell styles by name; parents are merged only when resolved is called.
  std::map<std::string, CellStyle> cell_styles_;
  // Cell style name to Xf index, filled by xf_of.
  std::map<std::string, std::int32_t> xf_index_;
  // Column widths and row heights in points, keyed by automatic style name.
  std::map<std::string, double> col_width_, row_height_;
  // Table style name to whether display was "false".
  std::map<std::string, bool> table_hidden_;
  // Table style name to the tab colour given in the style.
  std::map<std::string, std::string> table_tab_;
  // Default Xf per column index, filled by table-column elements and read by row_cells.
  std::vector<std::int32_t> default_styles_;
};

// One reference inside [ ]: ".A1", "Sheet1.A1:.B2", "$'My sheet'.$A$1", ".A:.A".
std::string reference(std::string_view inside) {
  // Splits on ':' outside single quotes, e.g. "Sheet1.A1:.B2" gives "Sheet1.A1" and ".B2".
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false;
  for (char c : inside) {
    // The quote flag flips on each apostrophe, so a doubled apostrophe inside a name leaves it
    // where it was.
    if (c == '\'') quoted = !quoted;
    if (c == ':' && !quoted) {
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  parts.push_back(cur);
  std::string sheet, out;
  // Only the first part's sheet is kept; sheets on later parts are dropped, so "Sheet1.A1:.B2"
  // becomes "Sheet1!A1:B2".
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto& p = parts[i];
    // The sheet ends at the last '.' outside quotes.
    std::size_t dot = std::string::npos;
    bool q = false;
    // Uses the last '.' outside quotes, so dots inside a quoted sheet name are kept.
    for (std::size_t k = 0; k < p.size(); ++k) {
      if (p[k] == '\'') q = !q;
      if (p[k] == '.' && !q) dot = k;
    }
    std::string s = dot == std::string::npos ? "" : p.substr(0, dot);
    std::string cell = dot == std::string::npos ? p : p.substr(dot + 1);
    // A leading '$' on the sheet marks it absolute and is dropped, e.g. "$'My sheet'" becomes "'My
    // sheet'".
    if (!s.empty() && s[0] == '$') s.erase(0, 1);
    if (i == 0) sheet = s;
    if (i > 0) out += ':';
    out += cell;
  }
  // A reference with no sheet, such as ".A1", returns just "A1".
  if (sheet.empty()) return out;
  // A sheet name is plain when it has only letters, digits, '_' or non-ASCII bytes and does not
  // start with a quote.
  bool plain = !sheet.empty() && sheet[0] != '\'';
  for (char c : sheet)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80)) plain = false;
  // Names already quoted are kept; other names that are not plain get quotes, with inner
  // apostrophes doubled, e.g. My sheet becomes 'My sheet'.
  if (sheet[0] != '\'' && !plain) {
    std::string q = "'";
    for (char c : sheet) q += c == '\'' ? std::string("''") : std::string(1, c);
    sheet = q + "'";
  }
  return sheet + "!" + out;
}

// The view settings' per-table items ([ODF 1.2] Part 1, 3.10: config:config-item-map-named
// "Tables") as the model's frozen panes and grid lines, and "ActiveTable" as the active sheet.
void read_view_settings(const core::XmlNode& n, Workbook& book) {
  // Walks the settings tree recursively; only elements matter, text nodes are skipped.
  for (const auto& c : n.children) {
    if (c.is_text()) continue;
    auto name = attr_local(c, "name");
    // The active sheet is matched by name; if no sheet has that name, active_sheet is not changed.
    if (c.local == "config-item" && name == "ActiveTable") {
      auto want = c.inner_text();
      for (std::size_t i = 0; i < book.sheets.size(); ++i)
        if (book.sheets[i].name == want) book.active_sheet = static_cast<std::int32_t>(i);
    }
    // A map entry named after an existing sheet holds that sheet's settings; entries with other
    // names are searched further down.
    if (c.local == "config-item-map-entry" && !name.empty()) {
      auto it = std::find_if(book.sheets.begin(), book.sheets.end(),
                             [&](const Sheet& s) { return s.name == name; });
      if (it != book.sheets.end()) {
        // Collects the entry's direct config-item children by name, so missing items read as empty
        // strings.
        std::map<std::string, std::string, std::less<>> items;
        for (const auto& item : c.children)
          if (!item.is_text() && item.local == "config-item")
            items[std::string(attr_local(item, "name"))] = item.inner_text();
        auto value = [&](std::string_view k) {
          auto f = items.find(k);
          return f == items.end() ? std::string() : f->second;
        };
        // Only split mode "2" sets frozen panes; the position is held between 0 and the last
        // column or row index.
        if (value("HorizontalSplitMode") == "2")
          it->frozen_cols = static_cast<std::int32_t>(
              std::clamp<std::int64_t>(to_int(value("HorizontalSplitPosition")), 0, kMaxCols - 1));
        if (value("VerticalSplitMode") == "2")
          it->frozen_rows = static_cast<std::int32_t>(
              std::clamp<std::int64_t>(to_int(value("VerticalSplitPosition")), 0, kMaxRows - 1));
        if (value("ShowGrid") == "false") it->grid_lines = false;
        // A matched sheet entry is not searched further.
        continue;
      }
    }
    // Any other element, such as the "Tables" map or its parents, is searched recursively.
    read_view_settings(c, book);
  }
}

}  // namespace

// Rewrites an OpenFormula expression into Excel syntax one character at a time, copying strings,
// error literals and structured references as they stand; e.g. "of:=SUM([.A1:.B2];1)" becomes
// "SUM(A1:B2,1)".
std::string ods_formula(std::string_view f) {
  // Drops the "of:" namespace, or any other prefix of up to 7 characters before ":=".
  if (f.rfind("of:", 0) == 0) f.remove_prefix(3);
  else if (auto c = f.find(':'); c != std::string_view::npos && c < 8 && f.find('=') == c + 1) f.remove_prefix(c + 1);
  // The result never starts with '='.
  if (!f.empty() && f[0] == '=') f.remove_prefix(1);
  std::string out;
  // Counts open '{' so that separators inside an inline array can be told apart.
  int braces = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    // A string literal is copied as it stands; doubled quotes inside it are escapes and do not end
    // it.
    if (c == '"') {
      auto j = i + 1;
      while (j < f.size() && !(f[j] == '"' && (j + 1 >= f.size() || f[j + 1] != '"'))) j += f[j] == '"' ? 2 : 1;
      // The closing quote is included; an unterminated string is copied to the end.
      out.append(f.substr(i, std::min(j, f.size() - 1) - i + 1));
      i = j;
      continue;
    }
    // Copies '#', then letters, digits and '/', then one trailing '!' or '?', e.g. "#DIV/0!" and
    // "#NAME?".
    if (c == '#') {
      // Error literals ("#DIV/0!", "#N/A") keep their "!".
      auto j = i + 1;
      while (j < f.size() && (std::isalnum(static_cast<unsigned char>(f[j])) || f[j] == '/')) ++j;
      // Taking the '!' here keeps it from being turned into a space below.
      if (j < f.size() && (f[j] == '!' || f[j] == '?')) ++j;
      out.append(f.substr(i, j - i));
      // Set one back because the loop's ++i moves past the last copied character.
      i = j - 1;
      continue;
    }
    // Only checked where T or F starts a word, not inside a name, after '_' or after a '.'.
    if ((c == 'T' || c == 'F' || c == 't' || c == 'f') &&
        (i == 0 || !(std::isalnum(static_cast<unsigned char>(f[i - 1])) || f[i - 1] == '_' ||
                     f[i - 1] == '.'))) {
      // OpenFormula's logical constants are functions: TRUE() is Excel's TRUE.
      for (std::string_view word : {"TRUE()", "FALSE()"}) {
        // Compared without regard to case, so "true()" also becomes TRUE.
        auto part = f.substr(i, word.size());
        bool same = part.size() == word.size();
        for (std::size_t k = 0; same && k < word.size(); ++k)
          same = std::toupper(static_cast<unsigned char>(part[k])) == word[k];
        if (same) {
          out.append(word.substr(0, word.size() - 2));
          i += word.size() - 1;
          // c is set to 0 as a signal that the word was handled and the character loop should move
          // on.
          c = 0;
          break;
        }
      }
      if (c == 0) continue;
    }
    // A bracket directly after a name, one followed by '@', '#' or '[', or one whose contents up
    // to ']' hold no '.' is a structured reference.
    if (c == '[' &&
        ((i > 0 && (std::isalnum(static_cast<unsigned char>(f[i - 1])) || f[i - 1] == '_')) ||
         (i + 1 < f.size() && (f[i + 1] == '@' || f[i + 1] == '#' || f[i + 1] == '[')) ||
         f.substr(i, f.find(']', i) - i).find('.') == std::string_view::npos)) {
      // A table's structured reference, kept in Excel's form (a cell reference has a dot).
      auto j = bracket_group_end(f, i);
      // The whole bracket group, nested brackets included, is copied as it stands; an unclosed
      // group is copied to the end.
      out.append(f.substr(i, std::min(j + 1, f.size()) - i));
      i = j;
      continue;
    }
    // Any other bracket holds a cell reference and is rewritten by reference().
    if (c == '[') {
      auto j = f.find(']', i);
      // Without a closing ']', the rest of the formula is copied as it stands and returned.
      if (j == std::string_view::npos) return out + std::string(f.substr(i));
      out += reference(f.substr(i + 1, j - i - 1));
      i = j;
      continue;
    }
    // The brace count is updated before the separator choice, so ';' and '|' right after '{' count
    // as inside the array.
    if (c == '{') ++braces;
    if (c == '}') --braces;
    // ';' separates arguments and becomes ','; inside an array '|' separates rows and becomes ';';
    // '~' (reference union) becomes ',' and '!' (intersection) becomes a space.
    if (c == ';') out += braces > 0 ? ',' : ',';
    else if (c == '|' && braces > 0) out += ';';
    else if (c == '~') out += ',';
    else if (c == '!') out += ' ';
    else out += c;
  }
  // Names the interchange format prefixes for Excel's own functions.
  for (std::string_view prefix : {"COM.MICROSOFT.", "ORG.OPENOFFICE."}) {
    // Each pass erases every occurrence, e.g. "COM.MICROSOFT.CONCAT(" becomes "CONCAT(".
    for (std::size_t at; (at = out.find(prefix)) != std::string::npos;) out.erase(at, prefix.size());
  }
  return out;
}

// Returns the index of the ']' that closes the '[' at open, counting nested brackets, or f.size()
// when none closes it.
std::size_t bracket_group_end(std::string_view f, std::size_t open) {
  int depth = 0;
  for (std::size_t j = open; j < f.size(); ++j) {
    // An apostrophe escapes the next character, so an escaped bracket does not change the depth.
    if (f[j] == '\'' && j + 1 < f.size()) {
      ++j;
      continue;
    }
    if (f[j] == '[') ++depth;
    // Depth starts at 0 and the first '[' raises it to 1, so the match is the ']' that brings it
    // back to 0.
    if (f[j] == ']' && --depth == 0) return j;
  }
  // Callers clamp with f.size(), so an unclosed group runs to the end.
  return f.size();
}

// Decides the format from the package's mimetype entry alone.
bool is_ods(const core::ZipReader& zip) {
  auto mt = zip.read("mimetype");
  if (!mt) return false;
  std::string_view t(reinterpret_cast<const char*>(mt->data()), mt->size());
  // A prefix match, so a mimetype with more text after the spreadsheet type also counts.
  return t.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0;
}

// Fails when content.xml is missing or unreadable, or yields no table; problems in styles.xml or
// settings.xml are only reported as damage.
Result<Workbook> read_ods(const core::ZipReader& zip, core::Report& report, std::size_t max_cells) {
  Workbook book;
  book.prefix_note = "ods";
  OdsReader reader(book, max_cells);
  // styles.xml is optional; a parse error is reported and reading goes on with whatever styles
  // were gathered before it.
  if (zip.find("styles.xml")) {
    KAVU_TRY(core::Bytes b, zip.read("styles.xml"));
    auto ok = reader.styles(core::xml_text(b));
    if (!ok) report.damaged("styles", "styles.xml", ok.message());
  }
  // content.xml is required; a failed read returns that error.
  KAVU_TRY(core::Bytes content, zip.read("content.xml"));
  // Runs after styles.xml, so the "Default" entry at index 0 can come from the styles part.
  reader.finish_styles();
  KAVU_CHECK(reader.content(core::xml_text(content)));
  // A package whose content holds no table is refused.
  if (book.sheets.empty()) return core::fail("the spreadsheet has no table");
  // settings.xml is optional; a failed read is skipped without a report, while a parse error is
  // reported as damage.
  if (zip.find("settings.xml")) {
    // Frozen panes, grid lines and the active table live in the view settings only.
    if (auto b = zip.read("settings.xml")) {
      // The settings are parsed into a tree with a size bound, and read only after every sheet
      // exists so names can be matched.
      if (auto tree = core::parse_xml(core::xml_text(*b), 200'000))
        read_view_settings(*tree, book);
      else
        report.damaged("settings", "settings.xml", tree.message());
    }
  }
  return book;
}

}  // namespace kavu::sheet
