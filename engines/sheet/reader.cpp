/*
 * Reads a spreadsheet package into a Workbook. ODS and binary workbooks go to their own readers;
 * the XML flavour is read here. read_workbook finds the main part through the package
 * relationships. It then loads the theme, styles and shared strings through the workbook's
 * relationships, in that order: styles resolve colours against the theme, and cells need both the
 * style list and the strings. Each sheet entry is resolved to its part, its tables are read from
 * the sheet's relationships, and its markup is streamed through SheetParser, which draws on one
 * cell budget shared by all sheets.
 */
#include "sheet/reader.hpp"

#include <map>

#include "core/opc.hpp"
#include "core/xml.hpp"
#include "sheet/ods.hpp"
#include "sheet/refs.hpp"
#include "sheet/styles.hpp"
#include "sheet/xlsb.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

using core::Result;
using core::Status;
using core::XmlReader;
using Ev = core::XmlReader::Event;

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Reads a part and decodes its bytes to text before any XML parsing.
Result<std::string> part_text(const core::ZipReader& zip, std::string_view name) {
  KAVU_TRY(core::Bytes bytes, zip.read(name));
  return core::xml_text(bytes);
}

// A part without a relationships part has no relationships, which is not an error; the name ""
// asks for the package-level relationships.
Result<std::vector<core::Relationship>> rels_of(const core::ZipReader& zip, std::string_view part) {
  auto path = core::rels_path_for(part);
  if (!zip.find(path)) return std::vector<core::Relationship>{};
  KAVU_TRY(std::string text, part_text(zip, path));
  return core::parse_relationships(text);
}

// The text of an <si> or <is> element (its runs; phonetic runs left out). The reader stands on
// the element's start.
Result<std::string> rich_text(XmlReader& r) {
  std::string out;
  // The loop ends on the end tag that brings the depth back below the element the reader started
  // on.
  std::size_t base = r.depth();
  // Non-zero while inside an rPh or phoneticPr, so text of a <t> nested in it is left out.
  std::size_t phonetic = 0;  // depth of an rPh being skipped
  bool in_t = false;
  while (true) {
    KAVU_TRY(Ev e, r.next());
    if (e == Ev::kEof) return core::fail("XML ends inside a string");
    if (e == Ev::kStart) {
      // Only the outermost phonetic element is recorded; nested starts inside it leave the depth
      // alone.
      if (!phonetic && (r.local() == "rPh" || r.local() == "phoneticPr")) phonetic = r.depth();
      // Reset on every start tag, so only text directly inside a <t> counts. For
      // <si><r><t>ab</t></r><rPh><t>x</t></rPh></si> the result is "ab".
      in_t = !phonetic && r.local() == "t";
    } else if (e == Ev::kText) {
      if (in_t) out += r.text();
    } else if (e == Ev::kEnd) {
      if (phonetic && r.depth() + 1 == phonetic) phonetic = 0;
      in_t = false;
      if (r.depth() + 1 == base) return out;
    }
  }
}

// One entry per <si> in document order, so the index a cell of type "s" holds points straight into
// the result.
Result<std::vector<std::string>> read_shared_strings(std::string_view xml) {
  std::vector<std::string> out;
  XmlReader r(xml);
  while (true) {
    KAVU_TRY(Ev e, r.next());
    if (e == Ev::kEof) break;
    if (e == Ev::kStart && r.local() == "si") {
      KAVU_TRY(std::string s, rich_text(r));
      out.push_back(std::move(s));
    }
  }
  return out;
}

// The anchor of a shared formula: its cell and its text, from which later cells with the same si
// are shifted.
struct SharedFormula {
  std::int32_t row, col;
  std::string text;
};

// How many cell elements a sheet's markup holds, prefixed or not ("<c " and "<x:c ").
std::size_t count_cells(std::string_view xml) {
  std::size_t n = 0;
  for (auto at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    // Looks at up to eight characters after '<' and drops any namespace prefix. The test below
    // then counts "c " or "c>" but not "col", "cfRule" or an end tag "</c>".
    auto name = xml.substr(at + 1, 8);
    if (auto colon = name.find(':'); colon != std::string_view::npos && colon + 1 < name.size())
      name.remove_prefix(colon + 1);
    if (name.size() >= 2 && name[0] == 'c' && (name[1] == ' ' || name[1] == '>' || name[1] == '/'))
      ++n;
  }
  return n;
}

