/*
 * Applies a list of structural edits to a spreadsheet package held as a zip. The edits add,
 * delete, move, rename or hide sheets, insert or delete rows and columns, and set filters, merges,
 * tab colours, hidden rows, defined names, drawing objects and cell bands. Every edit works on
 * markup text through a Package, which lays changed, new and removed parts over the unchanged zip,
 * so later edits in the list see the results of earlier ones. A row or column change rewrites the
 * worksheet first, then every part tied to its cells: tables, drawings, notes and their legacy
 * shapes, rule formulas on every sheet, and charts. At the end a stale calculation chain is
 * dropped and the zip is rewritten: original entries in their order, changed ones replaced,
 * removed ones skipped, new parts appended in the order they were made.
 */
#include "sheet/structure.hpp"

#include <algorithm>
#include <cctype>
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
// The relationship type and the content type that add_sheet gives a worksheet part it makes.
constexpr std::string_view kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr std::string_view kWorksheetContent =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// The parts of the package as they stand between edits.
struct Package {
  // The package as read; any part that `text` does not hold is read from here when asked for.
  const core::ZipReader& zip;
  // Keyed by full part name; get looks here first, so the latest edited text of a part wins over
  // the zip's bytes.
  std::map<std::string, std::string> text;  // changed and new parts
  // Names the output leaves out, both zip entries and new parts; deleted sheets, their
  // relationship parts, dropped tables and the calculation chain land here.
  std::set<std::string> removed;
  // put appends a name only when neither `text` nor the zip has it, so each new part is listed
  // once.
  std::vector<std::string> order;  // new parts, in the order they were made
  // wb_part is the workbook part's path; wb_rels is its relationships part, worked out once in
  // apply_structure.
  std::string wb_part, wb_rels;
  // Set by sheet deletion and by row or column changes; apply_structure then removes the
  // calculation chain part, its relationship and its content-type override.
  bool drop_calc_chain = false;

  // Answers a part's current text: the edited text when there is one, otherwise the zip entry's
  // bytes; a failing read of the zip passes its error on.
  Result<std::string> get(const std::string& name) {
    if (auto it = text.find(name); it != text.end()) return it->second;
    KAVU_TRY(core::Bytes b, zip.read(name));
    std::string part(b.begin(), b.end());
    // The edits work on the markup's bytes: a part in another encoding is refused, not garbled.
    if (!core::is_valid_utf8(part))
      return core::fail("the part " + name + " is not UTF-8 and cannot be edited");
    return part;
  }
  // Stores a part's new text. A part that the zip already has keeps its place among the zip's
  // entries in the output, and a new part goes after them.
  void put(const std::string& name, std::string value) {
    if (!text.count(name) && !zip.find(name)) order.push_back(name);
    text[name] = std::move(value);
  }
};

// The direct children of the root element of x whose local name is `local`.
std::vector<Tag> children_named(std::string_view x, std::string_view parent,
                                std::string_view local) {
  // Scans tags in document order; depth stays -1 until the first start tag named `parent` is seen,
  // and every tag before it is skipped.
  std::vector<Tag> out;
  Tag t;
  std::size_t pos = 0;
  int depth = -1;  // inside `parent` once 0
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (depth < 0) {
      if (!t.closing && local_of(t.name) == parent) {
        // A self-closing parent such as an empty sheets element has no children.
        if (t.empty) return out;
        depth = 0;
      }
      continue;
    }
    // A closing tag at depth 0 is the parent's own closing tag and ends the search; deeper closing
    // tags only step back up.
    if (t.closing) {
      if (depth == 0) return out;
      --depth;
      continue;
    }
    // Only tags at depth 0 are direct children, so in sheets > x > sheet the inner sheet is not
    // returned; self-closing children do not raise the depth.
    if (depth == 0 && local_of(t.name) == local) out.push_back(t);
    if (!t.empty) ++depth;
  }
  return out;
}

// Returns x with [from, to) replaced by `with`; from == to inserts. Callers pass offsets taken
// from tags in x, so from <= to <= x.size().
std::string splice(std::string_view x, std::size_t from, std::size_t to, std::string_view with) {
  std::string out(x.substr(0, from));
  out += with;
  out += x.substr(to);
  return out;
}

// The end of an element, or the end of the text when it is never closed (damaged markup gives
// damaged output, never a read past the text).
std::size_t end_of(std::string_view x, const Tag& t) {
  // element_end answers npos for an element that is never closed; that case becomes the text's end
  // here.
  auto end = element_end(x, t);
  return end == std::string_view::npos ? x.size() : end;
}

// Removes the first element named `local` of a part whose attribute `attr` passes `match`.
core::Status drop_first(Package& p, const std::string& part, std::string_view local,
                        std::string_view attr, const std::function<bool(std::string_view)>& match) {
  // Only the first matching start tag counts, and it goes along with its content and closing tag.
  // The part is written back only on a match, so a part with no match stays untouched and the call
  // still succeeds.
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
  // PartName values start with '/', while package names here do not: the part
  // "xl/worksheets/sheet2.xml" matches PartName "/xl/worksheets/sheet2.xml".
  return drop_first(p, "[Content_Types].xml", "Override", "PartName",
                    [&](std::string_view v) { return v == "/" + part; });
}

// Maps a sheet's position in the workbook's sheets list to its part path: it takes the
// relationship id on the index-th sheet element, finds the relationship with that id and resolves
// its target against the workbook part.
Result<std::string> sheet_part(Package& p, std::int32_t index) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  if (index < 0 || static_cast<std::size_t>(index) >= sheets.size())
    return core::fail("an edit names a sheet the workbook does not have");
  auto attrs = tag_attrs(
      std::string_view(wb).substr(sheets[index].start, sheets[index].end - sheets[index].start));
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
std::string renumber_sheets(std::string_view wb,
                            const std::function<std::int32_t(std::int32_t)>& map) {
  // Copies wb into out and rewrites only definedName and workbookView start tags; `copied` marks
  // how far wb has already gone into out.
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
      // A workbook-wide name has no localSheetId and keeps its tag as it is.
      if (v.empty()) continue;
      auto n = map(static_cast<std::int32_t>(to_int(v, 0)));
      // A name scoped to a deleted sheet is removed through its closing tag. When that closing tag
      // cannot be found, the name is left as written.
      if (n < 0) {
        auto end = element_end(wb, t);
        if (end == std::string_view::npos) continue;
        out.append(wb.substr(copied, t.start - copied));
        copied = end;
        // The scan resumes after the removed element, so nothing inside it is looked at.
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
        // Clamped at 0: when sheet 0 is deleted while activeTab="0", map answers -1 and activeTab
        // stays "0".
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

// Rewrites one attribute on the sheet's start tag, either name or state, and leaves the rest of
// the workbook's bytes alone. The index is checked first, then the name's length.
core::Status rename_or_state(Package& p, const StructureEdit& e, std::string_view attr) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  if (e.sheet < 0 || static_cast<std::size_t>(e.sheet) >= sheets.size())
    return core::fail("an edit names a sheet the workbook does not have");
  const Tag& t = sheets[e.sheet];
  auto tag = std::string_view(wb).substr(t.start, t.end - t.start);
  // For the state "visible", with_attr gets a null value in place of the text; every other case
  // writes e.text as the attribute's value.
  bool visible = attr == "state" && e.text == "visible";
  if (attr == "name" && (e.text.empty() || e.text.size() > 31))
    return core::fail("a sheet name must have 1 to 31 characters");
  std::string changed = with_attr(tag, attr, visible ? nullptr : &e.text);
  p.put(p.wb_part, splice(wb, t.start, t.end, changed));
  return {};
}

// Copies each sheet element through its closing tag, reorders the copies, and puts them in place
// of the whole span from the first sheet's start to the last sheet's end. Text between sheet
// elements inside that span is not kept.
core::Status move_sheet(Package& p, const StructureEdit& e) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  const auto n = static_cast<std::int32_t>(sheets.size());
  if (e.sheet < 0 || e.sheet >= n || e.at < 0 || e.at >= n)
    return core::fail("a sheet cannot move there");
  // Moving a sheet onto its own position changes nothing, so the workbook is not rewritten.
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
  // Maps old positions to new ones: with from=1 and to=3, sheet 1 goes to 3, sheets 2 and 3 slide
  // to 1 and 2, and sheet 0 stays; with from=2 and to=0, sheets 0 and 1 become 1 and 2.
  p.put(p.wb_part, renumber_sheets(wb, [&](std::int32_t i) {
          if (i == from) return to;
          if (from < to && i > from && i <= to) return i - 1;
          if (to < from && i >= to && i < from) return i + 1;
          return i;
        }));
  return {};
}

