/*
 * Builds and edits the XML of slide shapes. A JSON paragraph list is turned into RichPara runs,
 * and set_paragraphs rewrites a text body from them, reusing the run formatting that sat at the
 * same text offset. Fill, line, run and paragraph properties are set by dropping the old elements
 * and inserting new ones ahead of the siblings that must follow them. New shapes are built as
 * markup strings and parsed in a wrapper that declares the a, p and r prefixes; sp shapes then get
 * their paragraphs through set_paragraphs. The parameter `a` is the DrawingML prefix to write, and
 * rename_prefixes maps a parsed fragment's prefixes onto those of a given root.
 */
#include "slides/shape_xml.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "slides/xml_edit.hpp"

namespace kavu::slides {

namespace {

// Every fill kind is dropped before a new fill goes in, so at most one fill remains.
constexpr std::array<std::string_view, 6> kFills = {"noFill",   "solidFill", "gradFill",
                                                    "blipFill", "pattFill",  "grpFill"};

// Flattens a paragraph into the same form RichPara::text yields: each br becomes '\v', each r or
// fld adds its a:t text, and other children such as pPr add nothing. The result is compared to
// decide whether an old paragraph can stay as it is.
std::string para_text(const XmlNode& p) {
  std::string out;
  for (const auto& r : p.children) {
    if (r.is_text()) continue;
    if (r.local == "br")
      out += '\v';
    else if (r.local == "r" || r.local == "fld")
      if (const XmlNode* t = r.child(std::string(ns::kA), "t")) out += t->inner_text();
  }
  return out;
}

// "#1f6feb" -> "1F6FEB"; anything else -> "".
std::string rgb_of(std::string_view colour) {
  // The '#' is stripped only from a seven-character value, so "1f6feb" is accepted as well and
  // "#1f6f" fails the size check.
  if (colour.size() == 7 && colour[0] == '#') colour.remove_prefix(1);
  if (colour.size() != 6) return {};
  std::string out;
  for (char c : colour) {
    // A single non-hex character rejects the whole value; for example "#12345G" gives "".
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Builds a solidFill holding one srgbClr with val set to rgb, with both names using the caller's
// prefix.
XmlNode solid(std::string_view rgb, const std::string& a) {
  XmlNode f = element(qn(a, "solidFill"), ns::kA);
  XmlNode c = element(qn(a, "srgbClr"), ns::kA);
  set_attr(c, "val", std::string(rgb));
  f.children.push_back(std::move(c));
  return f;
}

// A fill element for "#rrggbb" or "none"; nullopt-like empty name for anything else.
XmlNode fill_for(std::string_view colour, const std::string& a) {
  // An unusable colour gives a node with an empty name, and callers then leave the shape
  // unchanged.
  if (colour == "none") return element(qn(a, "noFill"), ns::kA);
  std::string rgb = rgb_of(colour);
  return rgb.empty() ? XmlNode{} : solid(rgb, a);
}

// Returns the first spPr child, or null when there is none; callers do nothing in that case.
XmlNode* props_of(XmlNode& shape) {
  for (auto& c : shape.children)
    if (!c.is_text() && c.local == "spPr") return &c;
  return nullptr;
}

// A bare text node, used as the content of an a:t element.
XmlNode text_node(std::string text) {
  XmlNode t;
  t.text = std::move(text);
  return t;
}

}  // namespace

// A break becomes '\v', as in para_text, so the two strings can be compared directly.
std::string RichPara::text() const {
  std::string out;
  for (const auto& r : runs) out += r.br ? std::string("\v") : r.text;
  return out;
}

// Only a plain paragraph whose text is unchanged may keep its old XML in set_paragraphs. A field
// run counts as formatting.
bool RichPara::plain() const {
  if (set) return false;
  for (const auto& r : runs)
    if (r.set || !r.field.empty()) return false;
  return true;
}

// Each array item yields exactly one paragraph, even an item of another type, so paragraph indexes
// match item indexes. A null or non-array list gives no paragraphs. The set pointers point into
// the JSON, which must outlive the result.
std::vector<RichPara> rich_paras(const JsonValue* list) {
  std::vector<RichPara> out;
  if (!list || !list->is_array()) return out;
  for (const auto& item : list->array) {
    RichPara p;
    // Splits text at each '\v' into text runs and break runs that share set. For example, "ab\vc"
    // gives "ab", a break and "c"; empty pieces are dropped, so "\v" alone gives one break.
    auto add_text = [&](std::string_view text, const JsonValue* set) {
      std::size_t start = 0;
      while (true) {
        std::size_t vt = text.find('\v', start);
        // When no '\v' is found, the length passed is npos, which takes the rest of the text.
        std::string_view piece = text.substr(start, vt == std::string_view::npos ? vt : vt - start);
        if (!piece.empty()) p.runs.push_back({std::string(piece), false, set});
        if (vt == std::string_view::npos) break;
        p.runs.push_back({"", true, set});
        start = vt + 1;
      }
    };
    if (item.type == JsonValue::Type::kString) {
      add_text(item.string, nullptr);
    } else if (item.is_object()) {
      const JsonValue* set = item.get("set");
      p.set = set && set->is_object() ? set : nullptr;
      if (const JsonValue* runs = item.get("runs"); runs && runs->is_array())
        for (const auto& r : runs->array) {
          const JsonValue* rs = r.get("set");
          rs = rs && rs->is_object() ? rs : nullptr;
          // A run is a break if br is true. It is a field if it names a field, and then its t is
          // kept whole even if it holds '\v'. Otherwise it is text split by add_text.
          if (const JsonValue* br = r.get("br"); br && br->boolean)
            p.runs.push_back({"", true, rs});
          else if (std::string_view f = r.string_or("field"); !f.empty())
            p.runs.push_back({std::string(r.string_or("t")), false, rs, std::string(f)});
          else
            add_text(r.string_or("t"), rs);
        }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Only keys present with the expected JSON type change rpr; all other attributes are left as they
// are.
void apply_run_props(XmlNode& rpr, const JsonValue& set, const std::string& a) {
  for (const char* k : {"b", "i"})
    if (const JsonValue* v = set.get(k); v && v->type == JsonValue::Type::kBool)
      set_attr(rpr, k, v->boolean ? "1" : "0");
  if (const JsonValue* v = set.get("u"); v && v->type == JsonValue::Type::kBool)
    set_attr(rpr, "u", v->boolean ? "sng" : "none");
  if (const JsonValue* v = set.get("sz"); v && v->type == JsonValue::Type::kNumber) {
    // Run sizes are hundredths of a point between 1 and 4000 points.
    long long sz = std::llround(std::clamp(v->number, 1.0, 4000.0) * 100);
    set_attr(rpr, "sz", std::to_string(sz));
  }
  if (std::string rgb = rgb_of(set.string_or("color")); !rgb.empty()) {
    // The colour replaces every fill kind already on the run.
    drop_children(rpr, kFills);
    // The fill follows the run's outline, if it has one.
    std::size_t at = 0;
    // at ends one past the last ln child, or stays 0 so the fill goes first.
    for (std::size_t i = 0; i < rpr.children.size(); ++i)
      if (!rpr.children[i].is_text() && rpr.children[i].local == "ln") at = i + 1;
    rpr.children.insert(rpr.children.begin() + static_cast<long>(at), solid(rgb, a));
  }
  if (std::string_view font = set.string_or("font"); !font.empty()) {
    // Old latin and ea elements are removed first so neither is duplicated, and both get the same
    // typeface.
    drop_children(rpr, {"latin", "ea"});
    XmlNode latin = element(qn(a, "latin"), ns::kA);
    set_attr(latin, "typeface", std::string(font));
    XmlNode ea = latin;
    ea.name = qn(a, "ea");
    ea.local = "ea";
    // Both font elements go ahead of the same later siblings, so inserting latin first leaves ea
    // after it.
    insert_before(rpr, std::move(latin),
                  {"cs", "sym", "hlinkClick", "hlinkMouseOver", "rtl", "extLst"});
    insert_before(rpr, std::move(ea),
                  {"cs", "sym", "hlinkClick", "hlinkMouseOver", "rtl", "extLst"});
  }
}

// Unknown align values are ignored. A missing or unknown bullet value returns after the alignment
// and leaves the bullets alone.
void apply_para_props(XmlNode& ppr, const JsonValue& set, const std::string& a) {
  std::string_view algn = set.string_or("algn");
  if (algn == "l" || algn == "ctr" || algn == "r" || algn == "just")
    set_attr(ppr, "algn", std::string(algn));
  std::string_view bullet = set.string_or("bullet");
  if (bullet != "none" && bullet != "char" && bullet != "num") return;
  // Any existing bullet kind is removed so that exactly one is placed.
  drop_children(ppr, {"buNone", "buAutoNum", "buChar", "buBlip"});
  auto place = [&](XmlNode n) { insert_before(ppr, std::move(n), {"tabLst", "defRPr", "extLst"}); };
  if (bullet == "none") {
    place(element(qn(a, "buNone"), ns::kA));
    return;
  }
  // A bullet hangs in the paragraph's left margin.
  if (ppr.attr("marL").empty()) set_attr(ppr, "marL", "342900");
  if (ppr.attr("indent").empty()) set_attr(ppr, "indent", "-342900");
  if (bullet == "char") {
    // An existing buFont is kept. A new one goes ahead of the bullet kinds and their later
    // siblings.
    if (!mchild(&ppr, ns::kA, "buFont")) {
      XmlNode f = element(qn(a, "buFont"), ns::kA);
      set_attr(f, "typeface", "Arial");
      insert_before(ppr, std::move(f),
                    {"buNone", "buAutoNum", "buChar", "buBlip", "tabLst", "defRPr", "extLst"});
    }
    XmlNode c = element(qn(a, "buChar"), ns::kA);
    set_attr(c, "char", "\xE2\x80\xA2");
    place(std::move(c));
  } else {
    XmlNode n = element(qn(a, "buAutoNum"), ns::kA);
    set_attr(n, "type", "arabicPeriod");
    place(std::move(n));
  }
}

// Does nothing when the shape has no spPr or the colour is unusable. The fill goes ahead of ln and
// the effect elements.
void set_shape_fill(XmlNode& shape, std::string_view colour, const std::string& a,
                    const std::string&) {
  XmlNode* props = props_of(shape);
  XmlNode f = fill_for(colour, a);
  if (!props || f.name.empty()) return;
  drop_children(*props, kFills);
  insert_before(*props, std::move(f),
                {"ln", "effectLst", "effectDag", "scene3d", "sp3d", "extLst"});
}

// Reuses the existing ln, or creates one with width 12700 ahead of the effects. Only the four line
// fill kinds are dropped, and the new fill becomes ln's first child.
void set_shape_line(XmlNode& shape, std::string_view colour, const std::string& a,
                    const std::string&) {
  XmlNode* props = props_of(shape);
  XmlNode f = fill_for(colour, a);
  if (!props || f.name.empty()) return;
  XmlNode* ln = mchild(props, ns::kA, "ln");
  if (!ln) {
    XmlNode n = element(qn(a, "ln"), ns::kA);
    set_attr(n, "w", "12700");
    ln = &insert_before(*props, std::move(n),
                        {"effectLst", "effectDag", "scene3d", "sp3d", "extLst"});
  }
  drop_children(*ln, {"noFill", "solidFill", "gradFill", "pattFill"});
  ln->children.insert(ln->children.begin(), std::move(f));
}

// Splits the body into its old a:p children and everything else. first_p records where the first
// paragraph sat among the others, so the new paragraphs go back in the same place.
void set_paragraphs(XmlNode& body, const std::vector<RichPara>& texts, const std::string& a) {
  std::vector<XmlNode> old;
  std::vector<XmlNode> rest;  // bodyPr, lstStyle and anything else, in place
  std::size_t first_p = std::string::npos;
  for (auto& c : body.children) {
    if (!c.is_text() && c.ns == ns::kA && c.local == "p") {
      if (first_p == std::string::npos) first_p = rest.size();
      old.push_back(std::move(c));
    } else {
      rest.push_back(std::move(c));
    }
  }
  // With no old paragraphs, the new ones go before the last extLst, or at the end when there is
  // none.
  if (first_p == std::string::npos) {
    first_p = rest.size();
    // Paragraphs come before a text body's extension list.
    for (std::size_t i = 0; i < rest.size(); ++i)
      if (!rest[i].is_text() && rest[i].local == "extLst") first_p = i;
  }
  std::vector<XmlNode> paras;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const RichPara& want = texts[i];
    // A plain paragraph whose flattened text is unchanged is moved over untouched, keeping all its
    // markup.
    if (i < old.size() && want.plain() && para_text(old[i]) == want.text()) {
      paras.push_back(std::move(old[i]));
      continue;
    }
    // The model is the old paragraph at the same index, or the last old one once the list has
    // grown. For example, with 2 old and 4 wanted, paragraphs 2 and 3 take old[1] as their model.
    const XmlNode* model = old.empty() ? nullptr : &old[std::min(i, old.size() - 1)];
    XmlNode p = element(qn(a, "p"), ns::kA);
    const XmlNode* ppr = model ? model->child(std::string(ns::kA), "pPr") : nullptr;
    // pPr is copied from the model when it has one; otherwise one is created only if paragraph
    // formatting is asked for.
    if (ppr || want.set) p.children.push_back(ppr ? *ppr : element(qn(a, "pPr"), ns::kA));
    if (want.set) apply_para_props(p.children.back(), *want.set, a);
    // The original runs by where their text starts: an edited run takes the look of the run
    // that held the same place (the same paragraph only; another one lends its first run).
    struct Span {
      // A run's half-open text range in the model, measured as look_at measures it, with the run's
      // rPr or null.
      std::size_t from, to;
      const XmlNode* rpr;
    };
    std::vector<Span> spans;
    const XmlNode* end = model ? model->child(std::string(ns::kA), "endParaRPr") : nullptr;
    if (model) {
      std::size_t at = 0;
      for (const auto& r : model->children) {
        if (r.is_text()) continue;
        std::size_t len = 0;
        if (r.local == "br")
          len = 1;
        else if (r.local == "r" || r.local == "fld") {
          const XmlNode* t = r.child(std::string(ns::kA), "t");
          len = t ? t->inner_text().size() : 0;
        } else {
          continue;
        }
        spans.push_back({at, at + len, r.child(std::string(ns::kA), "rPr")});
        at += len;
        // When the model is another paragraph's, only its first run is recorded, so every run
        // borrows that one look.
        if (model != (i < old.size() ? &old[i] : nullptr)) break;
      }
    }
    // Picks the rPr of the last span starting at or before offset, stopping at the span that
    // contains it. With spans [0,3) bold and [3,8) italic, offset 5 and offset 10 both give
    // italic. Spans without rPr are skipped. Failing a match it falls back to the first rPr, then
    // to endParaRPr renamed as rPr, then to an empty rPr.
    auto look_at = [&](std::size_t offset) -> XmlNode {
      const XmlNode* found = nullptr;
      for (const auto& s : spans) {
        if (!s.rpr || s.from > offset) continue;
        found = s.rpr;
        if (offset < s.to) break;
      }
      for (const auto& s : spans)
        if (!found && s.rpr) found = s.rpr;
      XmlNode rpr = element(qn(a, "rPr"), ns::kA);
      if (found)
        rpr = *found;
      else if (end) {
        rpr = *end;
        rpr.name = qn(a, "rPr");
        rpr.local = "rPr";
      }
      return rpr;
    };
    std::size_t offset = 0;
    for (const auto& run : want.runs) {
      // Offsets count text bytes plus 1 per break, the same measure used for the spans.
      XmlNode rpr = look_at(offset);
      if (run.set) apply_run_props(rpr, *run.set, a);
      if (run.br) {
        XmlNode br = element(qn(a, "br"), ns::kA);
        // The break carries the run properties as its child.
        br.children.push_back(std::move(rpr));
        p.children.push_back(std::move(br));
        offset += 1;
        continue;
      }
      XmlNode r = element(qn(a, run.field.empty() ? "r" : "fld"), ns::kA);
      if (!run.field.empty()) {
        // A field's id only has to be a GUID unique in the paragraph; readers match none.
        char id[48];
        // The hex suffix is p's current child count, which grows with every run, so each field in
        // the paragraph gets a different id.
        std::snprintf(id, sizeof id, "{6B1F3C2A-5D4E-4F00-9A00-%012zX}", p.children.size());
        r.attrs.push_back({"id", "id", "", id});
        r.attrs.push_back({"type", "type", "", run.field});
      }
      r.children.push_back(std::move(rpr));
      XmlNode t = element(qn(a, "t"), ns::kA);
      t.children.push_back(text_node(run.text));
      r.children.push_back(std::move(t));
      p.children.push_back(std::move(r));
      offset += run.text.size();
    }
    // The model's endParaRPr is copied; without one, an end element is made only when the last run
    // is formatted.
    if (end) {
      p.children.push_back(*end);
    } else if (!want.runs.empty() && want.runs.back().set) {
      // An empty line typed after formatting keeps its size.
      XmlNode e = element(qn(a, "endParaRPr"), ns::kA);
      apply_run_props(e, *want.runs.back().set, a);
      p.children.push_back(std::move(e));
    }
    // p.children.back() is the end element just copied, and it also takes the last run's
    // formatting.
    if (end && !want.runs.empty() && want.runs.back().set)
      apply_run_props(p.children.back(), *want.runs.back().set, a);
    paras.push_back(std::move(p));
  }
  // An empty list still leaves one paragraph. When an old paragraph exists it is reused with its
  // r, fld and br removed, keeping pPr and endParaRPr.
  if (paras.empty()) {
    // A text body holds at least one paragraph.
    XmlNode p = element(qn(a, "p"), ns::kA);
    if (!old.empty()) p = old.front(), drop_children(p, {"r", "fld", "br"});
    paras.push_back(std::move(p));
  }
  body.children.clear();
  // The paragraphs go just before the rest item at first_p. When first_p equals rest.size(), they
  // are appended after everything else.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i == first_p)
      for (auto& p : paras) body.children.push_back(std::move(p));
    body.children.push_back(std::move(rest[i]));
  }
  if (first_p >= rest.size())
    for (auto& p : paras) body.children.push_back(std::move(p));
}

namespace {

// Escapes the text used in the attribute values built below.
std::string esc(std::string_view s) {
  std::string out;
  core::xml_escape(out, s, true);
  return out;
}

std::string num(double v) { return std::to_string(std::llround(v)); }

// The offset defaults to 0,0 and the size to 1270000 on each side. xfrm replaces all four values
// only when it has exactly four entries. Negative sizes become 0, and tag picks a:xfrm or p:xfrm.
std::string xfrm_xml(const JsonValue& d, const char* tag) {
  double v[4] = {0, 0, 1270000, 1270000};
  if (const JsonValue* x = d.get("xfrm"); x && x->is_array() && x->array.size() == 4)
    for (int i = 0; i < 4; ++i) v[i] = x->array[static_cast<std::size_t>(i)].num();
  std::string flips;
  if (const JsonValue* f = d.get("flipH"); f && f->boolean) flips += " flipH=\"1\"";
  if (const JsonValue* f = d.get("flipV"); f && f->boolean) flips += " flipV=\"1\"";
  return std::string("<") + tag + flips + "><a:off x=\"" + num(v[0]) + "\" y=\"" + num(v[1]) +
         "\"/><a:ext cx=\"" + num(std::max(0.0, v[2])) + "\" cy=\"" + num(std::max(0.0, v[3])) +
         "\"/></" + tag + ">";
}

}  // namespace

// The string form of fill_for, with a literal a: prefix. An unusable colour gives "", and
// new_shape then writes no fill element at all.
std::string fill_markup(std::string_view colour) {
  if (colour == "none") return "<a:noFill/>";
  std::string rgb = rgb_of(colour);
  return rgb.empty() ? std::string()
                     : "<a:solidFill><a:srgbClr val=\"" + rgb + "\"/></a:solidFill>";
}

namespace {

// The graphicData uri that marks a frame's content as a table.
const char* kTableUri = "http://schemas.openxmlformats.org/drawingml/2006/table";

// The wrapper declares the a, p and r prefixes so that markup using them parses. The first element
// child is returned, and the call fails if there is none.
Result<XmlNode> parse_fragment(std::string_view xml) {
  std::string doc = std::string("<w xmlns:a=\"") + std::string(ns::kA) + "\" xmlns:p=\"" +
                    std::string(ns::kP) + "\" xmlns:r=\"" + std::string(ns::kR) + "\">" +
                    std::string(xml) + "</w>";
  KAVU_TRY(XmlNode w, core::parse_xml(doc));
  for (auto& c : w.children)
    if (!c.is_text()) return std::move(c);
  return core::fail("A drawing fragment holds no element.");
}

}  // namespace

// Parses the markup, then rewrites its prefixes to the ones root uses for the same namespaces.
Result<XmlNode> drawing_fragment(std::string_view xml, const XmlNode& root) {
  KAVU_TRY(XmlNode n, parse_fragment(xml));
  rename_prefixes(n, root);
  return n;
}

// Chooses the markup by kind, failing on an unknown kind. id and name go into cNvPr, and rid is
// used only as a picture's embed reference.
Result<XmlNode> new_shape(const JsonValue& d, long long id, const std::string& rid) {
  std::string kind(d.string_or("kind", "sp"));
  std::string name(d.string_or("name", "Shape"));
  std::string nv = "<p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + esc(name) + "\"/>";
  std::string x;
  if (kind == "sp") {
    // A text box defaults to no fill and auto-fits its body; other sp shapes default to no fill
    // element and centre their text.
    bool box = d.get("txBox") && d.get("txBox")->boolean;
    std::string ph(d.string_or("ph"));
    x = "<p:sp><p:nvSpPr>" + nv + (box ? "<p:cNvSpPr txBox=\"1\"/>" : "<p:cNvSpPr/>") +
        (ph == "title" ? "<p:nvPr><p:ph type=\"title\"/></p:nvPr>" : "<p:nvPr/>") +
        "</p:nvSpPr><p:spPr>" + xfrm_xml(d, "a:xfrm") + "<a:prstGeom prst=\"" +
        esc(d.string_or("prst", "rect")) + "\"><a:avLst/></a:prstGeom>" +
        fill_markup(d.string_or("fill", box ? "none" : "")) + "<a:ln w=\"12700\">" +
        fill_markup(d.string_or("line", "none")) +
        "</a:ln></p:spPr><p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"" +
        (box ? "><a:spAutoFit/></a:bodyPr>" : " anchor=\"ctr\"/>") +
        "<a:lstStyle/></p:txBody></p:sp>";
  } else if (kind == "cxn") {
    bool arrow = d.get("arrow") && d.get("arrow")->boolean;
    x = "<p:cxnSp><p:nvCxnSpPr>" + nv + "<p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>" +
        xfrm_xml(d, "a:xfrm") +
        "<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:ln w=\"19050\">" +
        fill_markup(d.string_or("line", "#000000")) +
        (arrow ? "<a:tailEnd type=\"triangle\"/>" : "") + "</a:ln></p:spPr></p:cxnSp>";
  } else if (kind == "pic") {
    x = "<p:pic><p:nvPicPr>" + nv +
        "<p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>"
        "<p:blipFill><a:blip r:embed=\"" +
        esc(rid) + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
        xfrm_xml(d, "a:xfrm") +
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
  } else if (kind == "table") {
    const JsonValue* cols = d.get("cols");
    const JsonValue* rows = d.get("rows");
    // Requires 1 to 75 columns and 1 to 1000 rows, and fails before building anything otherwise.
    if (!cols || !cols->is_array() || !rows || !rows->is_array() || cols->array.empty() ||
        rows->array.empty() || cols->array.size() > 75 || rows->array.size() > 1000)
      return core::fail("A new table needs its columns and rows.");
    const JsonValue* cells = d.get("cells");
    x = "<p:graphicFrame><p:nvGraphicFramePr>" + nv +
        "<p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/>"
        "</p:nvGraphicFramePr>" +
        xfrm_xml(d, "p:xfrm") + "<a:graphic><a:graphicData uri=\"" + kTableUri +
        "\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"/><a:tblGrid>";
    for (const auto& c : cols->array) x += "<a:gridCol w=\"" + num(c.num()) + "\"/>";
    x += "</a:tblGrid>";
    std::string border;
    // Every cell gets the same 12700-wide black border on all four sides.
    for (const char* side : {"lnL", "lnR", "lnT", "lnB"})
      border += std::string("<a:") + side +
                " w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:" + side +
                ">";
    for (std::size_t r = 0; r < rows->array.size(); ++r) {
      x += "<a:tr h=\"" + num(rows->array[r].num()) + "\">";
      for (std::size_t c = 0; c < cols->array.size(); ++c) {
        std::string text;
        // Missing rows or short rows leave those cells without text.
        if (cells && cells->is_array() && r < cells->array.size() && cells->array[r].is_array() &&
            c < cells->array[r].array.size())
          text = cells->array[r].array[c].string;
        x += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>";
        // An empty cell holds only an endParaRPr.
        if (!text.empty()) {
          std::string t;
          core::xml_escape(t, text, false);
          x += "<a:r><a:rPr lang=\"ko-KR\" sz=\"1800\"/><a:t>" + t + "</a:t></a:r>";
        }
        x += "<a:endParaRPr lang=\"ko-KR\" sz=\"1800\"/></a:p></a:txBody><a:tcPr>" + border +
             "</a:tcPr></a:tc>";
      }
      x += "</a:tr>";
    }
    x += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  } else {
    return core::fail("The edits name an unknown kind of shape.");
  }
  // The markup is written with the literal prefixes a, p and r, so set_paragraphs is given "a" to
  // match.
  KAVU_TRY(XmlNode out, parse_fragment(x));
  if (kind == "sp")
    if (XmlNode* body = mchild(&out, ns::kP, "txBody")) {
      auto paras = rich_paras(d.get("paras"));
      // Even a shape without paragraphs gets one empty RichPara, so its body holds a paragraph.
      if (paras.empty()) paras.emplace_back();
      set_paragraphs(*body, paras, "a");
    }
  return out;
}

// Walks the fragment recursively. Names without a colon, or without a namespace, stay as they are.
// Otherwise the prefix becomes the one prefix_for returns for root and the namespace, which is
// also given the current prefix.
void rename_prefixes(XmlNode& n, const XmlNode& root) {
  if (n.is_text()) return;
  auto fit = [&](std::string& qname, const std::string& uri) {
    auto colon = qname.find(':');
    if (colon == std::string::npos || uri.empty()) return;
    std::string want = prefix_for(root, uri, qname.substr(0, colon));
    qname = qn(want, qname.substr(colon + 1));
  };
  fit(n.name, n.ns);
  for (auto& a : n.attrs) fit(a.qname, a.ns);
  for (auto& c : n.children) rename_prefixes(c, root);
}

// Skips newlines, carriage returns and spaces, stops at the first '=', and fails on any other
// character outside the alphabet. Each character adds 6 bits, and a byte is emitted whenever 8
// have built up. For example, "TWE=" gives the 2 bytes "Ma", and the 2 leftover bits are dropped.
Result<Bytes> base64_decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  unsigned int acc = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '+')
      v = 62;
    else if (ch == '/')
      v = 63;
    else if (ch == '=')
      break;
    else if (ch == '\n' || ch == '\r' || ch == ' ')
      continue;
    else
      return core::fail("A picture's data is not Base64.");
    acc = (acc << 6) | static_cast<unsigned int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace kavu::slides