// Streams one worksheet's markup into a Sheet. row_ and col_ hold the last row and cell seen, so
// elements without an r attribute get the next position. shared_ holds this sheet's shared-formula
// anchors. cells_left_ refers to the budget the caller shares across all sheets.
class SheetParser {
 public:
  SheetParser(Sheet& sheet, const std::vector<std::string>& strings, const Styles& styles,
              const Theme& theme, std::size_t& cells_left)
      : s_(sheet), strings_(strings), styles_(styles), theme_(theme), cells_left_(cells_left) {}

  Status parse(std::string_view xml) {
    // Room for every cell at once: growing a vector of a million cells step by step copies
    // them over and over.
    s_.cells.reserve(std::min(cells_left_, count_cells(xml)));
    XmlReader r(xml);
    // Only the first sheetView sets the grid lines; later views are skipped whole, panes included.
    bool view_seen = false;
    while (true) {
      KAVU_TRY(Ev e, r.next());
      if (e == Ev::kEof) return {};
      if (e != Ev::kStart) continue;
      const std::string& n = r.local();
      if (n == "tabColor") {
        core::XmlNode c;
        c.attrs = r.attrs();
        s_.tab_color = resolve_color(c, theme_);
      } else if (n == "sheetView") {
        if (view_seen) {
          KAVU_CHECK(r.skip_element());
          continue;
        }
        view_seen = true;
        s_.grid_lines = to_bool(attr_of(r, "showGridLines"), true);
      } else if (n == "pane") {
        auto state = attr_of(r, "state");
        // Only frozen panes record a split; a plain split pane leaves the frozen counts unchanged.
        if (state == "frozen" || state == "frozenSplit") {
          s_.frozen_cols = static_cast<std::int32_t>(to_double(attr_of(r, "xSplit"), 0));
          s_.frozen_rows = static_cast<std::int32_t>(to_double(attr_of(r, "ySplit"), 0));
        }
      } else if (n == "sheetFormatPr") {
        s_.default_row_height = to_double(attr_of(r, "defaultRowHeight"), 15);
        s_.default_col_width = to_double(attr_of(r, "defaultColWidth"), 0);
        s_.base_col_width = to_double(attr_of(r, "baseColWidth"), 8);
      } else if (n == "col") {
        Column c;
        // Markup columns are 1-based and become 0-based here. max defaults to min, so min="1"
        // alone gives min 0, max 0.
        c.min = static_cast<std::int32_t>(to_int(attr_of(r, "min"), 1)) - 1;
        c.max = static_cast<std::int32_t>(to_int(attr_of(r, "max"), c.min + 1)) - 1;
        c.width = to_double(attr_of(r, "width"), 0);
        c.hidden = to_bool(attr_of(r, "hidden"));
        c.style = static_cast<std::int32_t>(to_int(attr_of(r, "style"), 0));
        // Spans that are reversed or out of range are dropped without an error.
        if (c.min >= 0 && c.max >= c.min && c.max < kMaxCols) s_.cols.push_back(c);
      } else if (n == "row") {
        // A row without r follows the previous one: row_ starts at -1, so the first unnumbered row
        // gets -1 + 2 - 1 = 0.
        auto ri = to_int(attr_of(r, "r"), row_ + 2) - 1;
        if (ri < 0 || ri >= kMaxRows) return core::fail("row number out of range");
        row_ = static_cast<std::int32_t>(ri);
        // Reset so the first unnumbered cell of the row lands in column 0.
        col_ = -1;
        Row row;
        row.index = row_;
        if (to_bool(attr_of(r, "customHeight")) || !attr_of(r, "ht").empty())
          row.height = to_double(attr_of(r, "ht"), 0);
        row.hidden = to_bool(attr_of(r, "hidden"));
        if (to_bool(attr_of(r, "customFormat")))
          row.style = static_cast<std::int32_t>(to_int(attr_of(r, "s"), 0));
        // Only rows with a height, hidden flag or style are kept; other rows exist only through
        // their cells.
        if (row.height > 0 || row.hidden || row.style >= 0) s_.rows.push_back(row);
      } else if (n == "c") {
        KAVU_CHECK(cell(r));
      } else if (n == "mergeCell") {
        CellRef a, b;
        if (parse_range_ref(attr_of(r, "ref"), a, b))
          s_.merges.push_back({a.row, a.col, b.row, b.col});
      } else if (n == "autoFilter") {
        CellRef a, b;
        if (parse_range_ref(attr_of(r, "ref"), a, b)) s_.auto_filter = {a.row, a.col, b.row, b.col};
        // Skipped after reading ref so that its children are not taken for sheet content.
        KAVU_CHECK(r.skip_element());
      } else if (n == "drawing") {
        s_.drawing_rel = std::string(attr_of(r, "id"));
      } else if (n == "pageSetUpPr" || n == "pageMargins" || n == "printOptions" ||
                 n == "pageSetup") {
        read_page_element(r, s_.page);
      } else if (is_print_extra(n)) {
        KAVU_CHECK(read_print_extra(r, s_.page.extras));
      } else if (n == "extLst" || n == "AlternateContent" || n == "conditionalFormatting" ||
                 n == "dataValidations") {
        // Skipped whole so that nothing nested inside them is read as cells, columns or rows.
        KAVU_CHECK(r.skip_element());
      }
    }
  }

