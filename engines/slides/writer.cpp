// Saving patches the package the presentation came from: parts no edit touches are copied as
// they are (animations, transitions, media, VBA, custom XML and extensions survive); an edited
// slide is written back from its element tree with only the edited shapes changed.
#include <algorithm>
#include <cstdio>
#include <set>

#include "slides/json.hpp"
#include "slides/package.hpp"
#include "slides/presentation.hpp"

namespace kavu::slides {

namespace {

constexpr std::string_view kCt = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kP14 = "http://schemas.microsoft.com/office/powerpoint/2010/main";
constexpr const char* kPml = "application/vnd.openxmlformats-officedocument.presentationml.";
constexpr const char* kNsDecl =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
constexpr const char* kGroupProps =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" "
    "y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

std::string main_type(std::string_view format) {
  if (format == "potx")
    return "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml";
  if (format == "ppsx")
    return "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml";
  if (format == "pptm") return "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";
  if (format == "potm") return "application/vnd.ms-powerpoint.template.macroEnabled.main+xml";
  if (format == "ppsm") return "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml";
  return "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
}

bool macro_format(std::string_view format) {
  return format == "pptm" || format == "potm" || format == "ppsm";
}

XmlNode element(std::string qname, std::string_view ns_uri) {
  XmlNode n;
  n.name = std::move(qname);
  auto colon = n.name.find(':');
  n.local = colon == std::string::npos ? n.name : n.name.substr(colon + 1);
  n.ns = std::string(ns_uri);
  return n;
}

void set_attr(XmlNode& n, std::string_view qname, std::string value) {
  for (auto& a : n.attrs)
    if (a.qname == qname) {
      a.value = std::move(value);
      return;
    }
  std::string q(qname);
  auto colon = q.find(':');
  n.attrs.push_back(
      {q, colon == std::string::npos ? q : q.substr(colon + 1), "", std::move(value)});
}

void drop_attr(XmlNode& n, std::string_view qname) {
  n.attrs.erase(
      std::remove_if(n.attrs.begin(), n.attrs.end(), [&](auto& a) { return a.qname == qname; }),
      n.attrs.end());
}

XmlNode* mchild(XmlNode* n, std::string_view ns_uri, std::string_view local) {
  if (!n) return nullptr;
  for (auto& c : n->children)
    if (!c.is_text() && c.ns == ns_uri && c.local == local) return &c;
  return nullptr;
}

// The prefix a part uses for a namespace ("a", "p" …), from its root's declarations.
std::string prefix_for(const XmlNode& root, std::string_view uri, std::string fallback) {
  for (const auto& a : root.attrs)
    if (a.ns == core::kXmlnsUri && a.value == uri)
      return a.local == "xmlns" ? std::string() : a.local;
  return fallback;
}

std::string qn(const std::string& prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

// Finds a shape by its drawing id anywhere in a shape tree (groups, compatibility branches).
XmlNode* find_shape(XmlNode* tree, long long id) {
  for (auto& c : tree->children) {
    if (c.is_text()) continue;
    for (auto& nv : c.children) {
      if (nv.is_text() || !nv.local.starts_with("nv")) continue;
      for (auto& cnv : nv.children)
        if (!cnv.is_text() && cnv.local == "cNvPr" && attr_int(&cnv, "id", -1) == id) return &c;
    }
    if (c.local == "grpSp" || c.local == "AlternateContent" || c.local == "Choice" ||
        c.local == "Fallback")
      if (XmlNode* f = find_shape(&c, id)) return f;
  }
  return nullptr;
}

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

// Replaces a text body's paragraphs by `texts`. A paragraph whose text is unchanged stays as it
// was; a changed one keeps its paragraph properties and the look of its first run.
void set_paragraphs(XmlNode& body, const std::vector<std::string>& texts, const std::string& a) {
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
  if (first_p == std::string::npos) {
    first_p = rest.size();
    // Paragraphs come before a text body's extension list.
    for (std::size_t i = 0; i < rest.size(); ++i)
      if (!rest[i].is_text() && rest[i].local == "extLst") first_p = i;
  }
  std::vector<XmlNode> paras;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i < old.size() && para_text(old[i]) == texts[i]) {
      paras.push_back(std::move(old[i]));
      continue;
    }
    const XmlNode* model = old.empty() ? nullptr : &old[std::min(i, old.size() - 1)];
    XmlNode p = element(qn(a, "p"), ns::kA);
    const XmlNode* ppr = model ? model->child(std::string(ns::kA), "pPr") : nullptr;
    if (ppr) p.children.push_back(*ppr);
    const XmlNode* rpr = nullptr;
    const XmlNode* end = model ? model->child(std::string(ns::kA), "endParaRPr") : nullptr;
    if (model)
      for (const auto& r : model->children)
        if (!rpr && !r.is_text() && r.local == "r") rpr = r.child(std::string(ns::kA), "rPr");
    XmlNode run_props = element(qn(a, "rPr"), ns::kA);
    if (rpr)
      run_props = *rpr;
    else if (end) {
      run_props = *end;
      run_props.name = qn(a, "rPr");
      run_props.local = "rPr";
    }
    std::string_view text = texts[i];
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t vt = text.find('\v', start);
      std::string_view piece =
          text.substr(start, vt == std::string_view::npos ? std::string_view::npos : vt - start);
      if (!piece.empty()) {
        XmlNode r = element(qn(a, "r"), ns::kA);
        r.children.push_back(run_props);
        XmlNode t = element(qn(a, "t"), ns::kA);
        XmlNode tx;
        tx.text = std::string(piece);
        t.children.push_back(std::move(tx));
        r.children.push_back(std::move(t));
        p.children.push_back(std::move(r));
      }
      if (vt == std::string_view::npos) break;
      XmlNode br = element(qn(a, "br"), ns::kA);
      br.children.push_back(run_props);
      p.children.push_back(std::move(br));
      start = vt + 1;
    }
    if (end) p.children.push_back(*end);
    paras.push_back(std::move(p));
  }
  if (paras.empty()) {
    // A text body holds at least one paragraph.
    XmlNode p = element(qn(a, "p"), ns::kA);
    if (!old.empty())
      p = old.front(), p.children.erase(std::remove_if(p.children.begin(), p.children.end(),
                                                       [](auto& c) {
                                                         return !c.is_text() && c.local != "pPr" &&
                                                                c.local != "endParaRPr";
                                                       }),
                                        p.children.end());
    paras.push_back(std::move(p));
  }
  body.children.clear();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i == first_p)
      for (auto& p : paras) body.children.push_back(std::move(p));
    body.children.push_back(std::move(rest[i]));
  }
  if (first_p >= rest.size())
    for (auto& p : paras) body.children.push_back(std::move(p));
}

