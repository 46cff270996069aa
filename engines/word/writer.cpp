// The editor's edits -> docx. Only word/document.xml is rewritten: blocks and inline items the
// editor hands back by number are copied from the original bytes, and a changed paragraph keeps
// its start tag and every property element the edit did not touch. Every other part of the
// package is written back with the same bytes.
#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

#include "word/hdrftr.hpp"
#include "word/package.hpp"
#include "word/pictures.hpp"
#include "word/props.hpp"
#include "word/ranges.hpp"
#include "word/run_text.hpp"
#include "word/word.hpp"

namespace kavu::word {

using core::fail;
using core::Result;
using core::Status;
using core::XmlNode;

namespace {

void collect(const XmlNode& n, std::vector<const XmlNode*>& out) {
  out.push_back(&n);
  for (const auto& c : n.children) {
    if (!c.is_text()) collect(c, out);
  }
}

struct Writer {
  std::string_view xml;
  const RangeIndex& ranges;
  std::vector<const XmlNode*> nodes;  // by element number
  std::string ns_decl;  // added to new paragraphs when "w" is not the document's prefix
  std::string out;
  const AddedPictures* pictures = nullptr;  // new and resized pictures (the body only)
  int picture_id = 0;

  bool valid(const JsonValue& k) const {
    return k.type == JsonValue::Type::kNumber && k.number >= 0 && k.number < ranges.size();
  }
  std::size_t at(const JsonValue& k) const { return static_cast<std::size_t>(k.number); }
  std::string_view markup(std::size_t k) const { return ranges.markup(xml, k); }
  std::string_view local(std::size_t k) const { return ranges.at(k).local(); }

  // An element's start tag as written, made a non-empty start tag.
  std::string start_tag(std::size_t k) const {
    const auto& e = ranges.at(k);
    std::string tag(xml.substr(e.start, e.content - e.start));
    if (e.content == e.end && tag.size() >= 2 && tag[tag.size() - 2] == '/')
      tag.erase(tag.size() - 2, 1);
    return tag;
  }
  std::string end_tag(std::size_t k) const { return "</" + ranges.at(k).qname + ">"; }

  // rPr or pPr: the original children kept where the edit left their keys alone, the changed
  // ones written anew, all in schema order.
  // An element without the children named in `drop`, as written otherwise.
  // Nothing when every child goes.
  std::string without(std::size_t k, std::initializer_list<std::string_view> drop) const {
    std::string inner;
    bool dropped = false;
    for (auto c : ranges.children(k)) {
      if (std::find(drop.begin(), drop.end(), local(c)) == drop.end())
        inner += markup(c);
      else
        dropped = true;
    }
    if (dropped && inner.empty()) return "";
    return start_tag(k) + inner + end_tag(k);
  }