 private:
  Status cell(XmlReader& r) {
    Cell c;
    auto ref = attr_of(r, "r");
    CellRef at;
    if (!ref.empty()) {
      if (!parse_cell_ref(ref, at)) return core::fail("bad cell reference " + std::string(ref));
      c.row = at.row;
      c.col = at.col;
    } else {
      // A cell before any row element goes to row 0; otherwise it takes the current row and the
      // column after the last cell.
      c.row = row_ < 0 ? 0 : row_;
      c.col = col_ + 1;
      if (c.col >= kMaxCols) return core::fail("too many cells in a row");
    }
    col_ = c.col;
    c.style = static_cast<std::int32_t>(to_int(attr_of(r, "s"), 0));
    // Style indices outside the style list fall back to 0.
    if (c.style < 0 || static_cast<std::size_t>(c.style) >= styles_.xfs.size()) c.style = 0;
    std::string t(attr_of(r, "t"));
    std::string value;
    bool have_value = false;
    std::string ftype, fref, fsi;
    bool have_formula = false;
    std::string ftext;
    std::size_t base = r.depth();
    while (true) {
      KAVU_TRY(Ev e, r.next());
      if (e == Ev::kEof) return core::fail("XML ends inside a cell");
      // The end tag of this <c> itself, one level below the depth it was opened at.
      if (e == Ev::kEnd && r.depth() + 1 == base) break;
      if (e != Ev::kStart) continue;
      if (r.local() == "v") {
        KAVU_TRY(value, r.element_text());
        have_value = true;
      } else if (r.local() == "f") {
        have_formula = true;
        ftype = std::string(attr_of(r, "t"));
        fref = std::string(attr_of(r, "ref"));
        fsi = std::string(attr_of(r, "si"));
        KAVU_TRY(ftext, r.element_text());
      } else if (r.local() == "is") {
        KAVU_TRY(value, rich_text(r));
        have_value = true;
      } else {
        KAVU_CHECK(r.skip_element());
      }
    }
    if (have_formula) {
      // The first cell that brings text for an si becomes the anchor. Later cells with an empty
      // <f> and that si get the anchor's text moved by their offset: an anchor at B2 and a cell at
      // B4 shift it by 2 rows and 0 columns. A cell with its own text replaces the anchor.
      if (ftype == "shared" && !fsi.empty()) {
        auto it = shared_.find(fsi);
        if (!ftext.empty() || it == shared_.end()) {
          shared_[fsi] = {c.row, c.col, ftext};
          c.formula = ftext;
        } else {
          c.formula =
              shift_formula(it->second.text, c.row - it->second.row, c.col - it->second.col);
        }
      } else {
        c.formula = ftext;
        if (ftype == "array") {
          c.array = true;
          c.array_ref = fref;
        }
      }
    }
    // A cell with neither value nor formula is dropped unless it has a non-default style.
    if (!have_value && c.formula.empty()) {
      if (c.style == 0) return {};
      c.type = CellType::kString;  // a styled blank: drawn with its fill and borders
      c.text.clear();
      c.number = 0;
      t = "blank";
    }
    // The value is an index into the shared strings; an index out of range leaves the text empty.
    if (t == "s") {
      auto i = to_int(value, -1);
      c.type = CellType::kString;
      if (i >= 0 && static_cast<std::size_t>(i) < strings_.size()) c.text = strings_[i];
    } else if (t == "str" || t == "inlineStr") {
      c.type = CellType::kString;
      c.text = value;
    } else if (t == "b") {
      c.type = CellType::kBool;
      c.number = value == "1" || value == "true" ? 1 : 0;
    } else if (t == "e") {
      c.type = CellType::kError;
      c.text = value;
    } else if (t == "d") {
      c.type = CellType::kDate;
      c.text = value;
    } else if (t == "blank") {
      c.type = CellType::kString;
      c.number = -1;  // marks "no value" for the view
    } else {
      c.type = CellType::kNumber;
      c.number = to_double(value, 0);
      if (!have_value) c.number = 0;
    }
    // Checked per cell across every sheet, so going over the budget fails the whole read rather
    // than cutting a sheet short.
    if (cells_left_ == 0)
      return core::fail("the workbook has more cells than this editor can hold");
    --cells_left_;
    s_.cells.push_back(std::move(c));
    return {};
  }

