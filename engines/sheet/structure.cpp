#include "sheet/structure.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "core/encoding.hpp"
#include "core/opc.hpp"
#include "core/zip.hpp"
#include "sheet/markup.hpp"
#include "sheet/model.hpp"
#include "sheet/reader.hpp"
#include "sheet/refs.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

using core::Result;
constexpr std::string_view kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr std::string_view kWorksheetContent =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// The parts of the package as they stand between edits.
struct Package {
  const core::ZipReader& zip;
  std::map<std::string, std::string> text;  // changed and new parts
  std::set<std::string> removed;
  std::vector<std::string> order;  // new parts, in the order they were made
  std::string wb_part, wb_rels;
  bool drop_calc_chain = false;

  Result<std::string> get(const std::string& name) {
    if (auto it = text.find(name); it != text.end()) return it->second;
    KAVU_TRY(core::Bytes b, zip.read(name));
    std::string text(b.begin(), b.end());
    // The edits work on the markup's bytes: a part in another encoding is refused, not garbled.
    if (!core::is_valid_utf8(text)) return core::fail("the part " + name + " is not UTF-8 and cannot be edited");
    return text;
  }
  void put(const std::string& name, std::string value) {
    if (!text.count(name) && !zip.find(name)) order.push_back(name);
    text[name] = std::move(value);
  }
};

// The direct children of the root element of x whose local name is `local`.
std::vector<Tag> children_named(std::string_view x, std::string_view parent, std::string_view local) {
  std::vector<Tag> out;
  Tag t;
  std::size_t pos = 0;
  int depth = -1;  // inside `parent` once 0
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (depth < 0) {
      if (!t.closing && local_of(t.name) == parent) {
        if (t.empty) return out;
        depth = 0;
      }
      continue;
    }
    if (t.closing) {
      if (depth == 0) return out;
      --depth;
      continue;
    }
    if (depth == 0 && local_of(t.name) == local) out.push_back(t);
    if (!t.empty) ++depth;
  }
  return out;
}

std::string splice(std::string_view x, std::size_t from, std::size_t to, std::string_view with) {
  std::string out(x.substr(0, from));
  out += with;
  out += x.substr(to);
  return out;
}

// The end of an element, or the end of the text when it is never closed (damaged markup gives
// damaged output, never a read past the text).
std::size_t end_of(std::string_view x, const Tag& t) {
  auto end = element_end(x, t);
  return end == std::string_view::npos ? x.size() : end;
}

// Removes the first element named `local` of a part whose attribute `attr` passes `match`.
core::Status drop_first(Package& p, const std::string& part, std::string_view local, std::string_view attr,
                        const std::function<bool(std::string_view)>& match) {
  KAVU_TRY(std::string text, p.get(part));
  Tag t;
  std::size_t pos = 0;
  while (next_tag(text, pos, t)) {
    pos = t.end;
    if (t.closing || local_of(t.name) != local) continue;
    if (!match(tag_attr(std::string_view(text).substr(t.start, t.end - t.start), attr))) continue;
    p.put(part, splice(text, t.start, end_of(text, t), ""));
    return {};
  }
  return {};
}

// A part's own Override in the content types goes with it.
core::Status drop_override(Package& p, const std::string& part) {
  return drop_first(p, "[Content_Types].xml", "Override", "PartName", [&](std::string_view v) { return v == "/" + part; });
}

Result<std::string> sheet_part(Package& p, std::int32_t index) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  if (index < 0 || static_cast<std::size_t>(index) >= sheets.size())
    return core::fail("an edit names a sheet the workbook does not have");
  auto attrs = tag_attrs(std::string_view(wb).substr(sheets[index].start, sheets[index].end - sheets[index].start));
  std::string id;
  for (auto& a : attrs)
    if (local_of(a.name) == "id" && a.name.find(':') != std::string::npos) id = a.value;
  KAVU_TRY(std::string rels_text, p.get(p.wb_rels));
  KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(core::as_bytes(rels_text))));
  for (auto& r : rels)
    if (r.id == id) return core::resolve_target(p.wb_part, r.target);
  return core::fail("a sheet has no part");
}