XmlNode* ensure_body(XmlNode& sp, const XmlNode& root) {
  for (auto& c : sp.children)
    if (!c.is_text() && c.local == "txBody") return &c;
  std::string p = prefix_for(root, ns::kP, "p"), a = prefix_for(root, ns::kA, "a");
  XmlNode body = element(qn(p, "txBody"), ns::kP);
  body.children.push_back(element(qn(a, "bodyPr"), ns::kA));
  body.children.push_back(element(qn(a, "lstStyle"), ns::kA));
  std::size_t at = sp.children.size();
  for (std::size_t i = 0; i < sp.children.size(); ++i)
    if (!sp.children[i].is_text() && sp.children[i].local == "extLst") at = i;
  sp.children.insert(sp.children.begin() + static_cast<long>(at), std::move(body));
  return &sp.children[at];
}

void set_xfrm(XmlNode& sp, const XmlNode& root, const std::vector<double>& v) {
  std::string a = prefix_for(root, ns::kA, "a"), p = prefix_for(root, ns::kP, "p");
  XmlNode* xfrm = nullptr;
  if (sp.local == "graphicFrame") {
    xfrm = mchild(&sp, sp.ns, "xfrm");
  } else {
    XmlNode* props = nullptr;
    for (auto& c : sp.children)
      if (!c.is_text() && (c.local == "spPr" || c.local == "grpSpPr")) props = &c;
    if (!props) return;
    xfrm = mchild(props, ns::kA, "xfrm");
    if (!xfrm) {
      props->children.insert(props->children.begin(), element(qn(a, "xfrm"), ns::kA));
      xfrm = &props->children.front();
    }
  }
  if (!xfrm) return;
  XmlNode* off = mchild(xfrm, ns::kA, "off");
  XmlNode* ext = mchild(xfrm, ns::kA, "ext");
  if (!off) {
    xfrm->children.insert(xfrm->children.begin(), element(qn(a, "off"), ns::kA));
    off = &xfrm->children.front();
  }
  ext = mchild(xfrm, ns::kA, "ext");
  if (!ext) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < xfrm->children.size(); ++i)
      if (&xfrm->children[i] == mchild(xfrm, ns::kA, "off")) at = i + 1;
    xfrm->children.insert(xfrm->children.begin() + static_cast<long>(at),
                          element(qn(a, "ext"), ns::kA));
    ext = mchild(xfrm, ns::kA, "ext");
    off = mchild(xfrm, ns::kA, "off");
  }
  auto n = [](double d) {
    return std::to_string(static_cast<long long>(d < 0 ? d - 0.5 : d + 0.5));
  };
  set_attr(*off, "x", n(v[0]));
  set_attr(*off, "y", n(v[1]));
  set_attr(*ext, "cx", n(std::max(0.0, v[2])));
  set_attr(*ext, "cy", n(std::max(0.0, v[3])));
}