core::Status delete_sheet(Package& p, const StructureEdit& e) {
  // sheet_part checks the index and finds the part before anything changes, so a bad index fails
  // with the package untouched.
  KAVU_TRY(std::string part, sheet_part(p, e.sheet));
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  // A workbook with a single sheet refuses the deletion.
  if (sheets.size() < 2) return core::fail("a workbook keeps at least one sheet");
  const Tag& t = sheets[e.sheet];
  std::string id;
  for (auto& a : tag_attrs(std::string_view(wb).substr(t.start, t.end - t.start)))
    if (local_of(a.name) == "id" && a.name.find(':') != std::string::npos) id = a.value;
  wb = splice(wb, t.start, end_of(wb, t), "");
  const std::int32_t gone = e.sheet;
  // With gone=1, sheet 0 stays, sheet 1 maps to -1 so its local names go, and sheet 2 becomes 1.
  p.put(p.wb_part, renumber_sheets(wb, [&](std::int32_t i) {
          return i == gone ? -1 : i > gone ? i - 1 : i;
        }));
  // The workbook relationship carrying the sheet's id goes, then its content-type override, and
  // then the part and its relationship part are marked removed.
  KAVU_CHECK(
      drop_first(p, p.wb_rels, "Relationship", "Id", [&](std::string_view v) { return v == id; }));
  KAVU_CHECK(drop_override(p, part));
  p.removed.insert(part);
  p.removed.insert(core::rels_path_for(part));
  // Erasing any edited text of the part keeps an earlier edit from coming back; a part made
  // earlier in the same list is also skipped through `removed`.
  p.text.erase(part);
  p.drop_calc_chain = true;  // it names cells by sheet
  return {};
}

core::Status add_sheet(Package& p, const StructureEdit& e) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  const auto n = static_cast<std::int32_t>(sheets.size());
  // e.at may equal the sheet count, which appends. The workbook must already hold a sheet, and the
  // name's length is checked as rename_or_state does.
  if (e.at < 0 || e.at > n || sheets.empty()) return core::fail("a sheet cannot be added there");
  if (e.text.empty() || e.text.size() > 31)
    return core::fail("a sheet name must have 1 to 31 characters");
  // A part name, relationship id and sheet id nobody uses yet.
  auto dir = p.wb_part.substr(0, p.wb_part.rfind('/') + 1);
  std::string part;
  // Takes the first sheetN.xml that has no edited text and that the zip lacks or that was removed.
  // With sheet1 and sheet2 in the zip and sheet2 deleted earlier, sheet2.xml is used again.
  for (int i = 1;; ++i) {
    part = dir + "worksheets/sheet" + std::to_string(i) + ".xml";
    if (!p.text.count(part) && (!p.zip.find(part) || p.removed.count(part))) break;
  }
  // The chosen name and its relationship part's name leave `removed`, because apply_structure
  // skips any name still listed there.
  p.removed.erase(part);
  p.removed.erase(core::rels_path_for(part));
  KAVU_TRY(std::string rels_text, p.get(p.wb_rels));
  KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(core::as_bytes(rels_text))));
  std::string rid;
  // The first "rIdN" that no workbook relationship uses: with rId1 to rId3 taken, rId4.
  for (int i = 1;; ++i) {
    rid = "rId" + std::to_string(i);
    if (std::none_of(rels.begin(), rels.end(), [&](auto& r) { return r.id == rid; })) break;
  }
  // sheetId is one more than the largest sheetId present. The element name and the relationship id
  // attribute's name are copied from the existing sheet tags, so the new tag uses the same
  // prefixes.
  std::int64_t sheet_id = 0;
  std::string element = "sheet", id_attr = "r:id";
  for (auto& t : sheets) {
    element = std::string(t.name);
    for (auto& a : tag_attrs(std::string_view(wb).substr(t.start, t.end - t.start))) {
      if (a.name == "sheetId") sheet_id = std::max(sheet_id, to_int(a.value, 0));
      if (local_of(a.name) == "id" && a.name.find(':') != std::string::npos) id_attr = a.name;
    }
  }
  // With sheet ids 1, 2 and 5 the new tag gets sheetId="6"; the name is escaped for use in an
  // attribute.
  std::string tag = "<" + element + " name=\"" + text_escaped(e.text, true) + "\" sheetId=\"" +
                    std::to_string(sheet_id + 1) + "\" " + id_attr + "=\"" + rid + "\"/>";
  // For at < n the tag goes before the sheet now at that position; for at == n it goes after the
  // last sheet's closing tag.
  std::size_t at = e.at < n ? sheets[e.at].start : end_of(wb, sheets.back());
  wb = splice(wb, at, at, tag);
  const std::int32_t added = e.at;
  // Positions at or after the new one move up by one, so local names and the active tab keep their
  // sheets: adding at 0 turns activeTab="0" into "1".
  p.put(p.wb_part, renumber_sheets(wb, [&](std::int32_t i) { return i >= added ? i + 1 : i; }));
  // The new Relationship goes before the last "</" in the part, its Target relative to the
  // workbook's folder, such as "worksheets/sheet3.xml".
  auto close = rels_text.rfind("</");
  if (close == std::string::npos) return core::fail("the workbook's relationships are damaged");
  rels_text.insert(close, "<Relationship Id=\"" + rid + "\" Type=\"" + std::string(kWorksheetType) +
                              "\" Target=\"" + part.substr(dir.size()) + "\"/>");
  p.put(p.wb_rels, rels_text);
  KAVU_TRY(std::string ct, p.get("[Content_Types].xml"));
  // The content types get an Override for the new part in the same way, with a leading '/' on its
  // PartName.
  close = ct.rfind("</");
  if (close == std::string::npos) return core::fail("the package's content types are damaged");
  ct.insert(close, "<Override PartName=\"/" + part + "\" ContentType=\"" +
                       std::string(kWorksheetContent) + "\"/>");
  p.put("[Content_Types].xml", ct);
  // The new part is a minimal worksheet with an empty sheetData, in the default namespace and with
  // the r prefix declared.
  p.put(part,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheetData/></worksheet>");
  return {};
}

// e.count picks the defined name by its position among the definedNames children; everything
// between its start tag and its closing tag becomes the escaped e.text.
core::Status set_name(Package& p, const StructureEdit& e) {
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto names = children_named(wb, "definedNames", "definedName");
  if (e.count < 0 || static_cast<std::size_t>(e.count) >= names.size())
    return core::fail("an edit names a defined name the workbook does not have");
  const Tag& t = names[e.count];
  auto end = element_end(wb, t);
  // A self-closing or unclosed name has no content span to replace and is refused.
  if (t.empty || end == std::string_view::npos) return core::fail("a defined name is damaged");
  // element_end points just past the closing tag, so searching back from end - 1 finds that
  // closing tag's "</".
  auto close = wb.rfind("</", end - 1);
  p.put(p.wb_part, splice(wb, t.end, close, text_escaped(e.text, false)));
  return {};
}

// ---- the worksheet's own markup -----------------------------------------------------------

// Elements that follow autoFilter in a worksheet ([ECMA-376] Part 1, 18.3.1.99).
bool after_auto_filter(std::string_view l) {
  // Used by put_child to place a new autoFilter: it goes before the first child found in this set,
  // and any child not listed, sheetData for one, stays ahead of it.
  static const std::set<std::string_view> later = {
      "sortState",       "dataConsolidate", "customSheetViews",
      "mergeCells",      "phoneticPr",      "conditionalFormatting",
      "dataValidations", "hyperlinks",      "printOptions",
      "pageMargins",     "pageSetup",       "headerFooter",
      "rowBreaks",       "colBreaks",       "customProperties",
      "cellWatches",     "ignoredErrors",   "smartTags",
      "drawing",         "legacyDrawing",   "legacyDrawingHF",
      "drawingHF",       "picture",         "oleObjects",
      "controls",        "webPublishItems", "tableParts",
      "extLst"};
  return later.count(l) > 0;
}

// Builds an autoFilter element with the worksheet's prefix p and e.text as its range. An empty
// string among a column's values becomes blank="1" rather than a filter element: column 2 with
// values "" and "x" gives filterColumn colId="2" holding filters blank="1" around a single filter
// val="x".
std::string filter_xml(const std::string& p, const StructureEdit& e) {
  std::string out = "<" + p + "autoFilter ref=\"" + text_escaped(e.text, true) + "\"";
  // With no column filters the element is self-closing.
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

// The worksheet's root element.
Tag worksheet_root(std::string_view x) {
  // Answers the first start tag whose local name is worksheet. When there is none, it answers
  // whatever tag the scan stopped on, so callers check the name.
  Tag root;
  std::size_t pos = 0;
  while (next_tag(x, pos, root) && (root.closing || local_of(root.name) != "worksheet"))
    pos = root.end;
  return root;
}

// The worksheet with its child element `local` replaced by `made` (removed when empty), or `made`
// inserted before the first child that `later` says follows it.
std::string put_child(std::string_view x, std::string_view local, const std::string& made,
                      bool (*later)(std::string_view)) {
  auto found = children_named(x, "worksheet", local);
  // An existing child is replaced through its closing tag; an empty `made` removes it. Only the
  // first such child is touched.
  if (!found.empty()) return splice(x, found[0].start, end_of(x, found[0]), made);
  // There is nothing to remove and nothing to insert.
  if (made.empty()) return std::string(x);
  Tag t;
  // The scan begins after the root's start tag; depth counts nesting so that only the root's
  // direct children are tested.
  std::size_t pos = worksheet_root(x).end;
  int depth = 0;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) {
      // The root's own closing tag at depth 0 means no later sibling exists, so `made` goes just
      // before it.
      if (depth-- == 0) return splice(x, t.start, t.start, made);
      continue;
    }
    // `made` goes before the first direct child that must follow it, which keeps the schema's
    // child order.
    if (depth == 0 && later(local_of(t.name))) return splice(x, t.start, t.start, made);
    if (!t.empty) ++depth;
  }
  // A root that is never closed leaves the text unchanged.
  return std::string(x);
}