// Renumbers localSheetId, activeTab and firstSheet after a sheet moved: map(old) -> new, or -1
// for a deleted sheet (its local names go).
std::string renumber_sheets(std::string_view wb, const std::function<std::int32_t(std::int32_t)>& map) {
  std::string out;
  std::size_t copied = 0, pos = 0;
  Tag t;
  while (next_tag(wb, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    std::string_view tag = wb.substr(t.start, t.end - t.start);
    std::string changed;
    if (l == "definedName") {
      auto attrs = tag_attrs(tag);
      auto v = attr_value(attrs, "localSheetId");
      if (v.empty()) continue;
      auto n = map(static_cast<std::int32_t>(to_int(v, 0)));
      if (n < 0) {
        auto end = element_end(wb, t);
        if (end == std::string_view::npos) continue;
        out.append(wb.substr(copied, t.start - copied));
        copied = end;
        pos = end;
        continue;
      }
      std::string s = std::to_string(n);
      changed = with_attr(tag, "localSheetId", &s);
    } else if (l == "workbookView") {
      changed = std::string(tag);
      for (std::string_view name : {"activeTab", "firstSheet"}) {
        auto v = tag_attr(changed, name);
        if (v.empty()) continue;
        auto n = std::max<std::int32_t>(0, map(static_cast<std::int32_t>(to_int(v, 0))));
        std::string s = std::to_string(n);
        changed = with_attr(changed, name, &s);
      }
    } else {
      continue;
    }
    out.append(wb.substr(copied, t.start - copied));
    out += changed;
    copied = t.end;
  }
  out.append(wb.substr(copied));
  return out;
}

core::Status rename_or_state(Package& p, const StructureEdit& e, std::string_view attr) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  if (e.sheet < 0 || static_cast<std::size_t>(e.sheet) >= sheets.size())
    return core::fail("an edit names a sheet the workbook does not have");
  const Tag& t = sheets[e.sheet];
  auto tag = std::string_view(wb).substr(t.start, t.end - t.start);
  bool visible = attr == "state" && e.text == "visible";
  if (attr == "name" && (e.text.empty() || e.text.size() > 31))
    return core::fail("a sheet name must have 1 to 31 characters");
  std::string changed = with_attr(tag, attr, visible ? nullptr : &e.text);
  p.put(p.wb_part, splice(wb, t.start, t.end, changed));
  return {};
}

core::Status move_sheet(Package& p, const StructureEdit& e) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  const auto n = static_cast<std::int32_t>(sheets.size());
  if (e.sheet < 0 || e.sheet >= n || e.at < 0 || e.at >= n)
    return core::fail("a sheet cannot move there");
  if (e.sheet == e.at) return {};
  std::vector<std::string> tags;
  for (auto& t : sheets) tags.emplace_back(wb.substr(t.start, end_of(wb, t) - t.start));
  auto moved = tags[e.sheet];
  tags.erase(tags.begin() + e.sheet);
  tags.insert(tags.begin() + e.at, moved);
  std::string joined;
  for (auto& t : tags) joined += t;
  std::size_t end = end_of(wb, sheets.back());
  wb = splice(wb, sheets.front().start, end, joined);
  const std::int32_t from = e.sheet, to = e.at;
  p.put(p.wb_part, renumber_sheets(wb, [&](std::int32_t i) {
    if (i == from) return to;
    if (from < to && i > from && i <= to) return i - 1;
    if (to < from && i >= to && i < from) return i + 1;
    return i;
  }));
  return {};
}

core::Status delete_sheet(Package& p, const StructureEdit& e) {
  KAVU_TRY(std::string part, sheet_part(p, e.sheet));
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  if (sheets.size() < 2) return core::fail("a workbook keeps at least one sheet");
  const Tag& t = sheets[e.sheet];
  std::string id;
  for (auto& a : tag_attrs(std::string_view(wb).substr(t.start, t.end - t.start)))
    if (local_of(a.name) == "id" && a.name.find(':') != std::string::npos) id = a.value;
  wb = splice(wb, t.start, end_of(wb, t), "");
  const std::int32_t gone = e.sheet;
  p.put(p.wb_part, renumber_sheets(wb, [&](std::int32_t i) { return i == gone ? -1 : i > gone ? i - 1 : i; }));
  KAVU_CHECK(drop_first(p, p.wb_rels, "Relationship", "Id", [&](std::string_view v) { return v == id; }));
  KAVU_CHECK(drop_override(p, part));
  p.removed.insert(part);
  p.removed.insert(core::rels_path_for(part));
  p.text.erase(part);
  p.drop_calc_chain = true;  // it names cells by sheet
  return {};
}

