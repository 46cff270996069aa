/*
 * Applies a page's edits to an Office Open XML spreadsheet package by splicing text into its XML
 * parts, so untouched parts keep their exact bytes. patch_workbook drives it: structure edits run
 * first, sheet positions are mapped to parts through the workbook's relationships, and each
 * changed part's full text is gathered in one map keyed by part name. patch_sheet_xml merges cell
 * edits into a sheet's cell table, with_new_styles appends formats to the style sheet, and smaller
 * helpers drop relationships and overrides or set attributes. The zip is then rewritten from that
 * map and the original.
 */
#include "sheet/patch.hpp"

#include <algorithm>
#include <map>

#include "core/encoding.hpp"
#include "core/opc.hpp"
#include "core/xml.hpp"
#include "core/zip.hpp"
#include "sheet/markup.hpp"
#include "sheet/reader.hpp"
#include "sheet/refs.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

using core::Result;

// A cell found in an existing row; its start tag is kept so its attributes can carry over to an
// edit.
struct CellSpan {
  std::int32_t col = 0;
  std::size_t start = 0, end = 0;  // the whole element
  std::string_view start_tag;
  bool has_formula = false;
};

// For a self-closing row, end equals tag_end and cells stays empty.
struct RowSpan {
  std::int32_t index = 0;
  std::size_t start = 0, tag_end = 0, end = 0;  // end: past </row>, or tag_end when empty
  bool empty = false;
  std::vector<CellSpan> cells;
};

// A style of 0 or less writes no s attribute. A string with a formula becomes t="str" with its
// cached result in v; without one it becomes an inline string with xml:space preserved. A boolean
// writes 1 for any nonzero number. A clear keeps only the reference, style and kept attributes, as
// a self-closing tag.
std::string cell_xml(const std::string& p, const CellEdit& e, std::string_view keep_attrs,
                     std::int32_t style) {
  std::string out = "<" + p + "c r=\"" + cell_name(e.row, e.col) + "\"";
  if (style > 0) out += " s=\"" + std::to_string(style) + "\"";
  out += keep_attrs;
  bool formula = !e.formula.empty();
  switch (e.kind) {
    case CellEdit::Kind::kClear:
      return out + "/>";
    case CellEdit::Kind::kNumber:
      break;
    case CellEdit::Kind::kString:
      out += formula ? " t=\"str\"" : " t=\"inlineStr\"";
      break;
    case CellEdit::Kind::kBool:
      out += " t=\"b\"";
      break;
    case CellEdit::Kind::kError:
      out += " t=\"e\"";
      break;
  }
  out += ">";
  if (formula) out += "<" + p + "f>" + text_escaped(e.formula, false) + "</" + p + "f>";
  switch (e.kind) {
    case CellEdit::Kind::kNumber:
      out += "<" + p + "v>" + core::format_double(e.number) + "</" + p + "v>";
      break;
    case CellEdit::Kind::kString:
      if (formula)
        out += "<" + p + "v>" + text_escaped(e.text, false) + "</" + p + "v>";
      else
        out += "<" + p + "is><" + p + "t xml:space=\"preserve\">" + text_escaped(e.text, false) +
               "</" + p + "t></" + p + "is>";
      break;
    case CellEdit::Kind::kBool:
      out += "<" + p + "v>" + std::string(e.number != 0 ? "1" : "0") + "</" + p + "v>";
      break;
    case CellEdit::Kind::kError:
      out += "<" + p + "v>" + text_escaped(e.text, false) + "</" + p + "v>";
      break;
    case CellEdit::Kind::kClear:
      break;
  }
  return out + "</" + p + "c>";
}

// Removes every element `<name …>` (empty) whose start tag contains `needle`.
std::string drop_elements(std::string_view xml, std::string_view local, std::string_view needle) {
  std::string out;
  std::size_t pos = 0, copied = 0;
  Tag t;
  while (next_tag(xml, pos, t)) {
    pos = t.end;
    if (t.closing || local_of(t.name) != local) continue;
    auto tag = xml.substr(t.start, t.end - t.start);
    if (tag.find(needle) == std::string_view::npos) continue;
    std::size_t end = t.end;
    if (!t.empty) {
      Tag c;
      std::size_t p2 = t.end;
      while (next_tag(xml, p2, c)) {
        p2 = c.end;
        if (c.closing && c.name == t.name) break;
      }
      end = p2;
    }
    out.append(xml.substr(copied, t.start - copied));
    copied = end;
    pos = end;
  }
  out.append(xml.substr(copied));
  return out;
}