  // `resolved`: a tracked formatting change the user accepted or rejected (its record goes);
  // `mark_resolved`: the same for the insertion or deletion of a paragraph's mark.
  std::string props(PropKind kind, const JsonValue& k, const JsonValue& wanted,
                    bool resolved = false, bool mark_resolved = false) {
    const char* name = kind == PropKind::kRun ? "w:rPr" : "w:pPr";
    std::vector<std::pair<int, std::string>> children;
    std::vector<std::string> present;
    std::string open = std::string("<") + name + ">";
    std::string close = std::string("</") + name + ">";
    if (valid(k) && (local(at(k)) == "rPr" || local(at(k)) == "pPr")) {
      open = start_tag(at(k));
      close = end_tag(at(k));
      int last_rank = -1;
      for (auto c : ranges.children(at(k))) {
        auto l = local(c);
        int rank = prop_rank(kind, l);
        if (rank < 0) rank = last_rank;
        last_rank = rank;
        const auto& keys = prop_keys(kind, l);
        if (keys.empty()) {
          if (resolved && (l == "rPrChange" || l == "pPrChange")) continue;
          if (mark_resolved && l == "rPr")
            children.emplace_back(rank, without(c, {"ins", "del", "moveTo", "moveFrom"}));
          else
            children.emplace_back(rank, std::string(markup(c)));
          continue;
        }
        present.emplace_back(l);
        JsonValue before;
        read_prop_element(kind, *nodes[c], ThemeFonts{}, before);
        bool same = true;
        for (const auto& key : keys) {
          // Theme fonts read back as names the editor cannot see here: fonts count as unchanged
          // unless the editor sent a different name.
          if ((key == "fa" || key == "fe") && !wanted.has(key)) continue;
          if (before[key].dump() != wanted[key].dump()) same = false;
        }
        children.emplace_back(rank,
                              same ? std::string(markup(c)) : write_prop_element(kind, l, wanted));
      }
    }
    for (const auto& l : prop_elements(kind)) {
      if (std::find(present.begin(), present.end(), l) != present.end()) continue;
      auto written = write_prop_element(kind, l, wanted);
      if (!written.empty()) children.emplace_back(prop_rank(kind, l), std::move(written));
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string inner;
    for (auto& [rank, s] : children) inner += s;
    if (inner.empty() && !valid(k)) return "";
    return open + inner + close;
  }

  void text_run(const JsonValue& item) {
    const std::string& s = item["s"].str();
    out += "<w:r>";
    out += props(PropKind::kRun, item["rk"], item["r"], item["fx"].boolean);
    append_run_text(out, s);
    out += "</w:r>";
  }

  Status inline_item(const JsonValue& item) {
    const std::string& t = item["t"].str();
    if (t == "text") {
      text_run(item);
      return {};
    }
    if (t == "br" || t == "pb") {
      out += "<w:r>" + props(PropKind::kRun, item["rk"], item["r"]);
      if (valid(item["k"]))
        out += markup(at(item["k"]));
      else
        out += t == "pb" ? "<w:br w:type=\"page\"/>" : "<w:br/>";
      out += "</w:r>";
      return {};
    }
    if (t == "img") return picture(item);
    if (t == "field") {
      // A field the editor inserted (a page number): simple, with its current result.
      out += "<w:fldSimple w:instr=\"";
      core::xml_escape(out, item["code"].str(), true);
      out += "\"><w:r>" + props(PropKind::kRun, item["rk"], item["r"]);
      append_run_text(out, item["s"].str());
      out += "</w:r></w:fldSimple>";
      return {};
    }
    if (!valid(item["k"])) return fail("an inline item without its original element");
    std::size_t k = at(item["k"]);
    auto parent = ranges.at(k).parent;
    if (parent >= 0 && ranges.at(parent).local() == "r") {
      std::string inner(markup(k));
      // A field code given back by a rejected deletion becomes an ordinary one.
      if (local(k) == "delInstrText") inner = instr_text(k);
      out += "<w:r>" + props(PropKind::kRun, item["rk"], item["r"]) + inner + "</w:r>";
    } else {
      out += markup(k);
    }
    return {};
  }

  // A picture the editor added (new markup) or resized (its own markup, new extents).
  Status picture(const JsonValue& item) {
    std::string drawing;
    if (valid(item["k"])) {
      drawing = resized_markup(markup(at(item["k"])), item["cx"].num(), item["cy"].num());
    } else {
      auto it =
          pictures ? pictures->rel_of.find(item["src"].str()) : decltype(pictures->rel_of.end()){};
      if (!pictures || it == pictures->rel_of.end())
        return fail("a new picture whose part is missing: " + item["src"].str());
      drawing = picture_markup(it->second, item["cx"].num(), item["cy"].num(), 7000 + ++picture_id);
    }
    auto parent = valid(item["k"]) ? ranges.at(at(item["k"])).parent : -1;
    if (valid(item["k"]) && !(parent >= 0 && ranges.at(parent).local() == "r")) {
      out += drawing;
      return {};
    }
    out += "<w:r>" + props(PropKind::kRun, item["rk"], item["r"]) + drawing + "</w:r>";
    return {};
  }

  std::string instr_text(std::size_t k) const {
    const auto& e = ranges.at(k);
    auto colon = e.qname.find(':');
    std::string prefix = colon == std::string::npos ? "" : e.qname.substr(0, colon + 1);
    std::string tag = start_tag(k);
    tag.replace(1, e.qname.size(), prefix + "instrText");
    std::string body;
    if (e.content != e.end) body = xml.substr(e.content, e.end - e.content - (e.qname.size() + 3));
    return tag + body + "</" + prefix + "instrText>";
  }

  Status paragraph(const JsonValue& p) {
    if (valid(p["k"]) && local(at(p["k"])) == "p") {
      out += start_tag(at(p["k"]));
    } else {
      out += "<w:p" + ns_decl + ">";
    }
    JsonValue ppr = p["p"];
    ppr.type = JsonValue::Type::kObject;
    out += props(PropKind::kParagraph, p["pk"], ppr, p["fx"].boolean, p["mx"].boolean);
    for (const auto& item : p["c"].array) KAVU_CHECK(inline_item(item));
    out += "</w:p>";
    return {};
  }

  bool is_paragraph(const JsonValue& b) const {
    if (b.has("keep")) return valid(b["keep"]) && local(at(b["keep"])) == "p";
    return b["t"].str() == "p";
  }

  static std::string grid(const JsonValue& cols) {
    std::string g = "<w:tblGrid>";
    for (const auto& c : cols.array)
      g += "<w:gridCol w:w=\"" + core::format_double(c.num()) + "\"/>";
    return g + "</w:tblGrid>";
  }

  // A cell's properties with its width, span and vertical merge as the editor left them; the
  // other properties of the original (`tcPr` element `k`, if any) stay as written, in order.
  std::string cell_props(std::size_t k, const JsonValue& cell) {
    std::string mine =
        "<w:tcW w:w=\"" + core::format_double(cell["w"].num()) + "\" w:type=\"dxa\"/>";
    double span = cell["span"].num(1);
    if (span > 1) mine += "<w:gridSpan w:val=\"" + core::format_double(span) + "\"/>";
    const std::string& vm = cell["vm"].str();
    if (vm == "restart")
      mine += "<w:vMerge w:val=\"restart\"/>";
    else if (vm == "continue")
      mine += "<w:vMerge/>";
    if (k >= ranges.size()) return "<w:tcPr>" + mine + "</w:tcPr>";
    std::string out_tag = start_tag(k), inner;
    bool placed = false;
    for (auto c : ranges.children(k)) {
      auto l = local(c);
      if (l == "tcW" || l == "gridSpan" || l == "hMerge" || l == "vMerge") continue;
      if (!placed && l != "cnfStyle") {
        inner += mine;
        placed = true;
      }
      inner += markup(c);
    }
    if (!placed) inner += mine;
    return out_tag + inner + end_tag(k);
  }

  Status table(const JsonValue& t) {
    bool original = valid(t["k"]) && local(at(t["k"])) == "tbl";
    if (original) {
      std::size_t k = at(t["k"]);
      out += start_tag(k);
      for (auto c : ranges.children(k)) {
        if (local(c) == "tr") break;
        // Columns inserted or deleted: the grid follows the editor's.
        if (local(c) == "tblGrid" && t["gridx"].boolean)
          out += grid(t["grid"]);
        else
          out += markup(c);
      }
    } else {
      out +=
          "<w:tbl" + ns_decl +
          "><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
          "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders>"
          "</w:tblPr>";
      out += grid(t["grid"]);
    }
    for (const auto& row : t["rows"].array) {
      bool row_original = valid(row["k"]) && local(at(row["k"])) == "tr";
      if (row_original) {
        std::size_t rk = at(row["k"]);
        out += start_tag(rk);
        for (auto c : ranges.children(rk)) {
          // A decided row insertion or deletion loses its record.
          if (local(c) == "trPr" && row["rx"].boolean)
            out += without(c, {"ins", "del"});
          else if (local(c) == "trPr" || local(c) == "tblPrEx")
            out += markup(c);
        }
      } else {
        out += "<w:tr>";
      }
      for (const auto& cell : row["c"].array) {
        bool cell_original = valid(cell["k"]) && local(at(cell["k"])) == "tc";
        if (cell_original) {
          std::size_t ck = at(cell["k"]);
          out += start_tag(ck);
          bool had_props = false;
          for (auto c : ranges.children(ck)) {
            if (local(c) != "tcPr") continue;
            had_props = true;
            out += cell["tcx"].boolean ? cell_props(c, cell) : std::string(markup(c));
          }
          if (!had_props && cell["tcx"].boolean) out += cell_props(ranges.size(), cell);
        } else {
          out += "<w:tc>" + cell_props(ranges.size(), cell);
        }
        std::size_t before = out.size();
        KAVU_CHECK(blocks(cell["c"]));
        // A cell ends with a paragraph (a kept one counts: it is one).
        if (out.size() == before || cell["c"].array.empty() ||
            !is_paragraph(cell["c"].array.back()))
          out += "<w:p/>";
        out += "</w:tc>";
      }
      out += "</w:tr>";
    }
    out += "</w:tbl>";
    return {};
  }

  Status blocks(const JsonValue& list) {
    for (const auto& b : list.array) {
      const std::string& t = b["t"].str();
      if (b.has("keep")) {
        if (!valid(b["keep"])) return fail("a kept block that the document does not have");
        out += markup(at(b["keep"]));
      } else if (t == "p") {
        KAVU_CHECK(paragraph(b));
      } else if (t == "tbl") {
        KAVU_CHECK(table(b));
      } else if (valid(b["k"])) {
        out += markup(at(b["k"]));
      }
    }
    return {};
  }
};

}  // namespace

// One part written again: the blocks of its container (the body of the main part, the root of
// a header or footer) from the edits, everything around them as it was.
Result<std::string> rewrite_part(std::string_view xml, const JsonValue& blocks, bool main,
                                 const AddedPictures* pictures) {
  KAVU_TRY(RangeIndex ranges, RangeIndex::scan(xml));
  auto tree = core::parse_xml(xml, kMaxElements);
  if (!tree) return fail(tree.message());
  Writer w{xml, ranges, {}, {}, {}, pictures};
  collect(*tree, w.nodes);
  if (w.nodes.size() != ranges.size())
    return fail("the part could not be read back element by element");
  std::size_t box = ranges.size();
  if (main) {
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      if (ranges.at(k).parent == 0 && ranges.at(k).local() == "body") {
        box = k;
        break;
      }
    }
    if (box == ranges.size()) return fail("word/document.xml has no body");
  } else {
    if (ranges.size() == 0) return fail("the part is empty");
    box = 0;
  }
  const std::string& qname = ranges.at(box).qname;
  auto colon = qname.find(':');
  std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
  if (prefix != "w") w.ns_decl = " xmlns:w=\"" + w.nodes[box]->ns + "\"";
  const auto& b = ranges.at(box);
  if (b.content == b.end) {
    // An empty container (<w:hdr/>): written open with the blocks inside.
    std::string tag = w.start_tag(box);
    w.out.append(xml.substr(0, b.start));
    w.out += tag;
    KAVU_CHECK(w.blocks(blocks));
    w.out += w.end_tag(box);
    w.out.append(xml.substr(b.end));
    return w.out;
  }
  w.out.append(xml.substr(0, b.content));
  KAVU_CHECK(w.blocks(blocks));
  // The section properties that close the body stay as they were.
  auto children = ranges.children(box);
  if (main && !children.empty() && ranges.at(children.back()).local() == "sectPr")
    w.out += ranges.markup(xml, children.back());
  auto end_tag = xml.rfind("</", b.end - 1);
  w.out.append(xml.substr(end_tag));
  return w.out;
}

Result<core::Bytes> save_docx(core::ByteView original, std::string_view edits_json) {
  KAVU_TRY(Package pkg, Package::open(original));
  KAVU_TRY(JsonValue edits, parse_json(edits_json, 256));
  // Without a body or parts the document was not edited: every part goes back as it came.
  std::map<std::string, std::string> rewritten;
  // New pictures the body refers to: their parts, relationships and content types.
  std::map<std::string, bool> used;
  std::function<void(const JsonValue&)> find_pictures = [&](const JsonValue& v) {
    if (v.is_object() && v.string_or("t") == "img" && v.number_or("k", -1) < 0)
      used[v["src"].str()] = true;
    for (const auto& c : v.array) find_pictures(c);
    for (const auto& [key, c] : v.object) find_pictures(c);
  };
  find_pictures(edits["body"]);
  KAVU_TRY(AddedPictures pictures, add_pictures(pkg, edits["media"], used));
  for (auto& [name, xml] : pictures.rewritten) rewritten[name] = std::move(xml);
  if (edits.has("body") || edits.has("page")) {
    KAVU_TRY(std::string xml, pkg.text(pkg.main_part()));
    if (edits.has("body")) {
      auto r = rewrite_part(xml, edits["body"], true, &pictures);
      if (!r) return fail(pkg.main_part() + ": " + r.message());
      xml = std::move(r.value());
    }
    if (edits.has("page")) xml = page_setup(xml, edits["page"]);
    rewritten[pkg.main_part()] = std::move(xml);
  }
  // Headers and footers the editor changed, by part name.
  for (const auto& [name, part] : edits["parts"].object) {
    if (!pkg.has(name) || name == pkg.main_part())
      return fail("an edited part that the document does not have: " + name);
    KAVU_TRY(std::string xml, pkg.text(name));
    auto r = rewrite_part(xml, part["body"], false);
    if (!r) return fail(name + ": " + r.message());
    rewritten[name] = std::move(r.value());
  }
  // Headers and footers added where a section had none.
  if (edits.has("added")) KAVU_CHECK(add_header_footers(pkg, edits["added"], rewritten));
  core::ZipWriter zip;
  for (const auto& e : pkg.zip().entries()) {
    if (auto it = rewritten.find(e.name); it != rewritten.end()) {
      zip.add(e.name, it->second);
      rewritten.erase(it);
      continue;
    }
    KAVU_TRY(core::Bytes data, pkg.zip().read(e));
    zip.add(e.name, data, e.method == 8);
  }
  // Rewritten parts the package did not have, and the new pictures (already compressed).
  for (const auto& [name, xml] : rewritten)
    if (!pkg.has(name)) zip.add(name, xml);
  for (const auto& [name, bytes] : pictures.parts) zip.add(name, bytes, false);
  return zip.finish();
}

}  // namespace kavu::word