core::Status add_sheet(Package& p, const StructureEdit& e) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  const auto n = static_cast<std::int32_t>(sheets.size());
  if (e.at < 0 || e.at > n || sheets.empty()) return core::fail("a sheet cannot be added there");
  if (e.text.empty() || e.text.size() > 31) return core::fail("a sheet name must have 1 to 31 characters");
  // A part name, relationship id and sheet id nobody uses yet.
  auto dir = p.wb_part.substr(0, p.wb_part.rfind('/') + 1);
  std::string part;
  for (int i = 1;; ++i) {
    part = dir + "worksheets/sheet" + std::to_string(i) + ".xml";
    if (!p.text.count(part) && (!p.zip.find(part) || p.removed.count(part))) break;
  }
  p.removed.erase(part);
  p.removed.erase(core::rels_path_for(part));
  KAVU_TRY(std::string rels_text, p.get(p.wb_rels));
  KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(core::as_bytes(rels_text))));
  std::string rid;
  for (int i = 1;; ++i) {
    rid = "rId" + std::to_string(i);
    if (std::none_of(rels.begin(), rels.end(), [&](auto& r) { return r.id == rid; })) break;
  }
  std::int64_t sheet_id = 0;
  std::string element = "sheet", id_attr = "r:id";
  for (auto& t : sheets) {
    element = std::string(t.name);
    for (auto& a : tag_attrs(std::string_view(wb).substr(t.start, t.end - t.start))) {
      if (a.name == "sheetId") sheet_id = std::max(sheet_id, to_int(a.value, 0));
      if (local_of(a.name) == "id" && a.name.find(':') != std::string::npos) id_attr = a.name;
    }
  }
  std::string tag = "<" + element + " name=\"" + text_escaped(e.text, true) + "\" sheetId=\"" +
                    std::to_string(sheet_id + 1) + "\" " + id_attr + "=\"" + rid + "\"/>";
  std::size_t at = e.at < n ? sheets[e.at].start : end_of(wb, sheets.back());
  wb = splice(wb, at, at, tag);
  const std::int32_t added = e.at;
  p.put(p.wb_part, renumber_sheets(wb, [&](std::int32_t i) { return i >= added ? i + 1 : i; }));
  auto close = rels_text.rfind("</");
  if (close == std::string::npos) return core::fail("the workbook's relationships are damaged");
  rels_text.insert(close, "<Relationship Id=\"" + rid + "\" Type=\"" + std::string(kWorksheetType) +
                              "\" Target=\"" + part.substr(dir.size()) + "\"/>");
  p.put(p.wb_rels, rels_text);
  KAVU_TRY(std::string ct, p.get("[Content_Types].xml"));
  close = ct.rfind("</");
  if (close == std::string::npos) return core::fail("the package's content types are damaged");
  ct.insert(close, "<Override PartName=\"/" + part + "\" ContentType=\"" +
                       std::string(kWorksheetContent) + "\"/>");
  p.put("[Content_Types].xml", ct);
  p.put(part,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheetData/></worksheet>");
  return {};
}

core::Status set_name(Package& p, const StructureEdit& e) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto names = children_named(wb, "definedNames", "definedName");
  if (e.count < 0 || static_cast<std::size_t>(e.count) >= names.size())
    return core::fail("an edit names a defined name the workbook does not have");
  const Tag& t = names[e.count];
  auto end = element_end(wb, t);
  if (t.empty || end == std::string_view::npos) return core::fail("a defined name is damaged");
  auto close = wb.rfind("</", end - 1);
  p.put(p.wb_part, splice(wb, t.end, close, text_escaped(e.text, false)));
  return {};
}