std::vector<std::string> strings(const JsonValue* v) {
  std::vector<std::string> out;
  if (v && v->is_array())
    for (const auto& i : v->array) out.push_back(i.string);
  return out;
}

struct Out {
  std::map<std::string, std::string> replaced;  // part -> new XML
  std::set<std::string> removed;
  std::vector<std::pair<std::string, std::string>> added;      // new parts in order
  std::vector<std::pair<std::string, std::string>> overrides;  // part -> content type
  std::set<std::string> removed_overrides;
};

class Saver {
 public:
  Saver(Package& pkg, core::Report& report) : pkg_(pkg), report_(report) {}
  Result<Bytes> run(const JsonValue& edits);

 private:
  Result<XmlNode*> tree(const std::string& part);
  Status structure(const JsonValue& list);
  Status shape_edit(const JsonValue& e);
  Status notes_edit(const JsonValue& e);
  std::string new_slide_xml(const std::string& layout);
  std::string fresh_name(const std::string& folder, const std::string& stem);
  std::string rels_xml_with(const std::string& part, std::vector<core::Relationship> rels);
  std::string part_for(std::string_view slide_ref);

  Package& pkg_;
  core::Report& report_;
  std::map<std::string, std::unique_ptr<XmlNode>> trees_;
  std::map<std::string, std::vector<core::Relationship>> rels_;  // edited relationship lists
  std::map<std::string, std::string> keys_;                      // new slide key -> part
  Out out_;
  std::set<std::string> taken_;
};

Result<XmlNode*> Saver::tree(const std::string& part) {
  auto it = trees_.find(part);
  if (it != trees_.end()) return it->second.get();
  for (auto& [name, xml] : out_.added)
    if (name == part) {
      KAVU_TRY(XmlNode n, core::parse_xml(xml));
      return (trees_[part] = std::make_unique<XmlNode>(std::move(n))).get();
    }
  KAVU_TRY(Bytes b, pkg_.bytes(part));
  KAVU_TRY(XmlNode n, core::parse_xml(core::xml_text(b)));
  return (trees_[part] = std::make_unique<XmlNode>(std::move(n))).get();
}

