/*
 * Reads a sheet's print settings from worksheet elements into PageSetup, writes them as JSON for
 * the page, and puts edited settings back by splicing text into the worksheet and workbook XML
 * instead of rebuilding it. write_page_setup scans the root's direct children once, plans each
 * change as a Splice at an offset of the original text, and applies them all at the end.
 * write_print_names edits its output string directly and rescans it before each name.
 * apply_page_edits joins both to a package save through the shared `replaced` map, reading any
 * part an earlier step already changed from there.
 */
#include "sheet/page_setup.hpp"

#include <algorithm>
#include <iterator>

#include "core/json.hpp"
#include "sheet/markup.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {

// Each branch sets only its own fields, so values read from other elements stay. A margin missing
// from the tag keeps the value p already holds (the struct's default on a fresh PageSetup). Each
// flag is overwritten from its attribute even when that attribute is absent.
void read_page_element(const core::XmlReader& r, PageSetup& p) {
  const std::string& n = r.local();
  auto num = [&](std::string_view k, double fallback) {
    return to_double(attr_of(r, k), fallback);
  };
  auto flag = [&](std::string_view k) { return to_bool(attr_of(r, k)); };
  if (n == "pageSetUpPr") {
    p.fit = flag("fitToPage");
  } else if (n == "pageMargins") {
    p.left = num("left", p.left);
    p.right = num("right", p.right);
    p.top = num("top", p.top);
    p.bottom = num("bottom", p.bottom);
    p.header = num("header", p.header);
    p.footer = num("footer", p.footer);
  } else if (n == "printOptions") {
    p.grid_lines = flag("gridLines");
    p.headings = flag("headings");
    p.h_centered = flag("horizontalCentered");
    p.v_centered = flag("verticalCentered");
  } else if (n == "pageSetup") {
    p.orientation = std::string(attr_of(r, "orientation"));
    // The schema's "default" orientation is stored like a missing one, as the empty string, so
    // writing back leaves orientation out.
    if (p.orientation == "default") p.orientation.clear();
    p.paper = static_cast<std::int32_t>(to_int(attr_of(r, "paperSize"), 0));
    // Scale is held to 10..400: scale="500" reads as 400, "5" as 10, and a missing scale as 100.
    p.scale = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(to_int(attr_of(r, "scale"), 100), 10, 400));
    // Fit counts default to one page; a negative count reads as 0, which means as many pages as
    // needed.
    p.fit_width =
        static_cast<std::int32_t>(std::max<std::int64_t>(0, to_int(attr_of(r, "fitToWidth"), 1)));
    p.fit_height =
        static_cast<std::int32_t>(std::max<std::int64_t>(0, to_int(attr_of(r, "fitToHeight"), 1)));
    p.order = std::string(attr_of(r, "pageOrder"));
  }
}

// The integer settings go out as JSON numbers through format_double, and the margins as one array
// in the order left, right, top, bottom, header, footer. Every key after "orientation" starts with
// its own comma, so anything print_extras_json adds before the closing brace has to begin with a
// comma too.
void page_json(std::string& o, const PageSetup& p) {
  auto num = [&](std::string_view k, double v) {
    o += ',';
    core::json_quote(o, k);
    o += ':' + core::format_double(v);
  };
  auto flag = [&](std::string_view k, bool v) {
    o += ',';
    core::json_quote(o, k);
    o += v ? ":true" : ":false";
  };
  o += "{\"orientation\":";
  core::json_quote(o, p.orientation);
  o += ",\"order\":";
  core::json_quote(o, p.order);
  num("paper", p.paper);
  num("scale", p.scale);
  flag("fit", p.fit);
  num("fitWidth", p.fit_width);
  num("fitHeight", p.fit_height);
  o += ",\"margins\":[" + core::format_double(p.left) + ',' + core::format_double(p.right) + ',' +
       core::format_double(p.top) + ',' + core::format_double(p.bottom) + ',' +
       core::format_double(p.header) + ',' + core::format_double(p.footer) + ']';
  flag("gridLines", p.grid_lines);
  flag("headings", p.headings);
  flag("hCentered", p.h_centered);
  flag("vCentered", p.v_centered);
  print_extras_json(o, p.extras);
  o += '}';
}