// Sets fullCalcOnLoad on the workbook's calcPr, adding the element when there is none.
std::string with_full_calc(std::string_view xml) {
  std::size_t pos = 0;
  Tag t;
  std::string prefix;
  while (next_tag(xml, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    if (prefix.empty() && local_of(t.name) == "workbook") {
      auto c = t.name.find(':');
      if (c != std::string_view::npos) prefix = std::string(t.name.substr(0, c + 1));
    }
    if (local_of(t.name) == "calcPr") {
      auto tag = xml.substr(t.start, t.end - t.start);
      if (tag.find("fullCalcOnLoad=") != std::string_view::npos) return std::string(xml);
      // The attribute goes right after the tag name: <calcPr calcId="…"/> becomes <calcPr
      // fullCalcOnLoad="1" calcId="…"/>.
      std::size_t at = t.start + 1 + t.name.size();
      return std::string(xml.substr(0, at)) + " fullCalcOnLoad=\"1\"" + std::string(xml.substr(at));
    }
    if (t.closing || local_of(t.name) != "workbook") {
      // calcPr comes after sheets/definedNames; insert before the elements that follow it.
      auto l = local_of(t.name);
      if (l == "oleSize" || l == "customWorkbookViews" || l == "pivotCaches" || l == "smartTagPr" ||
          l == "smartTagTypes" || l == "webPublishing" || l == "fileRecoveryPr" ||
          l == "webPublishObjects" || l == "extLst") {
        return std::string(xml.substr(0, t.start)) + "<" + prefix +
               "calcPr fullCalcOnLoad=\"1\"/>" + std::string(xml.substr(t.start));
      }
    }
  }
  // With no calcPr and none of those later elements, the new element goes before the last end tag
  // in the text, the workbook's own.
  auto close = xml.rfind("</");
  if (close == std::string_view::npos) return std::string(xml);
  return std::string(xml.substr(0, close)) + "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>" +
         std::string(xml.substr(close));
}

// Sets the count attribute of the first element named `local`, where it has one.
void set_count(std::string& xml, std::string_view local, std::size_t n) {
  Tag t;
  std::size_t pos = 0;
  while (next_tag(xml, pos, t)) {
    pos = t.end;
    if (t.closing || local_of(t.name) != local) continue;
    auto at = xml.find(" count=\"", t.start);
    if (at == std::string::npos || at > t.end) return;
    auto vstart = at + 8;
    auto vend = xml.find('"', vstart);
    xml.replace(vstart, vend - vstart, std::to_string(n));
    return;
  }
}

// One element the editor made for a style list: a single element named `local`, with the
// style sheet's prefix put on every tag.
Result<std::string> style_element(std::string_view made, std::string_view local,
                                  const std::string& prefix) {
  // The editor's text must be exactly one unprefixed element named local, from offset 0 to its
  // end. The prefix then goes after every "<" and "</": with prefix x:, <font><b/></font> becomes
  // <x:font><x:b/></x:font>.
  Tag t;
  if (!next_tag(made, 0, t) || t.start != 0 || t.closing || local_of(t.name) != local ||
      t.name.find(':') != std::string_view::npos)
    return core::fail("a new cell format has a damaged part");
  const auto end = t.empty ? t.end : element_end(made, t);
  if (end != made.size()) return core::fail("a new cell format has a damaged part");
  if (prefix.empty()) return std::string(made);
  std::string out;
  for (std::size_t i = 0; i < made.size(); ++i) {
    out += made[i];
    if (made[i] != '<') continue;
    if (i + 1 < made.size() && made[i + 1] == '/') out += made[++i];
    out += prefix;
  }
  return out;
}

// Appends the editor's new cell formats to the style sheet: numFmts first (created when the
// sheet has none), fonts, fills and borders at the ends of their lists, then the xfs, copies
// of their base with what changed.
Result<std::string> with_new_styles(std::string_view xml, const std::vector<NewStyle>& styles) {
  // One pass gathers every offset needed, then all text is inserted at once.
  if (styles.empty()) return std::string(xml);
  std::size_t pos = 0;
  Tag t;
  std::string prefix;
  std::size_t fmts_end = std::string_view::npos, xfs_end = std::string_view::npos, root_start = 0;
  std::size_t fonts_start = std::string_view::npos;
  // The ends of the font, fill and border lists and how many each holds.
  struct List {
    std::string_view local;
    std::size_t end = std::string_view::npos;
    std::size_t count = 0;
    std::string added;
  };
  List lists[3] = {{"fonts"}, {"fills"}, {"borders"}};
  std::vector<std::pair<std::size_t, std::size_t>> xf_tags;  // cellXfs children
  bool in_xfs = false;
  int depth_in_xfs = 0;
  std::string_view open_list;
  while (next_tag(xml, pos, t)) {
    pos = t.end;
    auto l = local_of(t.name);
    if (!t.closing && l == "styleSheet") {
      auto c = t.name.find(':');
      if (c != std::string_view::npos) prefix = std::string(t.name.substr(0, c + 1));
      root_start = t.end;
    }
    if (!t.closing && l == "fonts" && fonts_start == std::string_view::npos) fonts_start = t.start;
    for (auto& list : lists) {
      if (l != list.local) continue;
      if (t.closing)
        list.end = t.start, open_list = {};
      else if (!t.empty)
        open_list = list.local;
    }
    // A direct child of an open list (fonts hold fonts, fills fills, borders borders).
    if (!t.closing && !open_list.empty() && l.size() + 1 == open_list.size() &&
        open_list.substr(0, l.size()) == l) {
      for (auto& list : lists)
        if (list.local == open_list) ++list.count;
      if (!t.empty) {
        pos = element_end(xml, t);
        if (pos == std::string_view::npos) return core::fail("the style sheet is damaged");
      }
      continue;
    }
    if (t.closing && l == "numFmts") fmts_end = t.start;
    // Only top-level xf elements of cellXfs are recorded; xf in cellStyleXfs is ignored because
    // only cellXfs sets in_xfs.
    if (!t.closing && l == "cellXfs") {
      if (t.empty) return core::fail("the style sheet has no cell formats");
      in_xfs = true;
      continue;
    }
    if (in_xfs) {
      if (t.closing && l == "cellXfs") {
        xfs_end = t.start;
        in_xfs = false;
      } else if (!t.closing && l == "xf" && depth_in_xfs == 0) {
        xf_tags.emplace_back(t.start, t.end);
        if (!t.empty) ++depth_in_xfs;
      } else if (t.closing && l == "xf") {
        --depth_in_xfs;
      }
    }
  }
  if (xfs_end == std::string_view::npos) return core::fail("the style sheet has no cell formats");
  std::string fmts, xfs;
  std::vector<std::string> made_xfs;  // a new format may build on one made before it
  for (const auto& s : styles) {
    // Bases index the file's xfs followed by those made so far: with 5 in the file, base 5 is the
    // first new format, and base 7 fails until a third one exists.
    if (s.base < 0 || static_cast<std::size_t>(s.base) >= xf_tags.size() + made_xfs.size())
      return core::fail("a new cell format names a base that does not exist");
    std::string_view base_xf;
    if (static_cast<std::size_t>(s.base) < xf_tags.size()) {
      Tag bt;
      next_tag(xml, xf_tags[s.base].first, bt);
      auto end = bt.empty ? bt.end : element_end(xml, bt);
      if (end == std::string_view::npos) return core::fail("the style sheet is damaged");
      base_xf = std::string_view(xml).substr(bt.start, end - bt.start);
    } else {
      base_xf = made_xfs[s.base - xf_tags.size()];
    }
    // Ids below 164 are built-in number formats, so only higher ids with a code are written, each
    // once per call.
    if (s.num_fmt >= 164 && !s.code.empty() &&
        fmts.find("numFmtId=\"" + std::to_string(s.num_fmt) + "\"") == std::string::npos)
      fmts += "<" + prefix + "numFmt numFmtId=\"" + std::to_string(s.num_fmt) + "\" formatCode=\"" +
              text_escaped(s.code, true) + "\"/>";
    Tag bt;
    next_tag(base_xf, 0, bt);
    auto base_tag = base_xf.substr(0, bt.end);
    // Attributes set here replace the base's; std::map writes them in name order after the base's
    // remaining attributes.
    std::map<std::string, std::string> set = {{"numFmtId", std::to_string(s.num_fmt)},
                                              {"applyNumberFormat", "1"}};
    const std::string* made[3] = {&s.font, &s.fill, &s.border};
    static const char* ids[3][2] = {
        {"fontId", "applyFont"}, {"fillId", "applyFill"}, {"borderId", "applyBorder"}};
    for (int k = 0; k < 3; ++k) {
      if (made[k]->empty()) continue;
      if (lists[k].end == std::string_view::npos)
        return core::fail("the style sheet has no " + std::string(lists[k].local));
      KAVU_TRY(
          std::string element,
          style_element(*made[k], lists[k].local.substr(0, lists[k].local.size() - 1), prefix));
      // New fonts, fills and borders are numbered from the list's current count: with 3 fonts the
      // new one gets fontId 3 and the next 4.
      set[ids[k][0]] = std::to_string(lists[k].count++);
      set[ids[k][1]] = "1";
      lists[k].added += element;
    }
    std::string tag = "<" + prefix + "xf";
    for (auto& a : tag_attrs(base_tag))
      if (!set.count(a.name) && !(s.alignment && a.name == "applyAlignment")) tag += a.raw;
    for (auto& [name, value] : set) tag += " " + name + "=\"" + value + "\"";
    if (s.alignment && !s.alignment->empty()) tag += " applyAlignment=\"1\"";
    // The base's children (alignment, protection) stay unless the alignment is replaced.
    std::string children;
    if (!bt.empty) {
      Tag c;
      for (std::size_t p = bt.end; next_tag(base_xf, p, c);) {
        if (c.closing) {
          p = c.end;
          continue;
        }
        auto cend = c.empty ? c.end : element_end(base_xf, c);
        if (cend == std::string_view::npos) return core::fail("the style sheet is damaged");
        if (!(s.alignment && local_of(c.name) == "alignment"))
          children.append(base_xf.substr(c.start, cend - c.start));
        p = cend;
      }
    }
    if (s.alignment && !s.alignment->empty()) {
      KAVU_TRY(std::string element, style_element(*s.alignment, "alignment", prefix));
      children = element + children;  // alignment comes before protection
    }
    made_xfs.push_back(children.empty() ? tag + "/>"
                                        : tag + ">" + children + "</" + prefix + "xf>");
    xfs += made_xfs.back();
  }
  // Spliced from the end backwards so that earlier offsets stay good.
  struct Insert {
    std::size_t at;
    std::string text;
  };
  std::vector<Insert> inserts = {{xfs_end, xfs}};
  for (auto& list : lists)
    if (!list.added.empty()) inserts.push_back({list.end, list.added});
  if (!fmts.empty()) {
    if (fmts_end != std::string_view::npos)
      inserts.push_back({fmts_end, fmts});
    else
      inserts.push_back({fonts_start != std::string_view::npos ? fonts_start : root_start,
                         "<" + prefix + "numFmts>" + fmts + "</" + prefix + "numFmts>"});
  }
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const Insert& a, const Insert& b) { return a.at > b.at; });
  std::string out(xml);
  for (auto& in : inserts) out.insert(in.at, in.text);
  // Readers check the count attributes against the elements.
  set_count(out, "cellXfs", xf_tags.size() + styles.size());
  for (auto& list : lists)
    if (!list.added.empty()) set_count(out, list.local, list.count);
  // "numFmt " after "<" or a prefix's ":" matches the element itself but neither numFmts nor
  // numFmtId.
  if (!fmts.empty()) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = out.find("numFmt ", at)) != std::string::npos; ++at)
      if (out[at - 1] == '<' || out[at - 1] == ':') ++n;
    set_count(out, "numFmts", n);
  }
  return out;
}

}  // namespace