std::string Saver::part_for(std::string_view ref) {
  auto k = keys_.find(std::string(ref));
  return k != keys_.end() ? k->second : std::string(ref);
}

std::string Saver::fresh_name(const std::string& folder, const std::string& stem) {
  for (int n = 1;; ++n) {
    std::string name = folder + stem + std::to_string(n) + ".xml";
    if (!pkg_.has(name) && !taken_.count(name)) {
      taken_.insert(name);
      return name;
    }
  }
}

// Text split at every `sep` ("a/b" -> "a", "b"; "" -> one empty piece).
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t s = 0;
  while (true) {
    std::size_t e = text.find(sep, s);
    out.emplace_back(text.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s));
    if (e == std::string_view::npos) return out;
    s = e + 1;
  }
}

// A relationship target for `to`, relative to the folder of `from_part`.
std::string relative(const std::string& from_part, const std::string& to) {
  auto from = split(from_part, '/'), target = split(to, '/');
  from.pop_back();  // the source's own name
  std::size_t common = 0;
  while (common < from.size() && common + 1 < target.size() && from[common] == target[common])
    ++common;
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out += "../";
  for (std::size_t i = common; i < target.size(); ++i) out += (i > common ? "/" : "") + target[i];
  return out;
}

std::string Saver::new_slide_xml(const std::string& layout) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld";
  x += kNsDecl;
  x += "><p:cSld><p:spTree>";
  x += kGroupProps;
  const XmlNode* root = pkg_.xml(layout);
  const XmlNode* tree = child(child(root, ns::kP, "cSld"), ns::kP, "spTree");
  long long id = 2;
  if (tree) {
    for (const auto& c : tree->children) {
      if (c.is_text() || c.local != "sp") continue;
      const XmlNode* nv = child(&c, ns::kP, "nvSpPr");
      const XmlNode* ph = child(child(nv, ns::kP, "nvPr"), ns::kP, "ph");
      if (!ph) continue;
      std::string type(attr(ph, "type", "obj"));
      if (type == "dt" || type == "ftr" || type == "sldNum") continue;
      std::string name(attr(child(nv, ns::kP, "cNvPr"), "name"));
      std::string ph_attrs;
      if (type != "obj") ph_attrs += " type=\"" + type + "\"";
      if (std::string_view idx = attr(ph, "idx"); !idx.empty())
        ph_attrs += " idx=\"" + std::string(idx) + "\"";
      std::string esc;
      core::xml_escape(esc, name, true);
      x += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id++) + "\" name=\"" + esc +
           "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph" + ph_attrs +
           "/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr "
           "lang=\"ko-KR\" altLang=\"en-US\"/></a:p></p:txBody></p:sp>";
    }
  }
  x += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  return x;
}