std::string set_auto_filter(std::string_view x, const StructureEdit& e) {
  // The prefix comes from the root, so a root named x:worksheet gives x:autoFilter and the new
  // elements match the document's prefixes.
  const std::string p = prefix_of(worksheet_root(x).name);
  // An empty range text removes the sheet's autoFilter.
  return put_child(x, "autoFilter", e.text.empty() ? std::string() : filter_xml(p, e),
                   after_auto_filter);
}

// Elements that follow mergeCells in a worksheet ([ECMA-376] Part 1, 18.3.1.99).
bool after_merge_cells(std::string_view l) {
  // mergeCells follows sortState, dataConsolidate and customSheetViews, so those leave the
  // autoFilter set; mergeCells itself leaves too, so it is never placed before itself.
  return after_auto_filter(l) && l != "sortState" && l != "dataConsolidate" &&
         l != "customSheetViews" && l != "mergeCells";
}

// The sheet's merged ranges replaced by `list` (every one of them, checked first).
Result<std::string> set_merges(std::string_view x, const std::string& list) {
  // The list is split on spaces and empty items are skipped. Each range is checked before
  // put_child runs, so one bad item fails the edit and leaves the sheet as it was.
  std::string made;
  std::int32_t n = 0;
  const std::string p = prefix_of(worksheet_root(x).name);
  for (std::size_t i = 0; i < list.size();) {
    auto j = list.find(' ', i);
    if (j == std::string::npos) j = list.size();
    auto item = std::string_view(list).substr(i, j - i);
    i = j + 1;
    if (item.empty()) continue;
    CellRef a, b;
    // A single cell, "B2" or "B2:B2", is refused as well as text that is not a range.
    if (!parse_range_ref(item, a, b) || (a.row == b.row && a.col == b.col))
      return core::fail("a merged range must span two cells or more");
    // Each end is written again through cell_name rather than copied from the item.
    made += "<" + p + "mergeCell ref=\"" + cell_name(a.row, a.col) + ":" + cell_name(b.row, b.col) +
            "\"/>";
    ++n;
  }
  // "A1:B2 C3:D3" gives mergeCells count="2" around two mergeCell elements. An empty list gives no
  // element at all, which removes any mergeCells already there.
  if (n)
    made = "<" + p + "mergeCells count=\"" + std::to_string(n) + "\">" + made + "</" + p +
           "mergeCells>";
  return put_child(x, "mergeCells", made, after_merge_cells);
}

// The sheet tab's colour: sheetPr's first child ([ECMA-376] Part 1, 18.3.1.82), sheetPr
// itself the worksheet's first child.
Result<std::string> set_tab_color(std::string_view x, const std::string& argb) {
  // An empty argb removes the colour; otherwise exactly eight hexadecimal digits, in either case,
  // are required.
  if (!argb.empty() &&
      (argb.size() != 8 || argb.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos))
    return core::fail("a tab colour is eight hexadecimal digits");
  const Tag root = worksheet_root(x);
  if (local_of(root.name) != "worksheet" || root.empty)
    return core::fail("the worksheet is damaged");
  const std::string p = prefix_of(root.name);
  const std::string color = argb.empty() ? "" : "<" + p + "tabColor rgb=\"" + argb + "\"/>";
  auto props = children_named(x, "worksheet", "sheetPr");
  // With no sheetPr, a new one holding only tabColor goes right after the root's start tag, as its
  // first child.
  if (props.empty())
    return color.empty() ? std::string(x)
                         : splice(x, root.end, root.end,
                                  "<" + p + "sheetPr>" + color + "</" + p + "sheetPr>");
  const Tag& sp = props[0];
  if (sp.empty) {
    if (color.empty()) return std::string(x);
    // A self-closing sheetPr is reopened: its tag loses "/>" and any trailing spaces, and then
    // gets a closing tag of the same name.
    std::string open(x.substr(sp.start, sp.end - sp.start - 2));  // without "/>"
    while (!open.empty() && open.back() == ' ') open.pop_back();
    return splice(x, sp.start, sp.end, open + ">" + color + "</" + std::string(sp.name) + ">");
  }
  // The search is cut off at sheetPr's end, so a tabColor elsewhere in the sheet is not taken for
  // this one.
  auto old = children_named(x.substr(0, end_of(x, sp)), "sheetPr", "tabColor");
  // An existing tabColor is replaced, or removed when color is empty.
  if (!old.empty()) return splice(x, old[0].start, end_of(x, old[0]), color);
  // With no tabColor yet, the colour becomes sheetPr's first child; an empty colour inserts
  // nothing here.
  return splice(x, sp.end, sp.end, color);
}

// Rows hidden or shown: their start tags change; a hidden row the part lacks is added.
Result<std::string> set_rows_hidden(std::string_view x,
                                    std::vector<std::pair<std::int32_t, bool>> rows) {
  // Sorting the 0-based row indices lets them merge with the file's rows in one forward pass; ri
  // is the cursor into the sorted list.
  std::sort(rows.begin(), rows.end());
  auto data = children_named(x, "worksheet", "sheetData");
  if (data.empty()) return core::fail("the worksheet has no cell table");
  const std::string p = prefix_of(data[0].name);
  std::string out;
  std::size_t copied = 0;
  std::size_t ri = 0;
  // Emits the rows before `before` that the part lacks, for those set to hidden; a row to be shown
  // that the part lacks needs no element. Index 4 is written as r="5".
  auto add_missing = [&](std::int32_t before) {
    std::string made;
    for (; ri < rows.size() && rows[ri].first < before; ++ri)
      if (rows[ri].second)
        made += "<" + p + "row r=\"" + std::to_string(rows[ri].first + 1) + "\" hidden=\"1\"/>";
    return made;
  };
  if (data[0].empty) {
    // kMaxRows lies above every row index, so every hidden row still waiting is added.
    std::string body = add_missing(kMaxRows);
    return splice(x, data[0].start, data[0].end,
                  "<" + p + "sheetData>" + body + "</" + p + "sheetData>");
  }
  Tag t;
  std::size_t pos = data[0].end;
  std::int32_t next = 0;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    auto l = local_of(t.name);
    if (t.closing && l == "sheetData") {
      out.append(x.substr(copied, t.start - copied));
      // Hidden rows beyond the file's last row go before sheetData's closing tag.
      out += add_missing(kMaxRows);
      copied = t.start;
      break;
    }
    if (t.closing || l != "row") continue;
    auto tag = x.substr(t.start, t.end - t.start);
    auto r = tag_attr(tag, "r");
    // A row with no r follows the one before it; the first such row is row 0.
    std::int32_t index = r.empty() ? next : static_cast<std::int32_t>(to_int(r, 0) - 1);
    next = index + 1;
    out.append(x.substr(copied, t.start - copied));
    out += add_missing(index);
    // A listed row gets hidden="1" when hidden, or a null value when shown; a row the list does
    // not name keeps its tag.
    if (ri < rows.size() && rows[ri].first == index) {
      static const std::string one = "1";
      out += with_attr(tag, "hidden", rows[ri].second ? &one : nullptr);
      ++ri;
    } else {
      out += tag;
    }
    copied = t.end;
    // The scan jumps past the row's cells; a row that is never closed fails the edit.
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
  // A shared formula's master cell and text, keyed by its si attribute.
  struct Master {
    std::int32_t row = 0, col = 0;
    std::string text;
  };
  std::map<std::string, Master> masters;
  std::string out;
  std::size_t copied = 0, pos = 0;
  Tag t;
  CellRef cell{};
  // One pass over the sheet: each c tag updates the current cell from its r attribute, and each f
  // tag with t="shared" is written again as a plain formula of that cell.
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    auto tag = x.substr(t.start, t.end - t.start);
    if (l == "c") {
      auto r = tag_attr(tag, "r");
      // A c tag with no r leaves the previous cell in place; an r that does not parse fails the
      // whole change.
      if (!r.empty() && !parse_cell_ref(r, cell)) return core::fail("bad cell reference");
      continue;
    }
    if (l != "f") continue;
    auto attrs = tag_attrs(tag);
    if (attr_value(attrs, "t") != "shared") continue;
    std::string si(attr_value(attrs, "si"));
    // The rewritten start tag keeps every attribute but t, si and ref, each in its raw form as
    // written.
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
      // A shared f with text is a master and is remembered; a later master with the same si
      // replaces it.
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
    // The scan resumes after the formula's closing tag, so that tag is not read again.
    copied = end;
    pos = end;
  }
  out.append(x.substr(copied));
  return out;
}

// One cell reference moved, or false when deleted.
bool shift_cell(CellRef& c, bool rows, std::int32_t at, std::int32_t count) {
  // For count > 0 (insert), indices at or after `at` move up: with at=3 and count=2, 3 becomes 5
  // and 2 stays. The answer is false when the cell is pushed past the sheet's last row or column.
  std::int32_t& v = rows ? c.row : c.col;
  if (count > 0) {
    if (v >= at) v += count;
    return v < (rows ? kMaxRows : kMaxCols);
  }
  // For count < 0 (delete), the block [at, at - count) goes: with at=3 and count=-2, indices 3 and
  // 4 answer false, 5 becomes 3 and 2 stays.
  if (v >= at && v < at - count) return false;
  if (v >= at - count) v += count;
  return true;
}

