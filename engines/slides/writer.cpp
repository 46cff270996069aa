// Saving patches the package the presentation came from: parts no edit touches are copied as
// they are (animations, transitions, media, VBA, custom XML and extensions survive); an edited
// slide is written back from its element tree with only the edited shapes changed.
#include <algorithm>
#include <cstdio>
#include <set>

#include "slides/json.hpp"
#include "slides/package.hpp"
#include "slides/presentation.hpp"
#include "slides/shape_xml.hpp"
#include "slides/xml_edit.hpp"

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

struct Out {
  std::map<std::string, std::string> replaced;  // part -> new XML
  std::set<std::string> removed;
  std::vector<std::pair<std::string, std::string>> added;      // new parts in order
  std::vector<std::pair<std::string, std::string>> overrides;  // part -> content type
  std::set<std::string> removed_overrides;
  std::vector<std::pair<std::string, Bytes>> media;  // new pictures
  std::map<std::string, std::string> defaults;       // extension -> content type
};

// The media types a picture made in the editor may have.
std::string picture_type(std::string_view ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "bmp") return "image/bmp";
  return {};
}

// Every drawing id in a tree, in document order.
void drawing_ids(XmlNode& n, std::vector<XmlNode*>& out) {
  for (auto& c : n.children) {
    if (c.is_text()) continue;
    if (c.local == "cNvPr") out.push_back(&c);
    drawing_ids(c, out);
  }
}

long long top_id(const XmlNode& shape) {
  for (const auto& nv : shape.children)
    if (!nv.is_text() && nv.local.starts_with("nv"))
      if (const XmlNode* c = child(&nv, ns::kP, "cNvPr")) return attr_int(c, "id", -1);
  return -1;
}

bool remove_shape(XmlNode& tree, long long id) {
  auto& ch = tree.children;
  for (auto it = ch.begin(); it != ch.end(); ++it) {
    if (it->is_text()) continue;
    if (top_id(*it) == id) {
      ch.erase(it);
      return true;
    }
    if (it->local == "grpSp" && remove_shape(*it, id)) return true;
  }
  return false;
}

class Saver {
 public:
  Saver(Package& pkg, core::Report& report) : pkg_(pkg), report_(report) {}
  Result<Bytes> run(const JsonValue& edits);