Status Saver::structure(const JsonValue& list) {
  const std::string main = pkg_.main_part();
  KAVU_TRY(XmlNode * pres, tree(main));
  std::string pp = prefix_for(*pres, ns::kP, "p"), rp = prefix_for(*pres, ns::kR, "r");
  XmlNode* lst = mchild(pres, ns::kP, "sldIdLst");
  if (!lst) {
    // After the master list (and notes and handout masters).
    std::size_t at = 0;
    for (std::size_t i = 0; i < pres->children.size(); ++i) {
      const auto& c = pres->children[i];
      if (!c.is_text() && (c.local == "sldMasterIdLst" || c.local == "notesMasterIdLst" ||
                           c.local == "handoutMasterIdLst"))
        at = i + 1;
    }
    pres->children.insert(pres->children.begin() + static_cast<long>(at),
                          element(qn(pp, "sldIdLst"), ns::kP));
    lst = mchild(pres, ns::kP, "sldIdLst");
  }
  std::vector<core::Relationship> prels = pkg_.rels(main);
  std::map<std::string, XmlNode> by_part;
  std::map<std::string, std::string> rid_of;
  long long max_id = 255;
  for (auto& c : lst->children) {
    if (c.is_text()) continue;
    std::string part = pkg_.target(main, attr_ns(&c, ns::kR, "id"));
    max_id = std::max(max_id, attr_int(&c, "id", 0));
    rid_of[part] = std::string(attr_ns(&c, ns::kR, "id"));
    by_part.emplace(part, c);
  }
  int next_rid = 1;
  auto fresh_rid = [&]() {
    while (true) {
      std::string id = "rId" + std::to_string(next_rid++);
      bool used = false;
      for (auto& r : prels) used |= r.id == id;
      if (!used) return id;
    }
  };
  std::vector<XmlNode> ids;
  std::set<std::string> kept;
  std::map<long long, long long> new_after;  // new sldId -> the id before it
  long long prev_id = -1;
  for (const auto& item : list.array) {
    std::string part(item.string_or("part"));
    std::string key(item.string_or("key"));
    XmlNode id;
    if (!part.empty()) {
      auto it = by_part.find(part);
      if (it == by_part.end())
        return core::fail("The edits name a slide the presentation does not have: " + part);
      if (kept.count(part)) return core::fail("The edits name a slide twice: " + part);
      kept.insert(part);
      id = it->second;
    } else {
      std::string layout(item.string_or("layout")), copy(item.string_or("copy"));
      std::string name = fresh_name("ppt/slides/", "slide");
      keys_[key] = name;
      std::vector<core::Relationship> srels;
      if (!copy.empty()) {
        copy = part_for(copy);
        auto src = std::find_if(out_.added.begin(), out_.added.end(),
                                [&](auto& a) { return a.first == copy; });
        std::string xml;
        if (src != out_.added.end()) {
          xml = src->second;
          srels = rels_[copy];
        } else {
          KAVU_TRY(Bytes b, pkg_.bytes(copy));
          xml = core::xml_text(b);
          srels = pkg_.rels(copy);
        }
        // A copy shares pictures and layout but not the original's notes or comments.
        srels.erase(std::remove_if(srels.begin(), srels.end(),
                                   [](auto& r) {
                                     return r.type.ends_with("/notesSlide") ||
                                            r.type.ends_with("/comments");
                                   }),
                    srels.end());
        for (auto& r : srels)
          if (!r.external) {
            auto t = core::resolve_target(copy, r.target);
            if (t) r.target = relative(name, *t);
          }
        out_.added.emplace_back(name, xml);
      } else {
        if (layout.empty() || !pkg_.has(layout))
          return core::fail("A new slide names no layout of the presentation.");
        out_.added.emplace_back(name, new_slide_xml(layout));
        srels.push_back(
            {"rId1", std::string(ns::kRelBase) + "slideLayout", relative(name, layout), false});
      }
      rels_[name] = srels;
      out_.overrides.emplace_back("/" + name, std::string(kPml) + "slide+xml");
      std::string rid = fresh_rid();
      prels.push_back({rid, std::string(ns::kRelBase) + "slide", relative(main, name), false});
      id = element(qn(pp, "sldId"), ns::kP);
      set_attr(id, "id", std::to_string(++max_id));
      set_attr(id, qn(rp, "id"), rid);
      part = name;
      new_after[max_id] = prev_id;
    }
    prev_id = attr_int(&id, "id", -1);
    const JsonValue* hidden = item.get("hidden");
    if (hidden && hidden->type == JsonValue::Type::kBool) {
      KAVU_TRY(XmlNode * sld, tree(part));
      bool now = attr(sld, "show") == "0";
      if (now != hidden->boolean) {
        if (hidden->boolean)
          set_attr(*sld, "show", "0");
        else
          drop_attr(*sld, "show");
      }
    }
    ids.push_back(std::move(id));
  }
  // Slides left out are deleted with their notes.
  std::set<std::string> gone_ids, gone_rids;
  for (auto& entry : by_part) {
    const std::string part = entry.first;
    const XmlNode& node = entry.second;
    if (kept.count(part)) continue;
    gone_ids.insert(std::string(attr(&node, "id")));
    gone_rids.insert(rid_of[part]);
    out_.removed.insert(part);
    out_.removed.insert(core::rels_path_for(part));
    out_.removed_overrides.insert("/" + part);
    std::string notes = pkg_.target_of_type(part, "/notesSlide");
    if (!notes.empty()) {
      out_.removed.insert(notes);
      out_.removed.insert(core::rels_path_for(notes));
      out_.removed_overrides.insert("/" + notes);
    }
    prels.erase(
        std::remove_if(prels.begin(), prels.end(), [&](auto& r) { return r.id == rid_of[part]; }),
        prels.end());
  }
  lst->children.clear();
  for (auto& id : ids) lst->children.push_back(std::move(id));
  // Named shows and sections refer to slides too.
  std::vector<XmlNode*> stack{pres};
  while (!stack.empty()) {
    XmlNode* n = stack.back();
    stack.pop_back();
    if (n->local == "sldLst" || (n->ns == kP14 && n->local == "sldIdLst")) {
      auto& ch = n->children;
      ch.erase(std::remove_if(ch.begin(), ch.end(),
                              [&](auto& c) {
                                if (c.is_text()) return false;
                                return (c.local == "sld" &&
                                        gone_rids.count(std::string(attr_ns(&c, ns::kR, "id")))) ||
                                       (c.local == "sldId" &&
                                        gone_ids.count(std::string(attr(&c, "id"))));
                              }),
               ch.end());
      if (n->ns == kP14) {
        for (auto& [nid, before] : new_after) {
          auto at = std::find_if(ch.begin(), ch.end(), [&, b = before](auto& c) {
            return !c.is_text() && attr_int(&c, "id", -2) == b;
          });
          if (at == ch.end()) continue;
          XmlNode s = *at;
          set_attr(s, "id", std::to_string(nid));
          ch.insert(at + 1, std::move(s));
          before = -3;  // placed
        }
      }
      continue;
    }
    for (auto& c : n->children)
      if (!c.is_text()) stack.push_back(&c);
  }
  // New slides before every sectioned slide join the first section.
  for (auto& [nid, before] : new_after) {
    if (before != -1) continue;
    stack = {pres};
    bool placed = false;
    while (!stack.empty() && !placed) {
      XmlNode* n = stack.back();
      stack.pop_back();
      if (n->ns == kP14 && n->local == "sldIdLst") {
        XmlNode s = element(qn(prefix_for(*pres, kP14, "p14"), "sldId"), kP14);
        set_attr(s, "id", std::to_string(nid));
        n->children.insert(n->children.begin(), std::move(s));
        placed = true;
        continue;
      }
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
        if (!it->is_text()) stack.push_back(&*it);
    }
  }
  rels_[main] = prels;
  return {};
}