std::string cell_text(const CellRef& c) { return cell_name(c.row, c.col); }

// Cells, rows, merges and ranges of one worksheet moved by inserted or deleted rows/columns.
Result<std::string> shift_sheet(std::string_view source, bool rows, std::int32_t at,
                                std::int32_t count) {
  // Shared formulas are expanded first, so every moved or dropped cell carries its own formula.
  KAVU_TRY(std::string x, unshare_formulas(source));
  std::string out;
  out.reserve(x.size());
  std::size_t copied = 0, pos = 0;
  Tag t;
  // Tags whose range attributes move with the cells; the attribute to read is chosen below.
  static const std::set<std::string_view> ranged = {"dimension",   "mergeCell", "autoFilter",
                                                    "hyperlink",   "selection", "protectedRange",
                                                    "ignoredError"};
  static const std::set<std::string_view> sqref = {"conditionalFormatting", "dataValidation"};
  // Removes an element through its closing tag and resumes the scan after it.
  auto drop = [&](const Tag& t2) {
    auto end = end_of(x, t2);
    out.append(x.substr(copied, t2.start - copied));
    copied = end;
    pos = end;
  };
  // Swaps a start tag for rewritten text and keeps the bytes that follow it.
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
    // A row's spans attribute is always removed, since moved cells can make it wrong. When rows
    // move, r is renumbered, or the row goes along with its cells when it lies in a deleted block.
    if (l == "row") {
      auto attrs = tag_attrs(tag);
      auto r = attr_value(attrs, "r");
      // A row with no r follows the previous row, as in set_rows_hidden.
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
      // A cell with no r, or with an r that does not parse, is left as written.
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
      // An empty result means the formula's own cell is deleted and dropped by its c tag.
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
      std::string smin = std::to_string(na.col + 1),
                  smax = std::to_string(std::min(nb.col, kMaxCols - 1) + 1);
      replace(t, with_attr(with_attr(tag, "min", &smin), "max", &smax));
    } else if (ranged.count(l) || sqref.count(l)) {
      // selection, protectedRange, ignoredError, conditionalFormatting and dataValidation use
      // sqref; dimension, mergeCell, autoFilter and hyperlink use ref.
      auto name =
          ranged.count(l)
              ? (l == "selection" || l == "protectedRange" || l == "ignoredError" ? "sqref" : "ref")
              : "sqref";
      auto attrs = tag_attrs(tag);
      auto r = attr_value(attrs, name);
      if (r.empty()) continue;
      auto moved = shift_ranges(r, rows, at, count);
      // When every cell of a range is deleted, the dimension becomes A1 and a selection stays as
      // written; any other element goes along with its content.
      if (moved.empty()) {
        if (l == "dimension")
          moved = "A1";
        else if (l == "selection")
          continue;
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

// ---- parts anchored to cells: tables, drawings, notes, charts and rule formulas ------------

// One row or column index after the change; a point inside a deleted block lands on its first
// surviving line (`clamped` says so, its offset then means nothing).
std::int32_t shift_index(std::int32_t i, std::int32_t at, std::int32_t count,
                         bool* clamped = nullptr) {
  // With at=3 and count=-2, 2 stays, 5 becomes 3, and 3 or 4 land on 3 with clamped set.
  if (clamped) *clamped = false;
  if (count > 0) return i >= at ? i + count : i;
  if (i < at) return i;
  if (i >= at - count) return i + count;
  if (clamped) *clamped = true;
  return at;
}

// Compares sheet names without regard to case, for ASCII letters only; any other byte must match
// exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One end of a reference as written: "$A$1", "A", "$3".
struct RefEnd {
  // col_abs and row_abs record a '$' before the column or the row part.
  std::int32_t col = -1, row = -1;  // -1: a whole row (no column) or a whole column (no row)
  bool col_abs = false, row_abs = false;
};

// Reads one end: an optional '$' and up to 3 letters, then an optional '$' and up to 7 digits, the
// row being 1 to kMaxRows. The answers are 0-based: "$B$3" gives col 1 and row 2, both absolute;
// "C" gives col 2; "$7" gives row 6.
bool parse_end(std::string_view s, RefEnd& e) {
  std::size_t i = 0;
  bool dollar = i < s.size() && s[i] == '$';
  if (dollar) ++i;
  std::size_t letters = 0;
  std::int64_t col = 0;
  while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
    // Letters count in base 26 from 1: "AB" is 1*26+2 = 28, so col 27.
    col = col * 26 + ((s[i] | 0x20) - 'a' + 1);
    ++i;
    if (++letters > 3) return false;
  }
  if (letters) {
    e.col = static_cast<std::int32_t>(col - 1);
    e.col_abs = dollar;
    if (e.col >= kMaxCols) return false;
    dollar = i < s.size() && s[i] == '$';
    if (dollar) ++i;
  }
  std::size_t digits = 0;
  std::int64_t row = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    row = row * 10 + (s[i] - '0');
    ++i;
    if (++digits > 7) return false;
  }
  if (digits) {
    if (row < 1 || row > kMaxRows) return false;
    e.row = static_cast<std::int32_t>(row - 1);
    e.row_abs = dollar;
  } else if (dollar && letters) {
    return false;
  }
  // The whole token must be used, and it needs a column or a row; a plain number such as "3"
  // parses as a row.
  return i == s.size() && (letters || digits);
}

// Writes an end back in the form parse_end reads, leaving out a part that is -1.
std::string write_end(const RefEnd& e) {
  std::string out;
  if (e.col >= 0) out += (e.col_abs ? "$" : "") + column_name(e.col);
  if (e.row >= 0) out += (e.row_abs ? "$" : "") + std::to_string(e.row + 1);
  return out;
}

bool word_char(char c) {
  // Characters that may be part of a reference, a name or an unquoted sheet name; bytes of 0x80
  // and above count, so UTF-8 names stay whole.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// Walks the formula text once and copies it into out. String literals and bracketed parts pass
// unchanged. A sheet prefix, quoted or bare, decides whether the reference after it is on
// `changed`; a reference without a prefix is on `own`. References on the changed sheet move along
// the changed axis, and a reference whose every cell is deleted becomes #REF!.
std::string shift_formula_refs(std::string_view f, std::string_view own, std::string_view changed,
                               bool rows, std::int32_t at, std::int32_t count) {
  std::string out;
  std::size_t i = 0;
  // Moves the reference starting at i (after its sheet prefix, if any) and answers its end.
  auto reference = [&](std::size_t i0, bool ours) -> std::size_t {
    // j ends the first token; when a ':' follows, k ends the second token, so "A1:B2" is read as
    // one item.
    std::size_t j = i0;
    while (j < f.size() && word_char(f[j])) ++j;
    std::size_t k = j;
    if (k < f.size() && f[k] == ':') {
      k = j + 1;
      while (k < f.size() && word_char(f[k])) ++k;
    }
    RefEnd a, b;
    const bool range = k > j;
    if (!parse_end(f.substr(i0, j - i0), a) ||
        (range && !parse_end(f.substr(j + 1, k - j - 1), b)) ||
        (k < f.size() && (f[k] == '(' || f[k] == '!'))) {
      out.append(f.substr(i0, j - i0));  // a name, a number or a function
      return j;
    }
    // cell means every end has both a column and a row; whole means both ends have the same shape,
    // as in "3:5" or "B:D". A mixed form such as "A1:B" is copied unchanged.
    const bool cell = a.col >= 0 && a.row >= 0 && (!range || (b.col >= 0 && b.row >= 0));
    const bool whole = range && (a.col < 0) == (b.col < 0) && (a.row < 0) == (b.row < 0);
    if (!cell && !whole) {
      out.append(f.substr(i0, j - i0));
      return j;
    }
    if (!range) b = a;
    std::int32_t& lo = rows ? a.row : a.col;
    std::int32_t& hi = rows ? b.row : b.col;
    // lo < 0 means the moving axis is absent from the reference, such as whole columns "B:D" while
    // rows move; it is copied unchanged, as is a reference on another sheet.
    if (!ours || lo < 0) {  // another sheet's, or whole columns when rows move (and the reverse)
      out.append(f.substr(i0, k - i0));
      return k;
    }
    // A reversed range is put in order along the moving axis before it moves.
    if (lo > hi) std::swap(lo, hi);
    const std::int32_t limit = (rows ? kMaxRows : kMaxCols) - 1;
    std::int32_t nlo, nhi;
    // Insert: with at=3 and count=2 on rows, "A2:A5" becomes "A2:A7". A range that starts past the
    // last line becomes #REF!, and its end is capped at the last line.
    if (count > 0) {
      nlo = lo >= at ? lo + count : lo;
      nhi = hi >= at ? hi + count : hi;
      if (nlo > limit) {
        out += "#REF!";
        return k;
      }
      nhi = std::min(nhi, limit);
    } else {
      const std::int32_t n = -count, end = at + n;
      if (lo >= at && hi < end) {
        out += "#REF!";
        return k;
      }
      nlo = lo < at ? lo : lo < end ? at : lo - n;
      nhi = hi < at ? hi : hi < end ? at - 1 : hi - n;
    }
    lo = nlo;
    hi = nhi;
    out += write_end(a);
    if (range) out += ":" + write_end(b);
    return k;
  };
  while (i < f.size()) {
    const char c = f[i];
    // A string literal is copied through its closing quote; a doubled quote inside it does not end
    // it.
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < f.size() && !(f[j] == '"' && (j + 1 >= f.size() || f[j + 1] != '"')))
        j += f[j] == '"' ? 2 : 1;
      j = std::min(j + 1, f.size());
      out.append(f.substr(i, j - i));
      i = j;
    } else if (c == '[') {  // structured references and other workbooks
      std::size_t depth = 0, j = i;
      for (; j < f.size(); ++j) {
        if (f[j] == '[') ++depth;
        if (f[j] == ']' && --depth == 0) break;
      }
      j = std::min(j + 1, f.size());
      out.append(f.substr(i, j - i));
      i = j;
    } else if (c == '\'') {  // a quoted sheet name
      std::size_t j = i + 1;
      std::string name;
      while (j < f.size()) {
        if (f[j] == '\'') {
          if (j + 1 < f.size() && f[j + 1] == '\'') {
            name += '\'';
            j += 2;
            continue;
          }
          break;
        }
        name += f[j++];
      }
      j = std::min(j + 1, f.size());
      out.append(f.substr(i, j - i));
      i = j;
      if (i < f.size() && f[i] == '!') {
        out += '!';
        i = reference(i + 1, ascii_iequal(name, changed));
      }
    } else if (word_char(c) && (i == 0 || f[i - 1] != ':')) {
      std::size_t j = i;
      while (j < f.size() && word_char(f[j])) ++j;
      // A bare sheet prefix such as Sheet1!A1: the part before '!' is copied and compared with
      // `changed`.
      if (j < f.size() && f[j] == '!') {
        out.append(f.substr(i, j + 1 - i));
        i = reference(j + 1, ascii_iequal(f.substr(i, j - i), changed));
      } else {
        // With no prefix, the reference is on the formula's own sheet.
        i = reference(i, ascii_iequal(own, changed));
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {

// The text of an element's content decoded from XML, and the reverse, for formulas kept in
// element text (the five named entities are all a formula's characters need).
std::string xml_unescape(std::string_view s) {
  // Only these five entities are decoded; a numeric reference such as &#60; stays as written.
  static const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    if (s[i] == '&')
      for (auto& [name, ch] : entities)
        if (s.substr(i, name.size()) == name) {
          out += ch;
          i += name.size();
          done = true;
          break;
        }
    if (!done) out += s[i++];
  }
  return out;
}

// The content of every element whose local name passes `pick` replaced by fn(content) (decoded
// text in, plain text out); elements fn leaves alone keep their bytes.
std::string map_element_text(std::string_view x,
                             const std::function<bool(std::string_view, std::size_t)>& pick,
                             const std::function<std::string(const std::string&)>& fn) {
  // An element is changed only when its content is plain text reaching up to a closing tag; an
  // element with children is skipped. pick gets the local name and the start tag's offset.
  std::string out;
  std::size_t copied = 0, pos = 0;
  Tag t;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing || t.empty || !pick(local_of(t.name), t.start)) continue;
    auto close = x.find('<', t.end);
    if (close == std::string_view::npos || x.substr(close, 2) != "</") continue;
    auto text = xml_unescape(x.substr(t.end, close - t.end));
    auto changed = fn(text);
    // Unchanged text keeps its original bytes, so entities that text_escaped would write another
    // way survive.
    if (changed == text) continue;
    out.append(x.substr(copied, t.end - copied));
    out += text_escaped(changed, false);
    copied = close;
    // The scan resumes at the closing tag, after the replaced content.
    pos = close;
  }
  out.append(x.substr(copied));
  return out;
}

struct Change {
  // The name is read from the workbook's sheet element; ascii_iequal matches it against formula
  // prefixes.
  std::string sheet;  // the changed sheet's name
  bool rows = true;
  // count is signed: positive inserts, negative deletes count lines starting at `at`.
  std::int32_t at = 0, count = 0;
};

// Rule formulas of a worksheet (conditional formats, validations, their extension forms) that
// name the changed sheet; `own` is the worksheet's name. Cell formulas are the editor's.
std::string shift_rule_formulas(std::string_view x, std::string_view own, const Change& c) {
  // The sheetData span is excluded, so cell formulas, which are also f elements, are never changed
  // here.
  auto data = children_named(x, "worksheet", "sheetData");
  std::size_t data_end = data.empty() ? 0 : end_of(x, data[0]);
  std::size_t data_start = data.empty() ? 0 : data[0].start;
  return map_element_text(
      x,
      [&](std::string_view l, std::size_t at) {
        if (at >= data_start && at < data_end) return false;
        return l == "formula" || l == "formula1" || l == "formula2" || l == "f";
      },
      [&](const std::string& f) {
        // On Sheet2, a rule "Sheet1!A5>0" moves when Sheet1's rows change; an unprefixed "A5>0"
        // moves only when Sheet2 is the changed sheet.
        return shift_formula_refs(f, own, c.sheet, c.rows, c.at, c.count);
      });
}

// Range lists kept as element text (the extension forms' xm:sqref) on the changed sheet.
std::string shift_sqref_text(std::string_view x, const Change& c) {
  return map_element_text(
      x, [](std::string_view l, std::size_t) { return l == "sqref"; },
      [&](const std::string& list) {
        // A list whose every range is deleted becomes "A1", since the list may not be empty.
        auto moved = shift_ranges(list, c.rows, c.at, c.count);
        return moved.empty() ? std::string("A1") : moved;  // an emptied rule stays harmless
      });
}

// Series and label references of a chart.
std::string shift_chart(std::string_view x, const Change& c) {
  return map_element_text(
      x, [](std::string_view l, std::size_t) { return l == "f"; },
      [&](const std::string& f) {
        // A chart formula is not on any sheet, so no own sheet name is passed.
        return shift_formula_refs(f, "", c.sheet, c.rows, c.at, c.count);
      });
}

// The text of the first child named `local` inside [from, to) and its span.
bool child_text(std::string_view x, std::size_t from, std::size_t to, std::string_view local,
                std::size_t& start, std::size_t& end) {
  // Finds the first start tag named `local` between from and to whose text runs to the next '<';
  // start and end are set only when it answers true.
  Tag t;
  std::size_t pos = from;
  while (next_tag(x, pos, t) && t.start < to) {
    pos = t.end;
    if (t.closing || t.empty || local_of(t.name) != local) continue;
    auto close = x.find('<', t.end);
    if (close == std::string_view::npos || close > to) return false;
    start = t.end;
    end = close;
    return true;
  }
  return false;
}

// Pictures, charts and shapes anchored to cells (xdr:from/xdr:to): they move with their cells;
// "oneCell" anchors keep their size, "absolute" ones stay where they are.
std::string shift_drawing(std::string_view x, const Change& c) {
  // The tags to read and rewrite inside from and to: row and rowOff when rows change, col and
  // colOff when columns change.
  const std::string_view index_name = c.rows ? "row" : "col";
  const std::string_view offset_name = c.rows ? "rowOff" : "colOff";
  // Replacements as ((start, end), text) in the part's offsets; they are applied in one pass once
  // every anchor has been read.
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>>
      spans;  // replacements, in order
  Tag t;
  std::size_t pos = 0;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    if (l != "twoCellAnchor" && l != "oneCellAnchor") continue;
    const std::size_t end = end_of(x, t);
    // The scan jumps to the anchor's end, so an anchor nested inside it is not handled twice.
    pos = end;
    const auto edit_as = tag_attr(x.substr(t.start, t.end - t.start), "editAs");
    // An absolute two-cell anchor stays where it is.
    if (l == "twoCellAnchor" && edit_as == "absolute") continue;
    std::int32_t delta = 0;
    bool have_from = false;
    // Each point is handled in turn, and a missing point or a missing or unreadable index is
    // passed over.
    for (std::string_view point : {"from", "to"}) {
      std::size_t ps, pe;
      if (!child_text(x, t.end, end, point, ps, pe)) continue;  // ps: inside the point element
      std::size_t is, ie, os, oe;
      if (!child_text(x, ps, end, index_name, is, ie)) continue;
      auto i = static_cast<std::int32_t>(to_int(x.substr(is, ie - is), -1));
      if (i < 0) continue;
      bool clamped = false;
      std::int32_t moved;
      // A oneCell anchor's to point moves by the same delta as its from point, so the object keeps
      // its size.
      if (point == "to" && l == "twoCellAnchor" && edit_as == "oneCell" && have_from) {
        moved = std::max(0, i + delta);  // keeps its size: moves as its top-left corner did
      } else {
        // Deleting rows 3 to 4 (at=2, count=-2) puts a from point on row 3 at row 2, clamped, and
        // its offset below becomes 0.
        moved = shift_index(i, c.at, c.count, &clamped);
      }
      if (point == "from") {
        delta = moved - i;
        have_from = true;
      }
      // An index that does not move adds no replacement.
      if (moved == i) continue;
      spans.push_back({{is, ie}, std::to_string(moved)});
      if (clamped && child_text(x, ps, end, offset_name, os, oe)) spans.push_back({{os, oe}, "0"});
    }
  }
  // Sorting puts the replacements in part order, which the copy loop needs; each anchor's spans
  // lie inside that anchor.
  std::sort(spans.begin(), spans.end());
  std::string out;
  std::size_t copied = 0;
  for (auto& [span, text] : spans) {
    out.append(x.substr(copied, span.first - copied));
    out += text;
    copied = span.second;
  }
  out.append(x.substr(copied));
  return out;
}

// Notes: the comments part names cells by `ref`; a note whose cell is deleted goes.
std::string shift_comments(std::string_view x, const Change& c) {
  std::string out;
  std::size_t copied = 0, pos = 0;
  Tag t;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    // Both legacy comment elements and threaded comment elements carry the cell in ref.
    if (l != "comment" && l != "threadedComment") continue;
    auto tag = x.substr(t.start, t.end - t.start);
    CellRef cell;
    // A note whose ref does not parse is left as written.
    if (!parse_cell_ref(tag_attr(tag, "ref"), cell)) continue;
    out.append(x.substr(copied, t.start - copied));
    if (!shift_cell(cell, c.rows, c.at, c.count)) {
      // A note on a deleted cell goes through its closing tag, and the scan resumes after it.
      copied = pos = end_of(x, t);
      continue;
    }
    std::string r = cell_text(cell);
    out += with_attr(tag, "ref", &r);
    copied = t.end;
  }
  out.append(x.substr(copied));
  return out;
}