// "cell" gets the macro-enabled type; an unknown format gives an empty string.
std::string main_content_type(std::string_view format) {
  if (format == "xlsx")
    return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
  if (format == "xltx")
    return "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
  if (format == "xlsm" || format == "cell")
    return "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
  if (format == "xltm") return "application/vnd.ms-excel.template.macroEnabled.main+xml";
  return {};
}

// Only rows holding edits are rewritten; other rows and cells are copied byte for byte.
// removed_formula is set but never cleared, so it can gather over several sheets.
Result<std::string> patch_sheet_xml(std::string_view x, std::vector<CellEdit> edits,
                                    bool& removed_formula) {
  // Stable sorting keeps edits of one cell in their given order, so the loop below keeps the last.
  std::stable_sort(edits.begin(), edits.end(), [](const CellEdit& a, const CellEdit& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  // The last edit of a cell wins.
  std::vector<CellEdit> uniq;
  for (auto& e : edits) {
    if (e.row < 0 || e.row >= kMaxRows || e.col < 0 || e.col >= kMaxCols)
      return core::fail("an edited cell lies outside the sheet");
    if (!uniq.empty() && uniq.back().row == e.row && uniq.back().col == e.col)
      uniq.back() = std::move(e);
    else
      uniq.push_back(std::move(e));
  }

  Tag t;
  std::size_t pos = 0;
  std::string prefix;
  std::size_t data_open = std::string_view::npos, data_inner = 0, data_close = 0;
  bool data_empty = false;
  // The scan stops at the sheetData start tag and the row scan continues from there.
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    if (prefix.empty() && local_of(t.name) == "worksheet") {
      auto c = t.name.find(':');
      if (c != std::string_view::npos) prefix = std::string(t.name.substr(0, c + 1));
    }
    if (local_of(t.name) == "sheetData") {
      data_open = t.start;
      data_inner = t.end;
      data_empty = t.empty;
      break;
    }
  }
  if (data_open == std::string_view::npos) return core::fail("the worksheet has no cell table");

  std::vector<RowSpan> rows;
  if (!data_empty) {
    std::int32_t next_row = 0;
    RowSpan* row = nullptr;
    std::int32_t next_col = 0;
    bool closed = false;
    while (next_tag(x, pos, t)) {
      pos = t.end;
      auto l = local_of(t.name);
      if (t.closing && l == "sheetData") {
        data_close = t.start;
        closed = true;
        break;
      }
      if (l == "row") {
        if (t.closing) {
          if (row) row->end = t.end;
          row = nullptr;
          continue;
        }
        auto attrs = tag_attrs(x.substr(t.start, t.end - t.start));
        auto r = attr_value(attrs, "r");
        // A row without r follows the previous one, starting at 0: rows r="3", none, r="7" get
        // indices 2, 3, 6.
        std::int64_t idx = r.empty() ? next_row : to_int(r, 0) - 1;
        if (idx < 0 || idx >= kMaxRows) return core::fail("row number out of range");
        rows.push_back({static_cast<std::int32_t>(idx), t.start, t.end, t.end, t.empty, {}});
        next_row = static_cast<std::int32_t>(idx) + 1;
        next_col = 0;
        row = t.empty ? nullptr : &rows.back();
        continue;
      }
      if (l == "c" && !t.closing && row) {
        CellSpan c;
        c.start = t.start;
        c.start_tag = x.substr(t.start, t.end - t.start);
        auto attrs = tag_attrs(c.start_tag);
        auto r = attr_value(attrs, "r");
        CellRef ref;
        if (!r.empty()) {
          if (!parse_cell_ref(r, ref)) return core::fail("bad cell reference");
          c.col = ref.col;
        } else {
          // A cell without r takes the column after the previous cell in its row.
          c.col = next_col;
        }
        next_col = c.col + 1;
        if (t.empty) {
          c.end = t.end;
        } else {
          Tag inner;
          std::size_t p2 = t.end;
          bool done = false;
          // The cell ends at the first closing tag with its exact name; an f inside marks the
          // formula.
          while (next_tag(x, p2, inner)) {
            p2 = inner.end;
            if (!inner.closing && local_of(inner.name) == "f") c.has_formula = true;
            if (inner.closing && inner.name == t.name) {
              done = true;
              break;
            }
          }
          if (!done) return core::fail("a cell is not closed");
          c.end = p2;
          pos = p2;
        }
        row->cells.push_back(c);
      }
    }
    if (!closed) return core::fail("the cell table is not closed");
  }

  // Emits rows for edits below stop and advances i past them. A row holding only clears without a
  // style yields no element. Edits in rows 2 and 7 with stop 5 give <row r="3"> with its cells and
  // leave i at the row-7 edit.
  auto new_row = [&](std::size_t& i, std::int32_t stop) {
    std::string out;
    while (i < uniq.size() && uniq[i].row < stop) {
      std::int32_t r = uniq[i].row;
      std::string cells;
      for (; i < uniq.size() && uniq[i].row == r; ++i)
        if (uniq[i].kind != CellEdit::Kind::kClear || uniq[i].style > 0)
          cells += cell_xml(prefix, uniq[i], "", uniq[i].style);
      if (!cells.empty())
        out += "<" + prefix + "row r=\"" + std::to_string(r + 1) + "\">" + cells + "</" + prefix +
               "row>";
    }
    return out;
  };

  std::string out;
  out.reserve(x.size() + uniq.size() * 64);
  std::size_t ei = 0;
  // A self-closing <sheetData/> is replaced whole by one holding all the new rows.
  if (data_empty) {
    out.append(x.substr(0, data_open));
    std::string body = new_row(ei, kMaxRows);
    out += "<" + prefix + "sheetData>" + body + "</" + prefix + "sheetData>";
    out.append(x.substr(data_inner));
    return out;
  }
  std::size_t copied = 0;
  for (auto& row : rows) {
    // An existing row is touched only when the next pending edit lies at or before it.
    bool edited = ei < uniq.size() && uniq[ei].row <= row.index;
    if (!edited) continue;
    out.append(x.substr(copied, row.start - copied));
    // Rows for edits that fall between the previous row and this one go right before this row's
    // start tag.
    out += new_row(ei, row.index);
    copied = row.start;
    if (ei >= uniq.size() || uniq[ei].row != row.index) continue;
    // Rewrite this row: its start tag without the spans hint, its cells merged with the edits.
    auto attrs = tag_attrs(x.substr(row.start, row.tag_end - row.start));
    std::string start = "<" + prefix + "row";
    for (auto& a : attrs)
      if (a.name != "spans") start += a.raw;
    out += start + ">";
    std::size_t from = row.tag_end;
    // An edit's style of 0 or more wins; below 0 the old cell's s is kept. Old attributes other
    // than r, t and s carry over. A clear left with no style and no kept attribute writes nothing,
    // removing the cell.
    auto emit_edit = [&](const CellEdit& e, std::string_view old_tag) {
      std::int32_t style = e.style;
      std::string keep;
      if (!old_tag.empty()) {
        for (auto& a : tag_attrs(old_tag)) {
          if (a.name == "s" && style < 0)
            style = static_cast<std::int32_t>(to_int(a.value, 0));
          else if (a.name != "r" && a.name != "t" && a.name != "s")
            keep += a.raw;
        }
      }
      if (e.kind == CellEdit::Kind::kClear && style <= 0 && keep.empty()) return;
      out += cell_xml(prefix, e, keep, style);
    };
    // Edits and existing cells are merged by column, so new cells land in column order among the
    // old ones.
    for (auto& c : row.cells) {
      while (ei < uniq.size() && uniq[ei].row == row.index && uniq[ei].col < c.col)
        emit_edit(uniq[ei++], {});
      out.append(x.substr(from, c.start - from));
      if (ei < uniq.size() && uniq[ei].row == row.index && uniq[ei].col == c.col) {
        if (c.has_formula) removed_formula = true;
        emit_edit(uniq[ei++], c.start_tag);
      } else {
        out.append(x.substr(c.start, c.end - c.start));
      }
      from = c.end;
    }
    while (ei < uniq.size() && uniq[ei].row == row.index) emit_edit(uniq[ei++], {});
    // A self-closing row was reopened above and gets its end tag here; otherwise the tail after
    // the last cell, with </row>, is copied.
    if (row.empty) {
      out += "</" + prefix + "row>";
      copied = row.tag_end;
    } else {
      out.append(x.substr(from, row.end - from));
      copied = row.end;
    }
  }
  // Edits past the last existing row become new rows just before </sheetData>.
  out.append(x.substr(copied, data_close - copied));
  out += new_row(ei, kMaxRows);
  out.append(x.substr(data_close));
  return out;
}

// Every later step reads the staged copy made by the structure edits, and all changed parts go out
// in one pass over the zip entries.
Result<core::Bytes> patch_workbook(core::ByteView original, const std::vector<SheetEdit>& edits,
                                   const PatchOptions& options) {
  // Parts keep the compression they had; parts made by the structure edits are compressed.
  std::map<std::string, bool> compressed;
  core::Bytes staged;
  if (!options.structure.empty()) {
    KAVU_TRY(core::ZipReader first, core::ZipReader::open(original));
    // The original's compression is recorded here, before the staged copy replaces it.
    for (const auto& entry : first.entries()) compressed[entry.name] = entry.method != 0;
    KAVU_TRY(staged, apply_structure(original, options.structure));
    original = core::ByteView(staged.data(), staged.size());
  }
  KAVU_TRY(core::ZipReader zip, core::ZipReader::open(original));
  KAVU_TRY(std::string wb_part, workbook_part(zip));
  KAVU_TRY(core::Bytes wb_bytes, zip.read(wb_part));
  KAVU_TRY(core::XmlNode wb_doc, core::parse_xml(core::xml_text(wb_bytes)));
  const core::XmlNode* wb = &wb_doc;
  if (!wb) return core::fail("the main part is not a workbook");
  auto rels_path = core::rels_path_for(wb_part);
  KAVU_TRY(core::Bytes rels_bytes, zip.read(rels_path));
  KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(rels_bytes)));
  // parts is indexed by sheet position; a sheet whose relationship is missing or does not resolve
  // keeps an empty entry so later positions stay aligned, and an edit naming it fails.
  std::vector<std::string> parts;
  if (auto* sheets = first_child(*wb, "sheets"))
    for_each_element(*sheets, [&](const core::XmlNode& s) {
      if (s.local != "sheet") return;
      std::string part;
      for (auto& r : rels)
        if (r.id == attr_local(s, "id")) {
          auto p = core::resolve_target(wb_part, r.target);
          if (p) part = *p;
        }
      parts.push_back(part);
    });

  std::map<std::string, std::string> replaced;
  bool removed_formula = false;
  bool any = false;
  for (auto& e : edits) {
    if (e.cells.empty()) continue;
    if (e.sheet < 0 || static_cast<std::size_t>(e.sheet) >= parts.size() || parts[e.sheet].empty())
      return core::fail("an edit names a sheet the workbook does not have");
    const auto& part = parts[e.sheet];
    std::string text;
    // A sheet already patched by an earlier edit is patched again from its new text, so edits of
    // one sheet stack.
    if (auto it = replaced.find(part); it != replaced.end())
      text = it->second;
    else {
      KAVU_TRY(core::Bytes b, zip.read(part));
      if (!core::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())))
        return core::fail("the worksheet is not UTF-8 and cannot be patched");
      text.assign(b.begin(), b.end());
    }
    KAVU_TRY(std::string patched, patch_sheet_xml(text, e.cells, removed_formula));
    replaced[part] = std::move(patched);
    any = true;
  }

  // A calculation chain naming a cell whose formula is gone makes readers repair the file; the
  // chain is only a hint, so it is dropped and rebuilt by the next program that calculates.
  std::string calc_chain;
  if (removed_formula) {
    for (auto& r : rels)
      if (r.type.size() >= 10 && r.type.substr(r.type.size() - 10) == "/calcChain") {
        auto p = core::resolve_target(wb_part, r.target);
        if (p) calc_chain = *p;
      }
  }
  if (!calc_chain.empty()) {
    std::string rel_text(rels_bytes.begin(), rels_bytes.end());
    // The relationship is found by substring; the Override by "/", the part path and a closing
    // quote, that is by its PartName.
    replaced[rels_path] = drop_elements(rel_text, "Relationship", "calcChain");
    KAVU_TRY(core::Bytes ct, zip.read("[Content_Types].xml"));
    std::string ct_text(ct.begin(), ct.end());
    replaced["[Content_Types].xml"] = drop_elements(ct_text, "Override", "/" + calc_chain + "\"");
  }
  if (!options.new_styles.empty()) {
    const core::Relationship* styles = nullptr;
    for (auto& r : rels)
      if (r.type.size() >= 7 && r.type.substr(r.type.size() - 7) == "/styles") styles = &r;
    if (!styles) return core::fail("the workbook has no style sheet for new cell formats");
    KAVU_TRY(std::string path, core::resolve_target(wb_part, styles->target));
    KAVU_TRY(core::Bytes b, zip.read(path));
    KAVU_TRY(replaced[path], with_new_styles(std::string(b.begin(), b.end()), options.new_styles));
  }
  std::string vba;
  if (options.drop_vba)
    for (auto& r : rels)
      if (r.type.size() >= 11 && r.type.substr(r.type.size() - 11) == "/vbaProject") {
        auto p = core::resolve_target(wb_part, r.target);
        if (p) vba = *p;
      }
  // Both texts start from any version already in replaced, so the calc chain removal above is kept
  // when the VBA project is dropped or the main type changes too.
  if (!calc_chain.empty() || !vba.empty() || !options.main_type.empty()) {
    std::string rel_text = replaced.count(rels_path)
                               ? replaced[rels_path]
                               : std::string(rels_bytes.begin(), rels_bytes.end());
    if (!vba.empty()) rel_text = drop_elements(rel_text, "Relationship", "vbaProject");
    replaced[rels_path] = rel_text;
    std::string ct_text;
    if (replaced.count("[Content_Types].xml"))
      ct_text = replaced["[Content_Types].xml"];
    else {
      KAVU_TRY(core::Bytes ct, zip.read("[Content_Types].xml"));
      ct_text.assign(ct.begin(), ct.end());
    }
    if (!vba.empty()) ct_text = drop_elements(ct_text, "Override", "/" + vba + "\"");
    if (!options.main_type.empty()) {
      // The workbook's Override names its content type; only that attribute changes.
      std::string needle = "PartName=\"/" + wb_part + "\"";
      auto at = ct_text.find(needle);
      if (at == std::string::npos) return core::fail("the package does not type its workbook part");
      // The ContentType found must lie inside the same tag as the PartName, between its "<" and
      // ">".
      auto open = ct_text.rfind('<', at);
      auto close = ct_text.find('>', at);
      auto type = ct_text.find("ContentType=\"", open);
      if (open == std::string::npos || close == std::string::npos || type == std::string::npos ||
          type > close)
        return core::fail("the package does not type its workbook part");
      auto vstart = type + 13;
      auto vend = ct_text.find('"', vstart);
      ct_text.replace(vstart, vend - vstart, options.main_type);
    }
    replaced["[Content_Types].xml"] = ct_text;
  }
  // Set only when some cell changed. It reads the workbook from the zip, so it must run before the
  // page edits, which read the workbook from replaced and so keep this change.
  if (any && options.full_calc_on_load) {
    std::string text(wb_bytes.begin(), wb_bytes.end());
    replaced[wb_part] = with_full_calc(text);
  }

  if (!options.pages.empty())
    KAVU_CHECK(apply_page_edits(zip, wb_part, parts, options.pages, replaced));

  core::ZipWriter out;
  // Calc chain and VBA parts are left out, and replaced parts are compressed. Other parts keep
  // their method: the entry's own without structure edits, else the original's by name, with parts
  // made by the structure edits compressed.
  for (const auto& entry : zip.entries()) {
    if (!calc_chain.empty() && entry.name == calc_chain) continue;
    if (!vba.empty() && entry.name == vba) continue;
    if (auto it = replaced.find(entry.name); it != replaced.end()) {
      out.add(entry.name, core::as_bytes(it->second), true);
      continue;
    }
    KAVU_TRY(core::Bytes data, zip.read(entry));
    auto was = compressed.find(entry.name);
    out.add(entry.name, data, options.structure.empty() ? entry.method != 0 : was == compressed.end() || was->second);
  }
  return out.finish();
}

}  // namespace kavu::sheet