Status Saver::shape_edit(const JsonValue& e) {
  std::string part = part_for(e.string_or("slide"));
  KAVU_TRY(XmlNode * root, tree(part));
  XmlNode* spt = mchild(mchild(root, ns::kP, "cSld"), ns::kP, "spTree");
  long long id = static_cast<long long>(e.number_or("id", -1));
  XmlNode* sp = spt ? find_shape(spt, id) : nullptr;
  if (!sp) return core::fail("The edits name a shape the slide does not have.");
  if (const JsonValue* x = e.get("xfrm"); x && x->is_array() && x->array.size() == 4) {
    std::vector<double> v;
    for (auto& i : x->array) v.push_back(i.number);
    set_xfrm(*sp, *root, v);
  }
  if (const JsonValue* p = e.get("paras"); p && p->is_array()) {
    XmlNode* body = ensure_body(*sp, *root);
    set_paragraphs(*body, strings(p), prefix_for(*root, ns::kA, "a"));
  }
  return {};
}

Status Saver::notes_edit(const JsonValue& e) {
  std::string part = part_for(e.string_or("slide"));
  std::string text(e.string_or("text"));
  std::vector<std::string> paras = split(text, '\n');
  std::string notes;
  auto& srels = rels_.count(part) ? rels_[part] : (rels_[part] = pkg_.rels(part));
  for (auto& r : srels)
    if (r.type.ends_with("/notesSlide")) {
      auto t = core::resolve_target(part, r.target);
      if (t) notes = *t;
    }
  if (notes.empty()) {
    std::string master = pkg_.target_of_type(pkg_.main_part(), "/notesMaster");
    if (master.empty()) {
      report_.dropped("slides.notes", part,
                      "Speaker notes need a notes master, which the presentation lacks.");
      return {};
    }
    notes = fresh_name("ppt/notesSlides/", "notesSlide");
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:notes";
    x += kNsDecl;
    x += "><p:cSld><p:spTree>";
    x += kGroupProps;
    x += "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder "
         "1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\" noRot=\"1\" "
         "noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph "
         "type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr><a:spLocks "
         "noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"body\" "
         "idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/"
         "><a:p><a:endParaRPr lang=\"ko-KR\" altLang=\"en-US\"/></a:p></p:txBody></p:sp>"
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
    out_.added.emplace_back(notes, x);
    out_.overrides.emplace_back("/" + notes, std::string(kPml) + "notesSlide+xml");
    rels_[notes] = {
        {"rId1", std::string(ns::kRelBase) + "notesMaster", relative(notes, master), false},
        {"rId2", std::string(ns::kRelBase) + "slide", relative(notes, part), false}};
    std::string rid;
    for (int n = 1; rid.empty(); ++n) {
      std::string c = "rId" + std::to_string(n);
      if (std::none_of(srels.begin(), srels.end(), [&](auto& r) { return r.id == c; })) rid = c;
    }
    srels.push_back({rid, std::string(ns::kRelBase) + "notesSlide", relative(part, notes), false});
  }
  KAVU_TRY(XmlNode * root, tree(notes));
  XmlNode* spt = mchild(mchild(root, ns::kP, "cSld"), ns::kP, "spTree");
  if (!spt) return core::fail(notes + ": no shape tree");
  for (auto& sp : spt->children) {
    if (sp.is_text() || sp.local != "sp") continue;
    const XmlNode* ph = child(child(child(&sp, ns::kP, "nvSpPr"), ns::kP, "nvPr"), ns::kP, "ph");
    if (!ph || attr(ph, "type") != "body") continue;
    set_paragraphs(*ensure_body(sp, *root), paras, prefix_for(*root, ns::kA, "a"));
    return {};
  }
  report_.dropped("slides.notes", part, "The notes page has no text placeholder.");
  return {};
}