// ---- the worksheet's own markup -----------------------------------------------------------

// Elements that follow autoFilter in a worksheet ([ECMA-376] Part 1, 18.3.1.99).
bool after_auto_filter(std::string_view l) {
  static const std::set<std::string_view> later = {
      "sortState", "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr",
      "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions", "pageMargins",
      "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties", "cellWatches",
      "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF",
      "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};
  return later.count(l) > 0;
}

std::string filter_xml(const std::string& p, const StructureEdit& e) {
  std::string out = "<" + p + "autoFilter ref=\"" + text_escaped(e.text, true) + "\"";
  if (e.filters.empty()) return out + "/>";
  out += ">";
  for (auto& [col, values] : e.filters) {
    out += "<" + p + "filterColumn colId=\"" + std::to_string(col) + "\"><" + p + "filters";
    bool blank = std::find(values.begin(), values.end(), std::string()) != values.end();
    if (blank) out += " blank=\"1\"";
    out += ">";
    for (auto& v : values)
      if (!v.empty()) out += "<" + p + "filter val=\"" + text_escaped(v, true) + "\"/>";
    out += "</" + p + "filters></" + p + "filterColumn>";
  }
  return out + "</" + p + "autoFilter>";
}

std::string set_auto_filter(std::string_view x, const StructureEdit& e) {
  Tag root;
  std::size_t pos = 0;
  while (next_tag(x, pos, root) && (root.closing || local_of(root.name) != "worksheet")) pos = root.end;
  const std::string p = prefix_of(root.name);
  std::string made = e.text.empty() ? std::string() : filter_xml(p, e);
  auto filters = children_named(x, "worksheet", "autoFilter");
  if (!filters.empty()) return splice(x, filters[0].start, end_of(x, filters[0]), made);
  if (made.empty()) return std::string(x);
  Tag t;
  pos = root.end;
  int depth = 0;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) {
      if (depth-- == 0) return splice(x, t.start, t.start, made);
      continue;
    }
    if (depth == 0 && after_auto_filter(local_of(t.name))) return splice(x, t.start, t.start, made);
    if (!t.empty) ++depth;
  }
  return std::string(x);
}

// Rows hidden or shown: their start tags change; a hidden row the part lacks is added.
Result<std::string> set_rows_hidden(std::string_view x, std::vector<std::pair<std::int32_t, bool>> rows) {
  std::sort(rows.begin(), rows.end());
  auto data = children_named(x, "worksheet", "sheetData");
  if (data.empty()) return core::fail("the worksheet has no cell table");
  const std::string p = prefix_of(data[0].name);
  std::string out;
  std::size_t copied = 0;
  std::size_t ri = 0;
  auto add_missing = [&](std::int32_t before) {
    std::string made;
    for (; ri < rows.size() && rows[ri].first < before; ++ri)
      if (rows[ri].second) made += "<" + p + "row r=\"" + std::to_string(rows[ri].first + 1) + "\" hidden=\"1\"/>";
    return made;
  };
  if (data[0].empty) {
    std::string body = add_missing(kMaxRows);
    return splice(x, data[0].start, data[0].end, "<" + p + "sheetData>" + body + "</" + p + "sheetData>");
  }
  Tag t;
  std::size_t pos = data[0].end;
  std::int32_t next = 0;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    auto l = local_of(t.name);
    if (t.closing && l == "sheetData") {
      out.append(x.substr(copied, t.start - copied));
      out += add_missing(kMaxRows);
      copied = t.start;
      break;
    }
    if (t.closing || l != "row") continue;
    auto tag = x.substr(t.start, t.end - t.start);
    auto r = tag_attr(tag, "r");
    std::int32_t index = r.empty() ? next : static_cast<std::int32_t>(to_int(r, 0) - 1);
    next = index + 1;
    out.append(x.substr(copied, t.start - copied));
    out += add_missing(index);
    if (ri < rows.size() && rows[ri].first == index) {
      static const std::string one = "1";
      out += with_attr(tag, "hidden", rows[ri].second ? &one : nullptr);
      ++ri;
    } else {
      out += tag;
    }
    copied = t.end;
    if (!t.empty) {
      // The row's cells are copied as they are.
      pos = element_end(x, t);
      if (pos == std::string_view::npos) return core::fail("a row is not closed");
      out.append(x.substr(copied, pos - copied));
      copied = pos;
    }
  }
  out.append(x.substr(copied));
  return out;
}