// The notes' legacy shapes (VML, not always well-formed XML): x:Row/x:Column name the cell,
// x:Anchor places the box (left column, offset, top row, offset, right column, offset, bottom
// row, offset). A shape whose cell is deleted goes with its note.
std::string shift_vml(std::string_view x, const Change& c) {
  std::string out;
  // shape holds the start of the latest shape start tag, or npos; the work for a shape happens at
  // its closing tag.
  std::size_t copied = 0, pos = 0, shape = std::string_view::npos;
  Tag t;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (local_of(t.name) != "shape") continue;
    if (!t.closing) {
      shape = t.start;
      continue;
    }
    if (shape == std::string_view::npos) continue;
    const std::size_t from = shape, to = t.end;
    shape = std::string_view::npos;
    std::size_t rs, re, cs, ce, as, ae;
    // A shape without both a Row and a Column is left as written.
    if (!child_text(x, from, to, "Row", rs, re) || !child_text(x, from, to, "Column", cs, ce))
      continue;
    // Row and Column are 0-based here, unlike the 1-based r attributes of the worksheet, and are
    // written back the same way.
    CellRef cell{static_cast<std::int32_t>(to_int(x.substr(rs, re - rs), -1)),
                 static_cast<std::int32_t>(to_int(x.substr(cs, ce - cs), -1))};
    if (cell.row < 0 || cell.col < 0) continue;
    out.append(x.substr(copied, from - copied));
    copied = to;
    // The shape's bytes have already been skipped by moving `copied`, so a shape whose cell is
    // deleted leaves the output.
    if (!shift_cell(cell, c.rows, c.at, c.count)) continue;  // the note's shape goes
    std::string piece(x.substr(from, to - from));
    // Offsets inside the shape's own text, piece, which starts at `from`.
    auto put = [&](std::size_t s, std::size_t e, const std::string& v) {
      return std::pair{std::pair{s - from, e - from}, v};
    };
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> spans = {
        put(rs, re, std::to_string(cell.row)), put(cs, ce, std::to_string(cell.col))};
    if (child_text(x, from, to, "Anchor", as, ae)) {
      std::vector<std::int64_t> v;
      std::string_view list = x.substr(as, ae - as);
      // Running to i == size counts a trailing empty item, so "1,2," gives three values; items
      // that do not parse read as 0.
      for (std::size_t i = 0; i <= list.size();) {
        auto j = list.find(',', i);
        if (j == std::string_view::npos) j = list.size();
        auto item = list.substr(i, j - i);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
          item.remove_prefix(1);
        v.push_back(to_int(item, 0));
        i = j + 1;
      }
      // Only an anchor of exactly eight numbers is rewritten, with ", " between them; an offset is
      // set to 0 when its line is clamped.
      if (v.size() == 8) {
        const std::size_t first = c.rows ? 2 : 0;  // rows at 2 and 6, columns at 0 and 4
        for (std::size_t k : {first, first + 4}) {
          bool clamped = false;
          v[k] = shift_index(static_cast<std::int32_t>(v[k]), c.at, c.count, &clamped);
          if (clamped) v[k + 1] = 0;
        }
        std::string joined;
        for (std::size_t k = 0; k < 8; ++k) joined += (k ? ", " : "") + std::to_string(v[k]);
        spans.push_back(put(as, ae, joined));
      }
    }
    std::sort(spans.begin(), spans.end());
    std::string moved;
    std::size_t at = 0;
    for (auto& [span, text] : spans) {
      moved += piece.substr(at, span.first - at) + text;
      at = span.second;
    }
    out += moved + piece.substr(at);
  }
  out.append(x.substr(copied));
  return out;
}