namespace {

// The elements of a worksheet (and chartsheet) in the order [ECMA-376] Part 1, 18.3.1.99 gives.
constexpr std::string_view kOrder[] = {"sheetPr",
                                       "dimension",
                                       "sheetViews",
                                       "sheetFormatPr",
                                       "cols",
                                       "sheetData",
                                       "sheetCalcPr",
                                       "sheetProtection",
                                       "protectedRanges",
                                       "scenarios",
                                       "autoFilter",
                                       "sortState",
                                       "dataConsolidate",
                                       "customSheetViews",
                                       "mergeCells",
                                       "phoneticPr",
                                       "conditionalFormatting",
                                       "dataValidations",
                                       "hyperlinks",
                                       "printOptions",
                                       "pageMargins",
                                       "pageSetup",
                                       "headerFooter",
                                       "rowBreaks",
                                       "colBreaks",
                                       "customProperties",
                                       "cellWatches",
                                       "ignoredErrors",
                                       "smartTags",
                                       "drawing",
                                       "legacyDrawing",
                                       "legacyDrawingHF",
                                       "drawingHF",
                                       "picture",
                                       "oleObjects",
                                       "controls",
                                       "webPublishItems",
                                       "tableParts",
                                       "extLst"};

// An unknown name gets -1, so in insert_at an unknown child never counts as coming after anything.
int order_of(std::string_view local) {
  for (std::size_t i = 0; i < std::size(kOrder); ++i)
    if (kOrder[i] == local) return static_cast<int>(i);
  return -1;
}

struct Child {
  Tag tag;
  std::size_t end;  // past the element
};

// Offsets index the scanned text; kids are the root's direct children in document order.
struct Root {
  Tag tag;
  std::size_t close = 0;  // start of the end tag
  std::vector<Child> kids;
};

// After each child the scan jumps past its element_end, so nested tags are never seen, and the
// first closing tag met at this level is the root's own end tag. An empty or closing first tag, an
// unclosed child or a missing end tag fails the whole write.
core::Result<Root> scan_root(std::string_view x) {
  Root root;
  if (!next_tag(x, 0, root.tag) || root.tag.closing || root.tag.empty)
    return core::fail("the part has no root element");
  std::size_t pos = root.tag.end;
  Tag t;
  while (next_tag(x, pos, t)) {
    if (t.closing) {
      root.close = t.start;
      return root;
    }
    auto end = element_end(x, t);
    if (end == std::string_view::npos) return core::fail("an element of the part is not closed");
    root.kids.push_back({t, end});
    pos = end;
  }
  return core::fail("the part's root element is not closed");
}

const Child* kid(const Root& r, std::string_view local) {
  for (const auto& k : r.kids)
    if (local_of(k.tag.name) == local) return &k;
  return nullptr;
}

// Where a missing element goes: before the first child that follows it in the schema's order.
std::size_t insert_at(const Root& r, std::string_view local) {
  // Example: printOptions (19) in a sheet whose children are sheetData (5), mergeCells (14) and
  // pageMargins (20) goes right before pageMargins; with nothing later in the order it goes before
  // the root's end tag.
  int mine = order_of(local);
  for (const auto& k : r.kids)
    if (order_of(local_of(k.tag.name)) > mine) return k.tag.start;
  return r.close;
}

std::string set(std::string tag, std::string_view name, const std::string* value) {
  return with_attr(tag, name, value);
}

std::string number(double v) { return core::format_double(v); }

// from == to marks a pure insertion; otherwise [from, to) of the original is replaced.
struct Splice {
  std::size_t from, to;
  std::string text;
};

std::string apply(std::string_view x, std::vector<Splice> splices) {
  // Later splices first; at one place, insertions keep the order they were made in.
  std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
    // A replaced tag before the insertions at its place, which go before it.
    if (a.from != b.from) return a.from > b.from;
    return (a.to != a.from) > (b.to != b.from);
  });
  // Working from the highest offset down keeps every smaller offset valid. Insertions at one
  // offset are joined in creation order and inserted once, so pageMargins and pageSetup both added
  // before the root's end tag come out in that order. A replacement at that offset is done first,
  // so the joined insertions then land in front of it.
  std::string out(x);
  for (std::size_t i = 0; i < splices.size();) {
    std::size_t j = i;
    std::string text;
    while (j < splices.size() && splices[j].from == splices[i].from &&
           splices[j].to == splices[j].from)
      text += splices[j++].text;
    if (j > i) {
      out.insert(splices[i].from, text);
      i = j;
    } else {
      out.replace(splices[i].from, splices[i].to - splices[i].from, splices[i].text);
      ++i;
    }
  }
  return out;
}

}  // namespace