// Shared formulas written out on every cell of their range: once rows or columns move, the
// ranges a shared formula spans no longer describe its cells.
Result<std::string> unshare_formulas(std::string_view x) {
  struct Master {
    std::int32_t row = 0, col = 0;
    std::string text;
  };
  std::map<std::string, Master> masters;
  std::string out;
  std::size_t copied = 0, pos = 0;
  Tag t;
  CellRef cell{};
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    auto tag = x.substr(t.start, t.end - t.start);
    if (l == "c") {
      auto r = tag_attr(tag, "r");
      if (!r.empty() && !parse_cell_ref(r, cell)) return core::fail("bad cell reference");
      continue;
    }
    if (l != "f") continue;
    auto attrs = tag_attrs(tag);
    if (attr_value(attrs, "t") != "shared") continue;
    std::string si(attr_value(attrs, "si"));
    std::string kept = "<" + std::string(t.name);
    for (auto& a : attrs)
      if (a.name != "t" && a.name != "si" && a.name != "ref") kept += a.raw;
    std::size_t end = element_end(x, t);
    if (end == std::string_view::npos) return core::fail("a formula is not closed");
    std::string text;
    if (!t.empty) {
      auto close = x.rfind("</", end - 1);
      text = std::string(x.substr(t.end, close - t.end));
    }
    std::string body;
    if (!text.empty()) {
      masters[si] = {cell.row, cell.col, text};
      body = text;  // still escaped as written
    } else if (auto m = masters.find(si); m != masters.end()) {
      // The master's text is escaped XML; references hold no characters that escaping changes.
      body = shift_formula(m->second.text, cell.row - m->second.row, cell.col - m->second.col);
    } else {
      continue;  // a follower without its master: left as written
    }
    out.append(x.substr(copied, t.start - copied));
    out += kept + ">" + body + "</" + std::string(t.name) + ">";
    copied = end;
    pos = end;
  }
  out.append(x.substr(copied));
  return out;
}

// One cell reference moved, or false when deleted.
bool shift_cell(CellRef& c, bool rows, std::int32_t at, std::int32_t count) {
  std::int32_t& v = rows ? c.row : c.col;
  if (count > 0) {
    if (v >= at) v += count;
    return v < (rows ? kMaxRows : kMaxCols);
  }
  if (v >= at && v < at - count) return false;
  if (v >= at - count) v += count;
  return true;
}

std::string cell_text(const CellRef& c) { return cell_name(c.row, c.col); }