// A table part after the change: its range and its filter's and sort's move; columns deleted
// inside it leave its column list, columns inserted inside it join it with new names. Answers
// empty when the whole table was deleted. A change that would leave a table without its header
// row or without a data row is refused: readers repair such a file by dropping the table.
Result<std::string> shift_table(std::string_view x, const Change& c) {
  Tag root;
  std::size_t pos = 0;
  while (next_tag(x, pos, root) && (root.closing || local_of(root.name) != "table")) pos = root.end;
  if (local_of(root.name) != "table") return core::fail("a table part has no table");
  auto root_tag = x.substr(root.start, root.end - root.start);
  CellRef a, b;
  if (!parse_range_ref(tag_attr(root_tag, "ref"), a, b)) return core::fail("a table has no range");
  // An empty result means every cell of the table is deleted; the caller then drops the whole
  // table.
  auto moved = shift_ranges(cell_text(a) + ":" + cell_text(b), c.rows, c.at, c.count);
  if (moved.empty()) return std::string();
  const auto header = tag_attr(root_tag, "headerRowCount");
  // header_rows defaults to 1 and totals to 0 when the attributes are absent.
  const std::int32_t header_rows =
      header.empty() ? 1 : static_cast<std::int32_t>(to_int(header, 1));
  const std::int32_t totals =
      static_cast<std::int32_t>(to_int(tag_attr(root_tag, "totalsRowCount"), 0));
  // Table A1:C5 with one header row has data rows 1 to 4, 0-based; deleting rows 1 to 4 (at=1,
  // count=-4) would leave none, so it is refused, as is deleting the header row.
  if (c.rows && c.count < 0) {
    const std::int32_t end = c.at - c.count;
    if (header_rows > 0 && a.row >= c.at && a.row < end)
      return core::fail("a table's header row cannot be deleted without the whole table");
    const std::int32_t data_first = a.row + header_rows, data_last = b.row - totals;
    if (data_first >= c.at && data_last < end && data_first <= data_last)
      return core::fail("a table keeps at least one data row");
  }
  std::string out;
  std::size_t copied = 0;
  std::string ref_moved = moved;
  // Column names the inserted columns take: "Column1", "Column2" … not yet used.
  std::set<std::string> names;
  std::int64_t max_id = 0;
  for (pos = 0; next_tag(x, pos, root); pos = root.end) {
    if (root.closing || local_of(root.name) != "tableColumn") continue;
    auto tag = x.substr(root.start, root.end - root.start);
    names.insert(tag_attr(tag, "name"));
    max_id = std::max(max_id, to_int(tag_attr(tag, "id"), 0));
  }
  Tag t;
  std::int32_t column = 0;  // the next tableColumn's offset in the table
  for (pos = 0; next_tag(x, pos, t);) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    auto tag = x.substr(t.start, t.end - t.start);
    // These ranges move with the cells; a sort range whose cells are all deleted goes with its
    // content.
    if (l == "table" || l == "autoFilter" || l == "sortState" || l == "sortCondition") {
      auto r = tag_attr(tag, "ref");
      if (r.empty()) continue;
      auto m = shift_ranges(r, c.rows, c.at, c.count);
      if (m.empty()) {  // a sort on deleted columns goes
        out.append(x.substr(copied, t.start - copied));
        copied = pos = end_of(x, t);
        continue;
      }
      out.append(x.substr(copied, t.start - copied));
      out += with_attr(tag, "ref", &m);
      copied = t.end;
    } else if (l == "tableColumns" && !c.rows) {
      // The count follows the columns of the new range.
      CellRef na, nb;
      // Table B1:D5 with 2 columns inserted at C becomes B1:F5, so count="5".
      parse_range_ref(ref_moved, na, nb);
      std::string n = std::to_string(nb.col - na.col + 1);
      out.append(x.substr(copied, t.start - copied));
      out += with_attr(tag, "count", &n);
      copied = t.end;
    } else if (l == "tableColumn" && !c.rows) {
      const std::int32_t sheet_col = a.col + column++;
      const std::size_t end = end_of(x, t);
      std::string made;
      // Inserted columns go before the tableColumn now at `at`. With table B1:D5 and 2 columns
      // inserted at C, two columns named Column1 and Column2, if unused, go before the second
      // column with the next free ids. An insert at the first column moves the whole table and
      // adds none.
      if (c.count > 0 && sheet_col == c.at && c.at > a.col) {
        const std::string p = prefix_of(t.name);
        for (std::int32_t k = 0; k < c.count; ++k) {
          std::string name;
          for (std::int32_t n = 1;; ++n)
            if (!names.count(name = "Column" + std::to_string(n))) break;
          names.insert(name);
          made += "<" + p + "tableColumn id=\"" + std::to_string(++max_id) + "\" name=\"" +
                  text_escaped(name, true) + "\"/>";
        }
      }
      const bool gone = c.count < 0 && sheet_col >= c.at && sheet_col < c.at - c.count;
      out.append(x.substr(copied, t.start - copied));
      out += made;
      // The column's own bytes are kept for the next copy, unless it lies in the deleted block;
      // its children are skipped either way.
      copied = t.start;
      if (gone) copied = end;
      pos = end;
    }
  }
  out.append(x.substr(copied));
  return out;
}