Result<Bytes> Saver::run(const JsonValue& edits) {
  std::string format(edits.string_or("format", ""));
  if (const JsonValue* s = edits.get("slides"); s && s->is_array()) KAVU_CHECK(structure(*s));
  if (const JsonValue* s = edits.get("shapes"); s && s->is_array())
    for (const auto& e : s->array) KAVU_CHECK(shape_edit(e));
  if (const JsonValue* s = edits.get("notes"); s && s->is_array())
    for (const auto& e : s->array) KAVU_CHECK(notes_edit(e));

  // Macros cannot live in a macro-free format: they are left out of such a copy.
  const std::string main = pkg_.main_part();
  if (!format.empty() && !macro_format(format)) {
    auto prels = rels_.count(main) ? rels_[main] : pkg_.rels(main);
    std::size_t before = prels.size();
    for (auto& r : prels)
      if (r.type.ends_with("/vbaProject")) {
        auto t = core::resolve_target(main, r.target);
        if (t) {
          out_.removed.insert(*t);
          out_.removed.insert(core::rels_path_for(*t));
          out_.removed_overrides.insert("/" + *t);
        }
      }
    prels.erase(std::remove_if(prels.begin(), prels.end(),
                               [](auto& r) { return r.type.ends_with("/vbaProject"); }),
                prels.end());
    if (prels.size() != before) {
      rels_[main] = prels;
      report_.dropped("slides.vba", main, "Macros are left out of a macro-free format.");
    }
  }

  for (auto& entry : trees_) {
    const std::string part = entry.first;
    auto& node = entry.second;
    bool is_new =
        std::any_of(out_.added.begin(), out_.added.end(), [&](auto& a) { return a.first == part; });
    std::string xml = write_xml(*node);
    if (is_new) {
      for (auto& a : out_.added)
        if (a.first == part) a.second = xml;
    } else {
      out_.replaced[part] = xml;
    }
  }
  for (auto& [part, list] : rels_) {
    std::string rp = core::rels_path_for(part);
    std::string xml = core::relationships_xml(list);
    bool is_new = !pkg_.has(part);
    if (is_new || !pkg_.has(rp))
      out_.added.emplace_back(rp, xml);
    else
      out_.replaced[rp] = xml;
  }

  // Content types: only when parts came or went, or the format changed.
  std::string ct_xml;
  bool ct_changed = !out_.overrides.empty() || !out_.removed_overrides.empty() || !format.empty();
  if (ct_changed) {
    KAVU_TRY(Bytes b, pkg_.bytes("[Content_Types].xml"));
    KAVU_TRY(XmlNode ct, core::parse_xml(core::xml_text(b)));
    auto& ch = ct.children;
    ch.erase(
        std::remove_if(ch.begin(), ch.end(),
                       [&](auto& c) {
                         return !c.is_text() && c.local == "Override" &&
                                out_.removed_overrides.count(std::string(attr(&c, "PartName")));
                       }),
        ch.end());
    std::string prefix = prefix_for(ct, kCt, "");
    for (auto& [name, type] : out_.overrides) {
      XmlNode o = element(qn(prefix, "Override"), kCt);
      set_attr(o, "PartName", name);
      set_attr(o, "ContentType", type);
      ch.push_back(std::move(o));
    }
    if (!format.empty())
      for (auto& c : ch)
        if (!c.is_text() && c.local == "Override" && attr(&c, "PartName") == "/" + main) {
          std::string want = main_type(format);
          if (attr(&c, "ContentType") != want) set_attr(c, "ContentType", want);
        }
    ct_xml = write_xml(ct);
    if (ct_xml == core::xml_text(b)) ct_changed = false;
  }

  core::ZipWriter zip;
  auto stored = [](const std::string& name) {
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext :
         {".png", ".jpg", ".jpeg", ".gif", ".mp4", ".m4a", ".mp3", ".wdp", ".zip"})
      if (lower.ends_with(ext)) return true;
    return false;
  };
  for (const auto& e : pkg_.entries()) {
    if (out_.removed.count(e.name)) continue;
    if (e.name == "[Content_Types].xml" && ct_changed) {
      zip.add(e.name, ct_xml);
      continue;
    }
    auto r = out_.replaced.find(e.name);
    if (r != out_.replaced.end()) {
      zip.add(e.name, r->second);
      continue;
    }
    KAVU_TRY(Bytes b, pkg_.bytes(e.name));
    zip.add(e.name, b, !stored(e.name));
  }
  for (auto& [name, xml] : out_.added)
    if (!zip.contains(name)) zip.add(name, xml);
  return zip.finish();
}

}  // namespace

Result<Bytes> save_package(Package& pkg, std::string_view edits_json, core::Report& report) {
  KAVU_TRY(JsonValue edits, parse_json(edits_json.empty() ? "{}" : edits_json));
  if (!edits.is_object()) return core::fail("The edits are not an object.");
  Saver s(pkg, report);
  return s.run(edits);
}

}  // namespace kavu::slides