// Cells, rows, merges and ranges of one worksheet moved by inserted or deleted rows/columns.
Result<std::string> shift_sheet(std::string_view source, bool rows, std::int32_t at, std::int32_t count) {
  KAVU_TRY(std::string x, unshare_formulas(source));
  std::string out;
  out.reserve(x.size());
  std::size_t copied = 0, pos = 0;
  Tag t;
  static const std::set<std::string_view> ranged = {"dimension", "mergeCell", "autoFilter", "hyperlink",
                                                    "selection", "protectedRange", "ignoredError"};
  static const std::set<std::string_view> sqref = {"conditionalFormatting", "dataValidation"};
  auto drop = [&](const Tag& t2) {
    auto end = end_of(x, t2);
    out.append(x.substr(copied, t2.start - copied));
    copied = end;
    pos = end;
  };
  auto replace = [&](const Tag& t2, const std::string& tag) {
    out.append(std::string_view(x).substr(copied, t2.start - copied));
    out += tag;
    copied = t2.end;
  };
  std::int32_t next_row = 0;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    std::string_view tag = std::string_view(x).substr(t.start, t.end - t.start);
    if (l == "row") {
      auto attrs = tag_attrs(tag);
      auto r = attr_value(attrs, "r");
      std::int32_t index = r.empty() ? next_row : static_cast<std::int32_t>(to_int(r, 0) - 1);
      next_row = index + 1;
      std::string changed = with_attr(tag, "spans", nullptr);
      if (rows) {
        CellRef c{index, 0};
        if (!shift_cell(c, true, at, count)) {
          drop(t);
          continue;
        }
        std::string s = std::to_string(c.row + 1);
        changed = with_attr(changed, "r", &s);
      }
      replace(t, changed);
    } else if (l == "c") {
      auto r = tag_attr(tag, "r");
      CellRef c;
      if (r.empty() || !parse_cell_ref(r, c)) continue;
      if (!shift_cell(c, rows, at, count)) {
        drop(t);
        continue;
      }
      std::string s = cell_text(c);
      replace(t, with_attr(tag, "r", &s));
    } else if (l == "f") {
      auto attrs = tag_attrs(tag);
      auto r = attr_value(attrs, "ref");
      if (r.empty()) continue;
      auto moved = shift_ranges(r, rows, at, count);
      if (moved.empty()) continue;  // its cell goes too
      replace(t, with_attr(tag, "ref", &moved));
    } else if (l == "col" && !rows) {
      auto attrs = tag_attrs(tag);
      auto lo = static_cast<std::int32_t>(to_int(attr_value(attrs, "min"), 1) - 1);
      auto hi = static_cast<std::int32_t>(to_int(attr_value(attrs, "max"), 1) - 1);
      CellRef a{0, lo}, b{0, hi};
      // The same arithmetic as a range of columns.
      auto moved = shift_ranges(cell_text(a) + ":" + cell_text(b), false, at, count);
      if (moved.empty()) {
        drop(t);
        continue;
      }
      CellRef na, nb;
      parse_range_ref(moved, na, nb);
      std::string smin = std::to_string(na.col + 1), smax = std::to_string(std::min(nb.col, kMaxCols - 1) + 1);
      replace(t, with_attr(with_attr(tag, "min", &smin), "max", &smax));
    } else if (ranged.count(l) || sqref.count(l)) {
      auto name = ranged.count(l) ? (l == "selection" || l == "protectedRange" || l == "ignoredError" ? "sqref" : "ref") : "sqref";
      auto attrs = tag_attrs(tag);
      auto r = attr_value(attrs, name);
      if (r.empty()) continue;
      auto moved = shift_ranges(r, rows, at, count);
      if (moved.empty()) {
        if (l == "dimension") moved = "A1";
        else if (l == "selection") continue;
        else {
          drop(t);
          continue;
        }
      }
      replace(t, with_attr(tag, name, &moved));
    }
  }
  out.append(std::string_view(x).substr(copied));
  return out;
}

core::Status structural(Package& p, const StructureEdit& e) {
  using K = StructureEdit::Kind;
  bool rows = e.kind == K::kInsertRows || e.kind == K::kDeleteRows;
  bool insert = e.kind == K::kInsertRows || e.kind == K::kInsertCols;
  const std::int32_t limit = rows ? kMaxRows : kMaxCols;
  if (e.count <= 0 || e.at < 0 || e.at >= limit || e.count > limit)
    return core::fail("rows or columns out of the sheet");
  KAVU_TRY(std::string part, sheet_part(p, e.sheet));
  KAVU_TRY(std::string x, p.get(part));
  KAVU_TRY(std::string shifted, shift_sheet(x, rows, e.at, insert ? e.count : -e.count));
  p.put(part, std::move(shifted));
  p.drop_calc_chain = true;
  return {};
}