 private:
  Result<XmlNode*> tree(const std::string& part);
  Status structure(const JsonValue& list);
  Status shape_edit(const JsonValue& e);
  Status apply_shape(XmlNode& sp, XmlNode& root, const JsonValue& e);
  Status add_shape(const JsonValue& e);
  Status order_shapes(const JsonValue& e);
  Status delete_shape(const JsonValue& e);
  std::vector<core::Relationship>& rels_of(const std::string& part);
  Result<std::string> add_media(const std::string& part, const JsonValue& media);
  Status notes_edit(const JsonValue& e);
  std::string new_slide_xml(const std::string& layout, bool bare);
  Status set_background(const std::string& part, const JsonValue& bg);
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

std::string Saver::new_slide_xml(const std::string& layout, bool bare) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld";
  x += kNsDecl;
  x += "><p:cSld><p:spTree>";
  x += kGroupProps;
  const XmlNode* root = pkg_.xml(layout);
  const XmlNode* tree = child(child(root, ns::kP, "cSld"), ns::kP, "spTree");
  long long id = 2;
  if (tree && !bare) {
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

// A slide's own background: {color: "#rrggbb"} or a picture {media: {ext, data}}.
Status Saver::set_background(const std::string& part, const JsonValue& bg) {
  KAVU_TRY(XmlNode * root, tree(part));
  XmlNode* csld = mchild(root, ns::kP, "cSld");
  if (!csld) return core::fail(part + ": no slide body");
  std::string fill;
  if (const JsonValue* media = bg.get("media"); media && media->is_object()) {
    KAVU_TRY(std::string rid, add_media(part, *media));
    fill = "<a:blipFill><a:blip r:embed=\"" + rid +
           "\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>";
  } else {
    fill = fill_markup(bg.string_or("color"));
    if (fill.empty()) return core::fail("A background needs a colour or a picture.");
  }
  KAVU_TRY(XmlNode node,
           drawing_fragment("<p:bg><p:bgPr>" + fill + "<a:effectLst/></p:bgPr></p:bg>", *root));
  drop_children(*csld, {"bg"});
  csld->children.insert(csld->children.begin(), std::move(node));
  return {};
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
        const JsonValue* bare = item.get("bare");
        out_.added.emplace_back(name, new_slide_xml(layout, bare && bare->boolean));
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
    if (const JsonValue* bg = item.get("bg"); bg && bg->is_object())
      KAVU_CHECK(set_background(part, *bg));
    const JsonValue* hidden = item.get("hidden");
    if (hidden && hidden->type == JsonValue::Type::kBool) {
      // A slide kept as it was is not written again: only a changed flag loads its tree.
      const XmlNode* kept_sld = trees_.count(part) || !pkg_.has(part) ? nullptr : pkg_.xml(part);
      bool now = kept_sld ? attr(kept_sld, "show") == "0" : false;
      XmlNode* sld = nullptr;
      if (!kept_sld) {
        KAVU_TRY(sld, tree(part));
        now = attr(sld, "show") == "0";
      } else if (now != hidden->boolean) {
        KAVU_TRY(sld, tree(part));
      }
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

XmlNode* shape_tree(XmlNode* root) {
  return mchild(mchild(root, ns::kP, "cSld"), ns::kP, "spTree");
}

std::string fresh_rid(const std::vector<core::Relationship>& rels) {
  for (int n = 1;; ++n) {
    std::string c = "rId" + std::to_string(n);
    if (std::none_of(rels.begin(), rels.end(), [&](auto& r) { return r.id == c; })) return c;
  }
}

std::vector<core::Relationship>& Saver::rels_of(const std::string& part) {
  auto it = rels_.find(part);
  return it != rels_.end() ? it->second : (rels_[part] = pkg_.rels(part));
}

Status Saver::apply_shape(XmlNode& sp, XmlNode& root, const JsonValue& e) {
  std::string a = prefix_for(root, ns::kA, "a"), p = prefix_for(root, ns::kP, "p");
  if (const JsonValue* x = e.get("xfrm"); x && x->is_array() && x->array.size() == 4) {
    std::vector<double> v;
    for (auto& i : x->array) v.push_back(i.number);
    set_xfrm(sp, root, v);
  }
  if (const JsonValue* f = e.get("paras"); f && f->is_array() && sp.local == "sp")
    set_paragraphs(*ensure_body(sp, root), rich_paras(f), a);
  // Table cells by row and column: their paragraphs, as a shape's. (A new table's "cells" are
  // rows of plain text, written with the table.)
  const JsonValue* cells = e.get("cells");
  if (cells && cells->is_array() && !cells->array.empty() && cells->array[0].is_object()) {
    XmlNode* tbl =
        mchild(mchild(mchild(&sp, ns::kA, "graphic"), ns::kA, "graphicData"), ns::kA, "tbl");
    if (!tbl) return core::fail("The edits name table cells of a shape that is no table.");
    for (const JsonValue& cell : cells->array) {
      long long r = static_cast<long long>(cell.number_or("r", -1));
      long long c = static_cast<long long>(cell.number_or("c", -1));
      XmlNode* tc = nullptr;
      long long ri = 0;
      for (auto& tr : tbl->children) {
        if (tr.is_text() || tr.local != "tr" || ri++ != r) continue;
        long long ci = 0;
        for (auto& x : tr.children)
          if (!x.is_text() && x.local == "tc" && ci++ == c) tc = &x;
      }
      const JsonValue* paras = cell.get("paras");
      if (!tc || !paras || !paras->is_array())
        return core::fail("The edits name a table cell the table does not have.");
      XmlNode* body = mchild(tc, ns::kA, "txBody");
      if (!body) {
        XmlNode fresh = element(a + ":txBody", ns::kA);
        fresh.children.push_back(element(a + ":bodyPr", ns::kA));
        fresh.children.push_back(element(a + ":lstStyle", ns::kA));
        tc->children.insert(tc->children.begin(), std::move(fresh));
        body = &tc->children.front();
      }
      set_paragraphs(*body, rich_paras(paras), a);
    }
  }
  if (std::string_view f = e.string_or("fill"); !f.empty() && sp.local == "sp")
    set_shape_fill(sp, f, a, p);
  if (std::string_view l = e.string_or("line"); !l.empty()) set_shape_line(sp, l, a, p);
  return {};
}

Status Saver::shape_edit(const JsonValue& e) {
  std::string part = part_for(e.string_or("slide"));
  KAVU_TRY(XmlNode * root, tree(part));
  XmlNode* spt = shape_tree(root);
  long long id = static_cast<long long>(e.number_or("id", -1));
  XmlNode* sp = spt ? find_shape(spt, id) : nullptr;
  if (!sp) return core::fail("The edits name a shape the slide does not have.");
  return apply_shape(*sp, *root, e);
}

Result<std::string> Saver::add_media(const std::string& part, const JsonValue& media) {
  std::string ext(media.string_or("ext"));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string type = picture_type(ext);
  if (type.empty()) return core::fail("A picture must be PNG, JPEG, GIF or BMP.");
  KAVU_TRY(Bytes data, base64_decode(media.string_or("data")));
  if (data.empty()) return core::fail("A picture has no data.");
  std::string name;
  for (int n = 1; name.empty(); ++n) {
    std::string c = "ppt/media/image" + std::to_string(n) + "." + ext;
    if (!pkg_.has(c) && !taken_.count(c)) name = c;
  }
  taken_.insert(name);
  out_.media.emplace_back(name, std::move(data));
  out_.defaults.emplace(ext, type);
  auto& rels = rels_of(part);
  std::string rid = fresh_rid(rels);
  rels.push_back({rid, std::string(ns::kRelBase) + "image", relative(part, name), false});
  return rid;
}

// A shape made in the editor, or a copy of a shape of this presentation, at the top of the slide.
Status Saver::add_shape(const JsonValue& e) {
  std::string part = part_for(e.string_or("slide"));
  KAVU_TRY(XmlNode * root, tree(part));
  XmlNode* spt = shape_tree(root);
  if (!spt) return core::fail(part + ": no shape tree");
  long long id = static_cast<long long>(e.number_or("id", -1));
  if (id < 1) return core::fail("A new shape needs a drawing id.");
  XmlNode shape;
  if (const JsonValue* copy = e.get("copy"); copy && copy->is_object()) {
    std::string from = part_for(copy->string_or("slide"));
    KAVU_TRY(XmlNode * src_root, tree(from));
    XmlNode* src_tree = shape_tree(src_root);
    XmlNode* src = src_tree
                       ? find_shape(src_tree, static_cast<long long>(copy->number_or("id", -1)))
                       : nullptr;
    if (!src) return core::fail("The edits copy a shape the presentation does not have.");
    shape = *src;
    // Pictures, links and media of a shape copied to another slide get relationships there.
    if (from != part) {
      std::map<std::string, std::string> moved;
      std::vector<XmlNode*> stack{&shape};
      while (!stack.empty()) {
        XmlNode* n = stack.back();
        stack.pop_back();
        for (auto& at : n->attrs) {
          if (at.ns != ns::kR) continue;
          auto done = moved.find(at.value);
          if (done != moved.end()) {
            at.value = done->second;
            continue;
          }
          const auto& src_rels = rels_of(from);
          auto rel = std::find_if(src_rels.begin(), src_rels.end(),
                                  [&](auto& r) { return r.id == at.value; });
          if (rel == src_rels.end()) continue;
          core::Relationship r = *rel;
          if (!r.external) {
            auto t = core::resolve_target(from, r.target);
            if (!t) continue;
            r.target = relative(part, *t);
          }
          auto& rels = rels_of(part);
          r.id = fresh_rid(rels);
          rels.push_back(r);
          at.value = moved[rel->id] = r.id;
        }
        for (auto& c : n->children)
          if (!c.is_text()) stack.push_back(&c);
      }
    }
    rename_prefixes(shape, *root);
  } else {
    std::string rid;
    if (e.string_or("kind") == "pic") {
      const JsonValue* media = e.get("media");
      if (!media || !media->is_object()) return core::fail("A new picture has no data.");
      KAVU_TRY(rid, add_media(part, *media));
    }
    KAVU_TRY(shape, new_shape(e, id, rid));
    rename_prefixes(shape, *root);
  }
  // Drawing ids stay unique on the slide: the editor's when it names them all, else fresh ones
  // above the slide's highest for a group's members.
  std::vector<XmlNode*> ids;
  drawing_ids(shape, ids);
  std::vector<XmlNode*> taken;
  drawing_ids(*spt, taken);
  long long next = id;
  for (XmlNode* t : taken) next = std::max(next, attr_int(t, "id", 0));
  const JsonValue* given = e.get("ids");
  bool named = given && given->is_array() && given->array.size() == ids.size();
  for (std::size_t i = 0; i < ids.size(); ++i)
    set_attr(*ids[i], "id",
             std::to_string(named    ? static_cast<long long>(given->array[i].num())
                            : i == 0 ? id
                                     : ++next));
  XmlNode& placed = insert_before(*spt, std::move(shape), {"extLst"});
  return apply_shape(placed, *root, e);
}

// The slide's shapes in the order the editor gives (back to front); shapes it does not name
// keep their places.
Status Saver::order_shapes(const JsonValue& e) {
  std::string part = part_for(e.string_or("slide"));
  KAVU_TRY(XmlNode * root, tree(part));
  XmlNode* spt = shape_tree(root);
  const JsonValue* list = e.get("ids");
  if (!spt || !list || !list->is_array())
    return core::fail("A shape order names no slide or shapes.");
  std::vector<std::size_t> places;
  std::map<long long, std::size_t> at;
  for (std::size_t i = 0; i < spt->children.size(); ++i) {
    const XmlNode& c = spt->children[i];
    if (c.is_text() || c.local.starts_with("nv") || c.local == "grpSpPr" || c.local == "extLst")
      continue;
    long long id = top_id(c);
    if (id < 0) continue;
    for (const auto& v : list->array)
      if (static_cast<long long>(v.num()) == id) {
        places.push_back(i);
        at[id] = i;
      }
  }
  if (places.size() != list->array.size())
    return core::fail("A shape order names a shape the slide does not have.");
  std::vector<XmlNode> moved;
  for (const auto& v : list->array)
    moved.push_back(spt->children[at[static_cast<long long>(v.num())]]);
  for (std::size_t k = 0; k < places.size(); ++k) spt->children[places[k]] = std::move(moved[k]);
  return {};
}

Status Saver::delete_shape(const JsonValue& e) {
  std::string part = part_for(e.string_or("slide"));
  KAVU_TRY(XmlNode * root, tree(part));
  XmlNode* spt = shape_tree(root);
  if (!spt || !remove_shape(*spt, static_cast<long long>(e.number_or("id", -1))))
    return core::fail("The edits delete a shape the slide does not have.");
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
    std::vector<RichPara> rich(paras.size());
    for (std::size_t i = 0; i < paras.size(); ++i)
      rich[i].runs.push_back({paras[i], false, nullptr});
    for (auto& r : rich)
      if (r.runs.front().text.empty()) r.runs.clear();
    set_paragraphs(*ensure_body(sp, *root), rich, prefix_for(*root, ns::kA, "a"));
    return {};
  }
  report_.dropped("slides.notes", part, "The notes page has no text placeholder.");
  return {};
}

Result<Bytes> Saver::run(const JsonValue& edits) {
  std::string format(edits.string_or("format", ""));
  if (const JsonValue* size = edits.get("size");
      size && size->is_array() && size->array.size() == 2) {
    KAVU_TRY(XmlNode * pres, tree(pkg_.main_part()));
    if (XmlNode* sz = mchild(pres, ns::kP, "sldSz")) {
      set_attr(*sz, "cx", std::to_string(static_cast<long long>(size->array[0].num())));
      set_attr(*sz, "cy", std::to_string(static_cast<long long>(size->array[1].num())));
      drop_attr(*sz, "type");
    }
  }
  if (const JsonValue* s = edits.get("slides"); s && s->is_array()) KAVU_CHECK(structure(*s));
  // New and copied shapes first (a copy is made of the shape as it was), then the order, then
  // what goes, then the edits of the shapes that stay.
  if (const JsonValue* s = edits.get("added"); s && s->is_array())
    for (const auto& e : s->array) KAVU_CHECK(add_shape(e));
  if (const JsonValue* s = edits.get("order"); s && s->is_array())
    for (const auto& e : s->array) KAVU_CHECK(order_shapes(e));
  if (const JsonValue* s = edits.get("deleted"); s && s->is_array())
    for (const auto& e : s->array) KAVU_CHECK(delete_shape(e));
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
  bool ct_changed = !out_.overrides.empty() || !out_.removed_overrides.empty() ||
                    !out_.defaults.empty() || !format.empty();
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
    for (auto& [ext, type] : out_.defaults) {
      bool known = std::any_of(ch.begin(), ch.end(), [&, e = ext](auto& c) {
        if (c.is_text() || c.local != "Default") return false;
        std::string have(attr(&c, "Extension"));
        for (auto& k : have) k = static_cast<char>(std::tolower(static_cast<unsigned char>(k)));
        return have == e;
      });
      if (known) continue;
      XmlNode d = element(qn(prefix, "Default"), kCt);
      set_attr(d, "Extension", ext);
      set_attr(d, "ContentType", type);
      // Defaults come before the overrides.
      auto first = std::find_if(ch.begin(), ch.end(),
                                [](auto& c) { return !c.is_text() && c.local == "Override"; });
      ch.insert(first, std::move(d));
    }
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
  for (auto& [name, data] : out_.media)
    if (!zip.contains(name)) zip.add(name, data, !stored(name));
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