// A table deleted with its cells: its part, its relationship and its place in tableParts go.
core::Status drop_table(Package& p, const std::string& sheet, const std::string& rels_part,
                        const std::string& id, const std::string& table) {
  KAVU_TRY(std::string x, p.get(sheet));
  // Finds the tablePart whose id attribute, under any prefix, equals the relationship id, and
  // counts the other tableParts.
  for (auto& t : children_named(x, "worksheet", "tableParts")) {
    const std::size_t end = end_of(x, t);
    Tag part;
    std::size_t pos = t.end;
    std::int32_t left = 0;
    std::size_t drop_from = 0, drop_to = 0;
    while (next_tag(x, pos, part) && part.start < end) {
      pos = part.end;
      if (part.closing || local_of(part.name) != "tablePart") continue;
      bool ours = false;
      for (auto& a : tag_attrs(x.substr(part.start, part.end - part.start)))
        if (local_of(a.name) == "id" && a.value == id) ours = true;
      if (ours)
        drop_from = part.start, drop_to = part.end;
      else
        ++left;
    }
    // A sheet with no tablePart for this id is written back unchanged; the relationship, override
    // and part still go below.
    if (drop_to == 0) break;
    // When this was the sheet's only table, the whole tableParts element goes.
    if (left == 0) {
      x = splice(x, t.start, end, "");
    } else {
      x = splice(x, drop_from, drop_to, "");
      std::string n = std::to_string(left);
      // The removed tablePart lay after the tableParts start tag, so t.start and t.end still point
      // at that tag when its count is rewritten.
      x = splice(x, t.start, t.end,
                 with_attr(std::string_view(x).substr(t.start, t.end - t.start), "count", &n));
    }
    break;
  }
  p.put(sheet, x);
  KAVU_CHECK(
      drop_first(p, rels_part, "Relationship", "Id", [&](std::string_view v) { return v == id; }));
  KAVU_CHECK(drop_override(p, table));
  p.removed.insert(table);
  p.text.erase(table);
  return {};
}

// The parts that hang off a changed worksheet and every part that names its cells by sheet.
core::Status shift_anchored(Package& p, const std::string& part, const Change& c) {
  // Only parts reached through the changed sheet's own relationships are handled in this first
  // step.
  const std::string rels_part = core::rels_path_for(part);
  if (p.zip.find(rels_part) || p.text.count(rels_part)) {
    KAVU_TRY(std::string rels_text, p.get(rels_part));
    KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(core::as_bytes(rels_text))));
    // Relationship types are matched by their last path segment, such as "/table".
    auto type_is = [](const core::Relationship& r, std::string_view tail) {
      return r.type.size() >= tail.size() && r.type.substr(r.type.size() - tail.size()) == tail;
    };
    for (auto& r : rels) {
      if (r.external) continue;
      auto target = core::resolve_target(part, r.target);
      // An external target, a removed one, or one the package lacks is passed over.
      if (!target || p.removed.count(*target) || (!p.zip.find(*target) && !p.text.count(*target)))
        continue;
      if (type_is(r, "/table")) {
        KAVU_TRY(std::string x, p.get(*target));
        // A table that refuses the change fails the whole edit.
        KAVU_TRY(std::string moved, shift_table(x, c));
        if (moved.empty())
          KAVU_CHECK(drop_table(p, part, rels_part, r.id, *target));
        else if (moved != x)
          p.put(*target, std::move(moved));
      } else if (type_is(r, "/drawing") || type_is(r, "/comments") ||
                 type_is(r, "/threadedComment") || type_is(r, "/vmlDrawing")) {
        KAVU_TRY(std::string x, p.get(*target));
        std::string moved = type_is(r, "/drawing")      ? shift_drawing(x, c)
                            : type_is(r, "/vmlDrawing") ? shift_vml(x, c)
                                                        : shift_comments(x, c);
        if (moved != x) p.put(*target, std::move(moved));
      }
    }
  }
  // Rule formulas on every sheet may name the changed one; its own range lists in text too.
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  // Every sheet's rule formulas are rewritten with that sheet's own name, since a rule on any
  // sheet may name the changed one.
  auto sheets = children_named(wb, "sheets", "sheet");
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    auto name = tag_attr(
        std::string_view(wb).substr(sheets[i].start, sheets[i].end - sheets[i].start), "name");
    auto other = sheet_part(p, static_cast<std::int32_t>(i));
    // A sheet whose part cannot be found or has been removed is passed over.
    if (!other || p.removed.count(*other)) continue;
    KAVU_TRY(std::string x, p.get(*other));
    std::string moved = shift_rule_formulas(x, name, c);
    // The element-text range lists move only on the changed sheet itself.
    if (*other == part) moved = shift_sqref_text(moved, c);
    if (moved != x) p.put(*other, std::move(moved));
  }
  // Charts name their series by sheet, wherever they are drawn.
  std::vector<std::string> charts;
  // Chart parts are found by name among the zip's entries.
  for (const auto& entry : p.zip.entries())
    if (entry.name.find("charts/chart") != std::string::npos && entry.name.size() > 4 &&
        entry.name.substr(entry.name.size() - 4) == ".xml" && !p.removed.count(entry.name))
      charts.push_back(entry.name);
  for (auto& chart : charts) {
    KAVU_TRY(std::string x, p.get(chart));
    std::string moved = shift_chart(x, c);
    if (moved != x) p.put(chart, std::move(moved));
  }
  return {};
}

core::Status structural(Package& p, const StructureEdit& e) {
  using K = StructureEdit::Kind;
  bool rows = e.kind == K::kInsertRows || e.kind == K::kDeleteRows;
  bool insert = e.kind == K::kInsertRows || e.kind == K::kInsertCols;
  const std::int32_t limit = rows ? kMaxRows : kMaxCols;
  // count must be positive, since the kind says insert or delete; `at` must lie in the sheet.
  if (e.count <= 0 || e.at < 0 || e.at >= limit || e.count > limit)
    return core::fail("rows or columns out of the sheet");
  KAVU_TRY(std::string part, sheet_part(p, e.sheet));
  KAVU_TRY(std::string x, p.get(part));
  // The sheet is shifted and stored before shift_anchored runs, so table removal and the sheet's
  // own rule formulas work on the shifted text.
  KAVU_TRY(std::string shifted, shift_sheet(x, rows, e.at, insert ? e.count : -e.count));
  p.put(part, std::move(shifted));
  KAVU_TRY(std::string wb, p.get(p.wb_part));
  auto sheets = children_named(wb, "sheets", "sheet");
  // sheet_part has already checked e.sheet, so this index lies within the sheets list.
  Change change{tag_attr(std::string_view(wb).substr(sheets[e.sheet].start,
                                                     sheets[e.sheet].end - sheets[e.sheet].start),
                         "name"),
                rows, e.at, insert ? e.count : -e.count};
  KAVU_CHECK(shift_anchored(p, part, change));
  p.drop_calc_chain = true;
  return {};
}

// One worksheet's text through `change`.
core::Status edit_sheet(Package& p, const StructureEdit& e,
                        const std::function<Result<std::string>(std::string_view)>& change) {
  KAVU_TRY(std::string part, sheet_part(p, e.sheet));
  KAVU_TRY(std::string x, p.get(part));
  KAVU_TRY(std::string changed, change(x));
  p.put(part, std::move(changed));
  return {};
}

// The sheet's drawing part through `change`.
core::Status edit_drawing(Package& p, const StructureEdit& e,
                          const std::function<Result<std::string>(std::string_view)>& change) {
  // Changes the target of the sheet's first internal drawing relationship; a sheet with no
  // relationships part or no drawing fails.
  KAVU_TRY(std::string part, sheet_part(p, e.sheet));
  const std::string rels_part = core::rels_path_for(part);
  if (!p.zip.find(rels_part) && !p.text.count(rels_part))
    return core::fail("the sheet has no drawing");
  KAVU_TRY(std::string rels_text, p.get(rels_part));
  KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(core::as_bytes(rels_text))));
  for (auto& r : rels) {
    if (r.external || !r.type.ends_with("/drawing")) continue;
    auto target = core::resolve_target(part, r.target);
    if (!target) break;
    KAVU_TRY(std::string x, p.get(*target));
    KAVU_TRY(std::string changed, change(x));
    p.put(*target, std::move(changed));
    return {};
  }
  return core::fail("the sheet has no drawing");
}