// Only start tags are rewritten or added, so existing child elements and contents stay as they
// are. Every splice refers to offsets in x.
core::Result<std::string> write_page_setup(std::string_view x, const PageSetup& p) {
  KAVU_TRY(Root root, scan_root(x));
  const std::string prefix = prefix_of(root.tag.name);
  // A chart sheet has margins, paper and orientation only ([ECMA-376] Part 1, 18.3.1.5).
  const bool chart = local_of(root.tag.name) == "chartsheet";
  std::vector<Splice> splices;
  const std::string one = "1";
  auto flag = [&](std::string tag, std::string_view name, bool on) {
    return set(std::move(tag), name, on ? &one : nullptr);
  };
  // Each element's start tag: the one in the file with the page's attributes, or a new one.
  auto element = [&](std::string_view local, auto&& fill, bool wanted) {
    auto* k = kid(root, local);
    // An element the file has is always rewritten, so printOptions with every flag now off still
    // gets its attributes updated; a missing one is added only when wanted.
    if (!k && !wanted) return;
    // A new element starts as an empty tag with the root's prefix, such as <x:pageMargins/>, and
    // fill adds the attributes.
    std::string tag = k ? std::string(x.substr(k->tag.start, k->tag.end - k->tag.start))
                        : "<" + prefix + std::string(local) + "/>";
    tag = fill(std::move(tag));
    if (k)
      splices.push_back({k->tag.start, k->tag.end, tag});
    else
      splices.push_back({insert_at(root, local), insert_at(root, local), tag});
  };
  element(
      "printOptions",
      [&](std::string t) {
        t = flag(std::move(t), "gridLines", p.grid_lines);
        t = flag(std::move(t), "headings", p.headings);
        t = flag(std::move(t), "horizontalCentered", p.h_centered);
        return flag(std::move(t), "verticalCentered", p.v_centered);
      },
      !chart && (p.grid_lines || p.headings || p.h_centered || p.v_centered));
  element(
      "pageMargins",
      [&](std::string t) {
        for (auto [name, v] : {std::pair<std::string_view, double>{"left", p.left},
                               {"right", p.right},
                               {"top", p.top},
                               {"bottom", p.bottom},
                               {"header", p.header},
                               {"footer", p.footer}}) {
          auto text = number(v);
          t = set(std::move(t), name, &text);
        }
        return t;
      },
      true);
  element(
      "pageSetup",
      [&](std::string t) {
        // Values at their schema defaults get nullptr: paper 0, scale 100, fit counts of 1, order
        // empty or downThenOver, orientation empty. A chart sheet also gets nullptr for scale, fit
        // counts and order.
        auto paper = std::to_string(p.paper), scale = std::to_string(p.scale),
             fw = std::to_string(p.fit_width), fh = std::to_string(p.fit_height);
        t = set(std::move(t), "paperSize", p.paper > 0 ? &paper : nullptr);
        t = set(std::move(t), "scale", p.scale != 100 && !chart ? &scale : nullptr);
        t = set(std::move(t), "fitToWidth", p.fit_width != 1 && !chart ? &fw : nullptr);
        t = set(std::move(t), "fitToHeight", p.fit_height != 1 && !chart ? &fh : nullptr);
        t = set(std::move(t), "pageOrder",
                p.order.empty() || p.order == "downThenOver" || chart ? nullptr : &p.order);
        return set(std::move(t), "orientation", p.orientation.empty() ? nullptr : &p.orientation);
      },
      true);
  // fitToPage lives in sheetPr, the first element of the sheet.
  auto* pr = chart ? nullptr : kid(root, "sheetPr");
  const std::string setup_pr = "<" + prefix + "pageSetUpPr fitToPage=\"1\"/>";
  // Without sheetPr, one is created only when fitting is on.
  if (!pr) {
    if (p.fit && !chart)
      splices.push_back({insert_at(root, "sheetPr"), insert_at(root, "sheetPr"),
                         "<" + prefix + "sheetPr>" + setup_pr + "</" + prefix + "sheetPr>"});
  } else {
    std::string_view inner = x.substr(pr->tag.start, pr->end - pr->tag.start);
    Tag t;
    std::size_t pos = pr->tag.end;
    bool found = false;
    // Looks through every tag up to the end of sheetPr for pageSetUpPr and rewrites only its
    // fitToPage, keeping its other attributes. A self-closing sheetPr has nothing to search.
    while (!pr->tag.empty && next_tag(x, pos, t) && t.start < pr->end) {
      pos = t.end;
      if (!t.closing && local_of(t.name) == "pageSetUpPr") {
        found = true;
        splices.push_back(
            {t.start, t.end,
             flag(std::string(x.substr(t.start, t.end - t.start)), "fitToPage", p.fit)});
        break;
      }
    }
    if (!found && p.fit) {
      // A self-closing sheetPr is reopened: its "/>" and the spaces before it are cut, so <sheetPr
      // codeName="S"/> becomes <sheetPr codeName="S"><pageSetUpPr fitToPage="1"/></sheetPr>,
      // replacing the whole element.
      if (pr->tag.empty) {
        std::string open(inner.substr(0, inner.size() - 2));
        while (!open.empty() && open.back() == ' ') open.pop_back();
        splices.push_back({pr->tag.start, pr->end,
                           open + ">" + setup_pr + "</" + std::string(pr->tag.name) + ">"});
      } else {
        // Otherwise pageSetUpPr goes before sheetPr's end tag, the last "</" inside it; the schema
        // puts pageSetUpPr last among sheetPr's children.
        auto close = x.rfind("</", pr->end - 1);
        splices.push_back({close, close, setup_pr});
      }
    }
  }
  return apply(x, std::move(splices));
}