core::Status apply_one(Package& p, const StructureEdit& e) {
  using K = StructureEdit::Kind;
  switch (e.kind) {
    case K::kInsertRows:
    case K::kDeleteRows:
    case K::kInsertCols:
    case K::kDeleteCols:
      return structural(p, e);
    case K::kAddSheet:
      return add_sheet(p, e);
    case K::kDeleteSheet:
      return delete_sheet(p, e);
    case K::kRenameSheet:
      return rename_or_state(p, e, "name");
    case K::kSheetState:
      if (e.text != "visible" && e.text != "hidden" && e.text != "veryHidden")
        return core::fail("a sheet's state is visible, hidden or veryHidden");
      return rename_or_state(p, e, "state");
    case K::kMoveSheet:
      return move_sheet(p, e);
    case K::kAutoFilter: {
      KAVU_TRY(std::string part, sheet_part(p, e.sheet));
      KAVU_TRY(std::string x, p.get(part));
      p.put(part, set_auto_filter(x, e));
      return {};
    }
    case K::kRowsHidden: {
      KAVU_TRY(std::string part, sheet_part(p, e.sheet));
      KAVU_TRY(std::string x, p.get(part));
      KAVU_TRY(std::string changed, set_rows_hidden(x, e.rows));
      p.put(part, std::move(changed));
      return {};
    }
    case K::kName:
      return set_name(p, e);
  }
  return core::fail("unknown structure edit");
}

}  // namespace

std::string shift_ranges(std::string_view list, bool rows, std::int32_t at, std::int32_t count) {
  std::string out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t j = list.find(' ', i);
    if (j == std::string_view::npos) j = list.size();
    auto item = list.substr(i, j - i);
    i = j;
    if (item.empty()) continue;
    CellRef a, b;
    if (!parse_range_ref(item, a, b)) {
      out += (out.empty() ? "" : " ") + std::string(item);  // whole rows or columns: kept
      continue;
    }
    std::int32_t lo = rows ? a.row : a.col, hi = rows ? b.row : b.col;
    const std::int32_t limit = (rows ? kMaxRows : kMaxCols) - 1;
    if (count > 0) {
      if (lo >= at) lo += count;
      if (hi >= at) hi += count;
      if (lo > limit) continue;
      hi = std::min(hi, limit);
    } else {
      const std::int32_t n = -count, end = at + n;
      if (lo >= at && hi < end) continue;
      lo = lo < at ? lo : lo < end ? at : lo - n;
      hi = hi < at ? hi : hi < end ? at - 1 : hi - n;
    }
    (rows ? a.row : a.col) = lo;
    (rows ? b.row : b.col) = hi;
    std::string text = cell_text(a);
    if (a.row != b.row || a.col != b.col || item.find(':') != std::string_view::npos) text += ":" + cell_text(b);
    out += (out.empty() ? "" : " ") + text;
  }
  return out;
}

Result<core::Bytes> apply_structure(core::ByteView package, const std::vector<StructureEdit>& edits) {
  KAVU_TRY(core::ZipReader zip, core::ZipReader::open(package));
  KAVU_TRY(std::string wb_part, workbook_part(zip));
  Package p{zip, {}, {}, {}, wb_part, core::rels_path_for(wb_part)};
  for (const auto& e : edits) KAVU_CHECK(apply_one(p, e));
  std::string calc_chain;
  if (p.drop_calc_chain) {
    KAVU_TRY(std::string rels_text, p.get(p.wb_rels));
    KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(core::as_bytes(rels_text))));
    for (auto& r : rels)
      if (r.type.size() >= 10 && r.type.substr(r.type.size() - 10) == "/calcChain") {
        auto path = core::resolve_target(p.wb_part, r.target);
        if (path) calc_chain = *path;
      }
  }
  if (!calc_chain.empty()) {
    // A calculation chain naming moved or deleted cells makes readers repair the file; it is a
    // hint that the next program to calculate rebuilds.
    p.removed.insert(calc_chain);
    KAVU_CHECK(drop_first(p, p.wb_rels, "Relationship", "Type", [](std::string_view v) {
      return v.size() >= 10 && v.substr(v.size() - 10) == "/calcChain";
    }));
    KAVU_CHECK(drop_override(p, calc_chain));
  }
  core::ZipWriter out;
  for (const auto& entry : zip.entries()) {
    if (p.removed.count(entry.name)) continue;
    if (auto it = p.text.find(entry.name); it != p.text.end()) {
      out.add(entry.name, core::as_bytes(it->second), false);
      continue;
    }
    KAVU_TRY(core::Bytes data, zip.read(entry));
    out.add(entry.name, data, false);
  }
  for (const auto& name : p.order)
    if (!p.removed.count(name)) out.add(name, core::as_bytes(p.text[name]), false);
  return out.finish();
}

}  // namespace kavu::sheet