// Hyperlinks, conditional formats and validations of one worksheet after a band of cells moved.
Result<std::string> shift_band_sheet(std::string_view x, bool rows, std::int32_t at,
                                     std::int32_t count, std::int32_t lo, std::int32_t hi) {
  // Moves only range lists; the cells themselves are not moved here.
  std::string out;
  out.reserve(x.size());
  std::size_t copied = 0, pos = 0;
  Tag t;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (t.closing) continue;
    auto l = local_of(t.name);
    bool link = l == "hyperlink";
    if (!link && l != "conditionalFormatting" && l != "dataValidation" && l != "sqref") continue;
    std::string_view tag = x.substr(t.start, t.end - t.start);
    if (l == "sqref") {
      // The extension forms keep the range list as the element's text (xm:sqref).
      if (t.empty) continue;
      auto close = x.find('<', t.end);
      if (close == std::string_view::npos) break;
      // The range list is text up to the next '<'; an emptied list becomes "A1".
      auto moved = shift_band_ranges(x.substr(t.end, close - t.end), rows, at, count, lo, hi);
      out.append(x.substr(copied, t.end - copied));
      out += moved.empty() ? "A1" : moved;  // a list may not be empty
      copied = close;
      pos = close;
      continue;
    }
    const char* name = link ? "ref" : "sqref";
    auto r = attr_value(tag_attrs(tag), name);
    if (r.empty()) continue;
    auto moved = shift_band_ranges(r, rows, at, count, lo, hi);
    // An unchanged range keeps the tag's bytes as they were.
    if (moved == r) continue;
    out.append(x.substr(copied, t.start - copied));
    if (moved.empty()) {
      // Every cell it applied to is gone: so is it.
      copied = end_of(x, t);
      pos = copied;
      continue;
    }
    out += with_attr(tag, name, &moved);
    copied = t.end;
  }
  out.append(x.substr(copied));
  return out;
}

core::Status shift_cells(Package& p, const StructureEdit& e) {
  // e.text is "row lo hi" or "col lo hi". For "row 2 5" with at=10 and count=2, rows from 10 move
  // down by 2, but only across columns 2 to 5 (C:F). count may be negative, which deletes.
  char axis[4] = {};
  int lo = -1, hi = -1;
  if (std::sscanf(e.text.c_str(), "%3s %d %d", axis, &lo, &hi) != 3 ||
      (std::string_view(axis) != "row" && std::string_view(axis) != "col"))
    return core::fail("a cell shift names its axis and band");
  const bool rows = std::string_view(axis) == "row";
  const std::int32_t limit = rows ? kMaxRows : kMaxCols, other = rows ? kMaxCols : kMaxRows;
  // lo and hi lie on the other axis and must fall within it; at and the size of count lie on the
  // moving axis.
  if (e.count == 0 || e.at < 0 || e.at >= limit || std::abs(e.count) > limit || lo < 0 || hi < lo ||
      hi >= other)
    return core::fail("cells out of the sheet");
  return edit_sheet(
      p, e, [&](std::string_view x) { return shift_band_sheet(x, rows, e.at, e.count, lo, hi); });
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
      // Only the three known states pass, so rename_or_state never writes any other state.
      if (e.text != "visible" && e.text != "hidden" && e.text != "veryHidden")
        return core::fail("a sheet's state is visible, hidden or veryHidden");
      return rename_or_state(p, e, "state");
    case K::kMoveSheet:
      return move_sheet(p, e);
    case K::kAutoFilter:
      return edit_sheet(
          p, e, [&](std::string_view x) -> Result<std::string> { return set_auto_filter(x, e); });
    case K::kRowsHidden:
      return edit_sheet(p, e, [&](std::string_view x) { return set_rows_hidden(x, e.rows); });
    case K::kName:
      // A defined name is chosen by its position, which is carried in e.count.
      return set_name(p, e);
    case K::kTabColor:
      return edit_sheet(p, e, [&](std::string_view x) { return set_tab_color(x, e.text); });
    case K::kMerges:
      return edit_sheet(p, e, [&](std::string_view x) { return set_merges(x, e.text); });
    case K::kColSizes:
      return edit_sheet(p, e, [&](std::string_view x) { return set_col_sizes(x, e.sizes); });
    case K::kRowSizes:
      return edit_sheet(p, e, [&](std::string_view x) { return set_row_sizes(x, e.sizes); });
    case K::kPlaceObject:
      return edit_drawing(p, e, [&](std::string_view x) { return place_object(x, e.at, e.place); });
    case K::kRemoveObjects:
      return edit_drawing(p, e, [&](std::string_view x) { return remove_objects(x, e.text); });
    case K::kShiftCells:
      return shift_cells(p, e);
  }
  return core::fail("unknown structure edit");
}

}  // namespace

std::string shift_ranges(std::string_view list, bool rows, std::int32_t at, std::int32_t count) {
  std::string out;
  std::size_t i = 0;
  // Items are separated by spaces, and runs of spaces are skipped. An item that is not a range is
  // kept as written, as is "A1 1:3".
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
    // Insert: with at=3 and count=2 on rows, "A2:B5" becomes "A2:B7"; a range that starts past the
    // last line goes, and its end is capped.
    if (count > 0) {
      if (lo >= at) lo += count;
      if (hi >= at) hi += count;
      if (lo > limit) continue;
      hi = std::min(hi, limit);
    } else {
      // Delete: a range wholly inside the block goes, and an end inside it lands on the block's
      // edge, as in shift_formula_refs.
      const std::int32_t n = -count, end = at + n;
      if (lo >= at && hi < end) continue;
      lo = lo < at ? lo : lo < end ? at : lo - n;
      hi = hi < at ? hi : hi < end ? at - 1 : hi - n;
    }
    (rows ? a.row : a.col) = lo;
    (rows ? b.row : b.col) = hi;
    std::string text = cell_text(a);
    // A single cell stays one, while "A1:A1" keeps its colon. A list whose ranges all go answers
    // empty.
    if (a.row != b.row || a.col != b.col || item.find(':') != std::string_view::npos)
      text += ":" + cell_text(b);
    out += (out.empty() ? "" : " ") + text;
  }
  return out;
}

std::string shift_band_ranges(std::string_view list, bool rows, std::int32_t at, std::int32_t count,
                              std::int32_t lo, std::int32_t hi) {
  std::string out;
  // Adds an item with one space before it; empty pieces are left out.
  auto add = [&](const std::string& text) {
    if (!text.empty()) out += (out.empty() ? "" : " ") + text;
  };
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
      add(std::string(item));  // whole rows or columns: kept
      continue;
    }
    std::int32_t o1 = rows ? a.col : a.row, o2 = rows ? b.col : b.row;
    // A range outside the band [lo, hi], or one that ends before `at`, is kept as it is.
    if (o2 < lo || o1 > hi || (rows ? b.row : b.col) < at) {
      add(std::string(item));  // beside the band, or before the shift
      continue;
    }
    auto piece = [&](std::int32_t from, std::int32_t to) {
      CellRef x = a, y = b;
      (rows ? x.col : x.row) = from;
      (rows ? y.col : y.row) = to;
      std::string text = cell_text(x);
      if (x.row != y.row || x.col != y.col) text += ":" + cell_text(y);
      return text;
    };
    // The range is split along the band: for a row shift of 2 at row 4 (at=3) over columns C:F,
    // "A4:H6" becomes "A4:B6 C6:F8 G4:H6", and only the middle piece moves.
    if (o1 < lo) add(piece(o1, lo - 1));
    add(shift_ranges(piece(std::max(o1, lo), std::min(o2, hi)), rows, at, count));
    if (o2 > hi) add(piece(hi + 1, o2));
  }
  return out;
}

Result<core::Bytes> apply_structure(core::ByteView package,
                                    const std::vector<StructureEdit>& edits) {
  // The first edit that fails ends the call with its error, and no package is produced.
  KAVU_TRY(core::ZipReader zip, core::ZipReader::open(package));
  KAVU_TRY(std::string wb_part, workbook_part(zip));
  // The edited-parts map, the removed set and the order list all start empty.
  Package p{zip, {}, {}, {}, wb_part, core::rels_path_for(wb_part)};
  for (const auto& e : edits) KAVU_CHECK(apply_one(p, e));
  std::string calc_chain;
  if (p.drop_calc_chain) {
    KAVU_TRY(std::string rels_text, p.get(p.wb_rels));
    KAVU_TRY(auto rels, core::parse_relationships(core::xml_text(core::as_bytes(rels_text))));
    // The calculation chain is found by its relationship type; if several match, the last one is
    // taken.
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
  // Zip entries keep their order; an edited entry is written from its text, an unchanged one from
  // its original bytes.
  for (const auto& entry : zip.entries()) {
    if (p.removed.count(entry.name)) continue;
    if (auto it = p.text.find(entry.name); it != p.text.end()) {
      out.add(entry.name, core::as_bytes(it->second), false);
      continue;
    }
    KAVU_TRY(core::Bytes data, zip.read(entry));
    out.add(entry.name, data, false);
  }
  // New parts follow in the order they were made; one removed by a later edit, such as a sheet
  // added and then deleted, is left out.
  for (const auto& name : p.order)
    if (!p.removed.count(name)) out.add(name, core::as_bytes(p.text[name]), false);
  return out.finish();
}

}  // namespace kavu::sheet