// Each replacement or insertion shifts later offsets, so the root is scanned again for every name
// of every edit. A later edit of the same sheet and name therefore overrides what an earlier one
// wrote.
core::Result<std::string> write_print_names(std::string_view x,
                                            const std::vector<PageEdit>& edits) {
  std::string out(x);
  for (const auto& e : edits) {
    for (auto [name, value] :
         {std::pair<std::string_view, const std::string*>{"_xlnm.Print_Area", &e.print_area},
          {"_xlnm.Print_Titles", &e.print_titles}}) {
      KAVU_TRY(Root root, scan_root(out));
      const std::string prefix = prefix_of(root.tag.name);
      const auto* names = kid(root, "definedNames");
      // An empty text gives an empty element, which removes a matching name and adds nothing.
      // Sheet 0 with print area Sheet1!$A$1:$D$20 gives <definedName name="_xlnm.Print_Area"
      // localSheetId="0">Sheet1!$A$1:$D$20</definedName>.
      const std::string element =
          value->empty() ? std::string()
                         : "<" + prefix + "definedName name=\"" + std::string(name) +
                               "\" localSheetId=\"" + std::to_string(e.sheet) + "\">" +
                               text_escaped(*value, false) + "</" + prefix + "definedName>";
      bool done = false;
      if (names && !names->tag.empty) {
        Tag t;
        std::size_t pos = names->tag.end;
        // Both the name and localSheetId must match, so a workbook-wide name or the same name on
        // another sheet is skipped. The scan jumps past each name's end.
        while (next_tag(out, pos, t) && t.start < names->end) {
          pos = t.end;
          if (t.closing || local_of(t.name) != "definedName") continue;
          auto tag = out.substr(t.start, t.end - t.start);
          auto end = element_end(out, t);
          if (end == std::string::npos) return core::fail("a defined name is not closed");
          pos = end;
          if (tag_attr(tag, "name") != name ||
              tag_attr(tag, "localSheetId") != std::to_string(e.sheet))
            continue;
          out.replace(t.start, end - t.start, element);
          done = true;
          break;
        }
        if (!done && !element.empty()) {
          out.insert(out.rfind("</", names->end - 1), element);
          done = true;
        }
      }
      if (!done && !element.empty()) {
        // definedNames follows sheets (and the optional groups and references after it).
        static constexpr std::string_view kAfter[] = {
            "calcPr",        "oleSize",        "customWorkbookViews",
            "pivotCaches",   "smartTagPr",     "smartTagTypes",
            "webPublishing", "fileRecoveryPr", "webPublishObjects",
            "extLst"};
        std::size_t at = root.close;
        for (const auto& k : root.kids)
          if (std::find(std::begin(kAfter), std::end(kAfter), local_of(k.tag.name)) !=
              std::end(kAfter)) {
            at = k.tag.start;
            break;
          }
        const std::string block =
            "<" + prefix + "definedNames>" + element + "</" + prefix + "definedNames>";
        // A self-closing <definedNames/> is replaced in place by the filled block; otherwise the
        // block goes before the first later sibling or the root's end tag.
        if (names)
          out.replace(names->tag.start, names->end - names->tag.start, block);
        else
          out.insert(at, block);
      }
    }
  }
  return out;
}

// Sheets are read from `replaced` when an earlier step changed them, so cell patches are kept and
// two edits of one sheet stack. The workbook is handled once, after all sheets, with the print
// names of every edit. A bad sheet index fails at that edit, after earlier ones were written.
core::Status apply_page_edits(const core::ZipReader& zip, const std::string& workbook_part,
                              const std::vector<std::string>& sheet_parts,
                              const std::vector<PageEdit>& edits,
                              std::map<std::string, std::string>& replaced) {
  auto text_of = [&](const std::string& part) -> core::Result<std::string> {
    if (auto it = replaced.find(part); it != replaced.end()) return it->second;
    KAVU_TRY(core::Bytes b, zip.read(part));
    return std::string(b.begin(), b.end());
  };
  for (const auto& e : edits) {
    if (e.sheet < 0 || static_cast<std::size_t>(e.sheet) >= sheet_parts.size() ||
        sheet_parts[e.sheet].empty())
      return core::fail("a page set-up names a sheet the workbook does not have");
    const auto& part = sheet_parts[e.sheet];
    KAVU_TRY(std::string text, text_of(part));
    KAVU_TRY(replaced[part], write_page_setup(text, e.setup));
  }
  KAVU_TRY(std::string wb, text_of(workbook_part));
  KAVU_TRY(replaced[workbook_part], write_print_names(wb, edits));
  return {};
}

}  // namespace kavu::sheet