  Sheet& s_;
  const std::vector<std::string>& strings_;
  const Styles& styles_;
  const Theme& theme_;
  std::size_t& cells_left_;
  std::int32_t row_ = -1, col_ = -1;
  std::map<std::string, SharedFormula> shared_;
};

// The first internal relationship whose type ends with tail; external targets are passed over.
const core::Relationship* rel_by_type(const std::vector<core::Relationship>& rels,
                                      std::string_view tail) {
  for (const auto& r : rels)
    if (!r.external && ends_with(r.type, tail)) return &r;
  return nullptr;
}

}  // namespace

Result<std::string> workbook_part(const core::ZipReader& zip) {
  KAVU_TRY(auto rels, rels_of(zip, ""));
  auto* doc = rel_by_type(rels, "/officeDocument");
  if (!doc) return core::fail("not a spreadsheet package: no main part");
  return core::resolve_target("", doc->target);
}

Result<Workbook> read_workbook(core::ByteView package, core::Report& report,
                               const ReadLimits& limits) {
  KAVU_TRY(core::ZipReader zip, core::ZipReader::open(package, limits.zip));
  // ODS is recognised before any officeDocument relationship is looked for.
  if (is_ods(zip)) return read_ods(zip, report, limits.max_cells);
  KAVU_TRY(std::string wb_part, workbook_part(zip));
  if (!zip.find(wb_part)) return core::fail("the package has no workbook part " + wb_part);
  if (ends_with(wb_part, ".bin")) return read_xlsb(zip, wb_part, report, limits.max_cells);
  KAVU_TRY(std::string wb_text, part_text(zip, wb_part));
  KAVU_TRY(core::XmlNode wb_doc, core::parse_xml(wb_text));
  const core::XmlNode* wb = &wb_doc;
  if (!wb || wb->local != "workbook") return core::fail("the main part is not a workbook");
  KAVU_TRY(auto wb_rels, rels_of(zip, wb_part));

  Workbook book;
  // Chosen by whether the workbook's root element name carries a namespace prefix.
  book.prefix_note = wb->name.find(':') != std::string::npos ? "cell" : "xlsx";
  book.macro_enabled = rel_by_type(wb_rels, "/vbaProject") != nullptr;

  Theme theme;
  if (auto* rel = rel_by_type(wb_rels, "/theme")) {
    KAVU_TRY(std::string path, core::resolve_target(wb_part, rel->target));
    if (zip.find(path)) {
      KAVU_TRY(std::string text, part_text(zip, path));
      // A damaged theme is reported and the default theme kept, while a damaged styles part below
      // fails the read.
      auto doc = core::parse_xml(text);
      if (doc)
        theme = parse_theme(*doc);
      else
        report.damaged("theme", path, doc.message());
    }
  }
  if (auto* rel = rel_by_type(wb_rels, "/styles")) {
    KAVU_TRY(std::string path, core::resolve_target(wb_part, rel->target));
    if (zip.find(path)) {
      KAVU_TRY(std::string text, part_text(zip, path));
      KAVU_TRY(core::XmlNode doc, core::parse_xml(text));
      book.styles = parse_styles(doc, theme);
    }
  }
  // With no styles part, or one without cell formats, styles are built from an empty node, so the
  // workbook still gets parse_styles' defaults.
  if (book.styles.xfs.empty()) book.styles = parse_styles(core::XmlNode{}, theme);
  std::vector<std::string> strings;
  if (auto* rel = rel_by_type(wb_rels, "/sharedStrings")) {
    KAVU_TRY(std::string path, core::resolve_target(wb_part, rel->target));
    if (zip.find(path)) {
      KAVU_TRY(std::string text, part_text(zip, path));
      KAVU_TRY(strings, read_shared_strings(text));
    }
  }

  // One budget for all sheets, consumed by each SheetParser in turn.
  std::size_t cells_left = limits.max_cells;
  Status failed;
  // failed keeps the first error; every later callback returns at once, since the walk cannot be
  // stopped from inside.
  for_each_element(*wb, [&](const core::XmlNode& sec) {
    if (!failed) return;
    if (sec.local == "workbookPr") {
      book.date1904 = to_bool(attr_local(sec, "date1904"));
    } else if (sec.local == "bookViews") {
      if (auto* v = first_child(sec, "workbookView"))
        book.active_sheet = static_cast<std::int32_t>(to_int(attr_local(*v, "activeTab"), 0));
    } else if (sec.local == "definedNames") {
      for_each_element(sec, [&](const core::XmlNode& d) {
        if (d.local != "definedName") return;
        DefinedName name;
        name.name = std::string(attr_local(d, "name"));
        name.value = d.inner_text();
        name.sheet = static_cast<std::int32_t>(to_int(attr_local(d, "localSheetId"), -1));
        name.hidden = to_bool(attr_local(d, "hidden"));
        book.names.push_back(std::move(name));
      });
    } else if (sec.local == "sheets") {
      for_each_element(sec, [&](const core::XmlNode& sh) {
        if (!failed || sh.local != "sheet") return;
        Sheet sheet;
        sheet.name = std::string(attr_local(sh, "name"));
        sheet.state = std::string(attr_local(sh, "state", "visible"));
        std::string id(attr_local(sh, "id"));
        const core::Relationship* rel = nullptr;
        // If several relationships share the id, the last one wins.
        for (const auto& r : wb_rels)
          if (r.id == id) rel = &r;
        // A sheet without a part is reported and left out; the read goes on with the other sheets.
        if (!rel) {
          report.damaged("sheet", sheet.name, "the sheet names no part");
          return;
        }
        auto path = core::resolve_target(wb_part, rel->target);
        if (!path || !zip.find(*path)) {
          report.damaged("sheet", sheet.name, "the sheet's part is missing");
          return;
        }
        sheet.part = *path;
        if (ends_with(rel->type, "/chartsheet"))
          sheet.kind = "chartsheet";
        else if (ends_with(rel->type, "/dialogsheet"))
          sheet.kind = "dialogsheet";
        else if (ends_with(rel->type, "/xlMacrosheet") || ends_with(rel->type, "/macrosheet"))
          sheet.kind = "macrosheet";
        // An unreadable sheet part fails the whole read, unlike a missing one.
        auto text = part_text(zip, *path);
        if (!text) {
          failed = text.error();
          return;
        }
        // If the sheet's relationships cannot be read, its tables are skipped without a report.
        if (auto sheet_rels = rels_of(zip, *path); sheet_rels) {
          for (const auto& r : *sheet_rels) {
            if (r.external || !ends_with(r.type, "/table")) continue;
            auto table_path = core::resolve_target(*path, r.target);
            if (!table_path || !zip.find(*table_path)) continue;
            auto table_text = part_text(zip, *table_path);
            if (!table_text) continue;
            auto doc = core::parse_xml(*table_text);
            if (!doc) {
              report.damaged("table", *table_path, doc.message());
              continue;
            }
            Table t;
            // displayName is preferred, with name as the fallback.
            t.name = std::string(attr_local(*doc, "displayName", attr_local(*doc, "name")));
            // The index this sheet will take once pushed, which can differ from its entry's
            // position when earlier sheets were left out.
            t.sheet = static_cast<std::int32_t>(book.sheets.size());
            CellRef a, b;
            if (!parse_range_ref(attr_local(*doc, "ref"), a, b)) continue;
            t.ref = {a.row, a.col, b.row, b.col};
            t.header_rows =
                static_cast<std::int32_t>(to_int(attr_local(*doc, "headerRowCount"), 1));
            t.totals_rows =
                static_cast<std::int32_t>(to_int(attr_local(*doc, "totalsRowCount"), 0));
            if (auto* cols = first_child(*doc, "tableColumns"))
              for_each_element(*cols, [&](const core::XmlNode& c) {
                if (c.local == "tableColumn") t.columns.emplace_back(attr_local(c, "name"));
              });
            book.tables.push_back(std::move(t));
          }
        }
        SheetParser parser(sheet, strings, book.styles, theme, cells_left);
        auto st = parser.parse(*text);
        if (!st) {
          failed = core::fail(sheet.name + ": " + st.message());
          return;
        }
        if (!sheet.drawing_rel.empty())
          sheet.objects = read_sheet_drawing(zip, *path, sheet.drawing_rel, theme, report);
        book.sheets.push_back(std::move(sheet));
      });
    }
  });
  if (!failed) return failed.error();
  if (book.sheets.empty()) return core::fail("the workbook has no sheets");
  // An active tab outside the read sheets, including one shifted by skipped sheets, falls back to
  // the first sheet.
  if (book.active_sheet < 0 || static_cast<std::size_t>(book.active_sheet) >= book.sheets.size())
    book.active_sheet = 0;
  return book;
}

}  // namespace kavu::sheet
