// Reads a presentation package into the slide model (JSON) the editor draws. Placeholders take
// position, geometry, fill and text properties from their layout and master; text properties
// fall back to the master's text styles and the presentation's default text style; colours
// resolve through the master's colour map and the theme.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

#include "core/chart.hpp"
#include "slides/json.hpp"
#include "slides/package.hpp"
#include "slides/presentation.hpp"
#include "slides/style.hpp"

namespace kavu::slides {

namespace {

// Maps a group's child coordinates into slide coordinates.
struct Xf {
  double sx = 1, sy = 1, dx = 0, dy = 0;
  double x(double v) const { return v * sx + dx; }
  double y(double v) const { return v * sy + dy; }
};

struct Ph {
  std::string type;  // "" when the shape is no placeholder
  long long idx = -1;
  bool is() const { return !type.empty(); }
};

Ph placeholder(const XmlNode* sp) {
  Ph ph;
  for (const auto& c : sp->children) {
    if (c.is_text() || !c.local.starts_with("nv")) continue;
    const XmlNode* p = child(child(&c, ns::kP, "nvPr"), ns::kP, "ph");
    if (!p) p = child(child(&c, ns::kDsp, "nvPr"), ns::kP, "ph");
    if (!p) continue;
    ph.type = std::string(attr(p, "type", "obj"));
    ph.idx = attr_int(p, "idx", -1);
  }
  return ph;
}

std::string family(const std::string& type) {
  if (type == "ctrTitle" || type == "title") return "title";
  if (type == "subTitle" || type == "body" || type == "obj" || type == "tbl" || type == "chart" ||
      type == "dgm" || type == "media" || type == "clipArt" || type == "pic")
    return "body";
  return type;  // dt, ftr, sldNum, hdr, sldImg
}

const XmlNode* nv_props(const XmlNode* sp) {
  for (const auto& c : sp->children)
    if (!c.is_text() && c.local.starts_with("nv")) return child(&c, c.ns, "cNvPr");
  return nullptr;
}

const XmlNode* sp_props(const XmlNode* sp) {
  for (const auto& c : sp->children)
    if (!c.is_text() && (c.local == "spPr" || c.local == "grpSpPr")) return &c;
  return nullptr;
}

const XmlNode* tx_body(const XmlNode* sp) {
  for (const auto& c : sp->children)
    if (!c.is_text() && c.local == "txBody") return &c;
  return nullptr;
}

// Chooses a branch of markup compatibility: the fallback is the form every reader knows.
const XmlNode* alternate(const XmlNode* ac) {
  if (const XmlNode* f = child(ac, ns::kMc, "Fallback")) return f;
  return child(ac, ns::kMc, "Choice");
}

struct Level {
  // Property holders from the lowest priority to the highest.
  std::vector<const XmlNode*> nodes;
  std::string_view a(std::string_view name) const {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      std::string_view v = attr(*it, name);
      if (!v.empty()) return v;
    }
    return {};
  }
  const XmlNode* el(std::string_view local) const {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (const XmlNode* c = child(*it, ns::kA, local)) return c;
    return nullptr;
  }
  // The first of several alternatives, taken from the highest holder that has any.
  const XmlNode* any(std::initializer_list<std::string_view> locals) const {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      for (std::string_view l : locals)
        if (const XmlNode* c = child(*it, ns::kA, l)) return c;
    return nullptr;
  }
};

struct Inherited {
  const XmlNode* layout = nullptr;
  const XmlNode* master = nullptr;
};

// The slide's transition as the show plays it: {type, dir, dur (ms)}. A transition inside a
// compatibility block is taken from the branch whose kind the show knows.
void write_transition(Json& j, const XmlNode* slide) {
  static constexpr std::string_view kKinds[] = {"fade", "push", "wipe", "cover", "pull", "cut"};
  auto known = [](const XmlNode* tr) -> const XmlNode* {
    if (!tr) return nullptr;
    for (const auto& c : tr->children)
      if (!c.is_text() &&
          std::find(std::begin(kKinds), std::end(kKinds), c.local) != std::end(kKinds))
        return &c;
    return nullptr;
  };
  const XmlNode* tr = child(slide, ns::kP, "transition");
  const XmlNode* kind = known(tr);
  for (const XmlNode* alt : children(slide, ns::kMc, "AlternateContent")) {
    if (kind) break;
    for (const auto& branch : alt->children) {
      if (branch.is_text()) continue;
      const XmlNode* t = child(&branch, ns::kP, "transition");
      if (const XmlNode* k = known(t)) {
        tr = t;
        kind = k;
        break;
      }
      if (t && !tr) tr = t;
    }
  }
  if (!tr) return;
  std::string_view spd = attr(tr, "spd", "fast");
  long long dur = attr_int(tr, "dur", spd == "slow" ? 1000 : spd == "med" ? 750 : 500);
  j.key("transition").obj().kv("type", kind ? kind->local : std::string("other"));
  if (kind && (kind->local == "push" || kind->local == "wipe" || kind->local == "cover" ||
               kind->local == "pull"))
    j.kv("dir", attr(kind, "dir", "l"));
  j.kv("dur", std::clamp(dur, 0LL, 60000LL));
  j.end();
}

// The main sequence of the slide's timing as the show plays it: one entry per effect,
// {id (the shape), cls (entr, exit, emph), effect, start (click, with, after), delay, dur (ms),
// dir}. The effect is told by what it animates, not by its preset number: a fade filter is a
// fade, a wipe filter a wipe, a moved position a fly, a grown size a zoom, a visibility alone an
// appearance; emphasis grows, spins or pulses. Interactive sequences are not part of the show.
void write_animations(Json& j, const XmlNode* slide) {
  const XmlNode* tn = child(child(slide, ns::kP, "timing"), ns::kP, "tnLst");
  const XmlNode* main_seq = nullptr;
  std::vector<const XmlNode*> stack{tn};
  while (!stack.empty() && !main_seq) {
    const XmlNode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    for (const auto& c : n->children) {
      if (c.is_text()) continue;
      if (c.local == "seq") {
        const XmlNode* ctn = child(&c, ns::kP, "cTn");
        if (attr(ctn, "nodeType") == "mainSeq") main_seq = ctn;
      } else {
        stack.push_back(&c);
      }
    }
  }
  if (!main_seq) return;
  auto ms = [](const XmlNode* ctn, std::string_view key) -> long long {
    std::string_view v = attr(ctn, key);
    if (v.empty() || v == "indefinite") return 0;
    return std::clamp<long long>(std::atoll(std::string(v).c_str()), 0, 600000);
  };
  auto delay_of = [&](const XmlNode* ctn) -> long long {
    const XmlNode* cond = child(child(ctn, ns::kP, "stCondLst"), ns::kP, "cond");
    return cond ? ms(cond, "delay") : 0;
  };
  j.key("animations").arr();
  int count = 0;
  // Effects are the time nodes with a preset class; their behaviours tell what they do.
  std::function<void(const XmlNode*, long long)> walk = [&](const XmlNode* n, long long delay) {
    for (const auto& c : n->children) {
      if (c.is_text() || count > 2000) continue;
      const XmlNode* ctn = c.local == "cTn" ? &c : child(&c, ns::kP, "cTn");
      if (!ctn || (c.local != "par" && c.local != "seq")) continue;
      long long here = delay + delay_of(ctn);
      std::string_view cls = attr(ctn, "presetClass");
      if (cls != "entr" && cls != "exit" && cls != "emph") {
        walk(child(ctn, ns::kP, "childTnLst"), here);
        continue;
      }
      std::string effect = cls == "emph" ? "pulse" : "appear", dir;
      long long dur = 0, id = -1;
      std::vector<const XmlNode*> inner{child(ctn, ns::kP, "childTnLst")};
      while (!inner.empty()) {
        const XmlNode* b = inner.back();
        inner.pop_back();
        if (!b) continue;
        for (const auto& x : b->children) {
          if (x.is_text()) continue;
          inner.push_back(&x);
          if (x.local == "spTgt") id = attr_int(&x, "spid", -1);
          if (x.local == "cTn") dur = std::max(dur, ms(&x, "dur"));
          std::string_view filter = x.local == "animEffect" ? attr(&x, "filter") : "";
          if (filter.starts_with("fade"))
            effect = "fade";
          else if (filter.starts_with("wipe")) {
            effect = "wipe";
            auto open = filter.find('('), close = filter.find(')');
            if (open != std::string_view::npos && close > open)
              dir = std::string(filter.substr(open + 1, close - open - 1));
          } else if (x.local == "anim" && effect != "fade" && effect != "wipe") {
            const XmlNode* names = child(child(&x, ns::kP, "cBhvr"), ns::kP, "attrNameLst");
            std::string name = names ? names->inner_text() : "";
            if (name == "ppt_x" || name == "ppt_y") {
              effect = "fly";
              // The value the shape comes from (or goes to) tells the side.
              for (const XmlNode* tav : children(child(&x, ns::kP, "tavLst"), ns::kP, "tav")) {
                const XmlNode* v = child(child(tav, ns::kP, "val"), ns::kP, "strVal");
                std::string_view f = attr(v, "val");
                if (f.find("0-#ppt") != std::string_view::npos || f.starts_with("0-"))
                  dir = name == "ppt_x" ? "left" : "top";
                else if (f.find("1+#ppt") != std::string_view::npos || f.starts_with("1+"))
                  dir = name == "ppt_x" ? "right" : "bottom";
              }
            } else if ((name == "ppt_w" || name == "ppt_h") && effect != "fly") {
              effect = "zoom";
            }
          } else if (x.local == "animScale" && cls == "emph") {
            effect = "grow";
          } else if (x.local == "animRot" && cls == "emph") {
            effect = "spin";
          }
        }
      }
      if (id < 0) continue;
      std::string_view node = attr(ctn, "nodeType");
      ++count;
      j.obj().kv("id", id).kv("cls", cls).kv("effect", effect);
      j.kv("start", node == "withEffect" ? "with" : node == "afterEffect" ? "after" : "click");
      j.kv("delay", here).kv("dur", dur > 0 ? dur : (effect == "appear" ? 0LL : 500LL));
      if (!dir.empty()) j.kv("dir", dir);
      j.end();
    }
  };
  // The click groups of the main sequence: the first effect of each is where a click (or the
  // previous group's end) starts it.
  walk(child(main_seq, ns::kP, "childTnLst"), 0);
  j.end();
}

class Reader {
 public:
  Reader(Package& pkg, core::Report& report) : pkg_(pkg), report_(report) {}
  Result<std::string> run();

 private:
  struct Master {
    std::string part;
    const XmlNode* root = nullptr;
    Theme theme;
    Palette pal;
  };
  struct Layout {
    std::string part;
    const XmlNode* root = nullptr;
    Master* master = nullptr;
  };
  // What shapes are read against.
  struct Ctx {
    std::string part;  // the part whose relationships resolve references
    Master* master = nullptr;
    const XmlNode* layout = nullptr;
    Palette pal;
    int slide_number = 0;
    bool on_slide = false;
  };

  Master* master_for(const std::string& part);
  void chart(Json& j, const std::string& part, const Ctx& ctx);
  void shadow(Json& j, std::initializer_list<const XmlNode*> props, const XmlNode* style,
              const Ctx& ctx, const Palette& pal);
  Layout* layout_for(const std::string& part);
  const XmlNode* find_ph(const XmlNode* tree_root, const Ph& ph, bool by_type_only);
  Inherited inherit(const Ctx& ctx, const Ph& ph);
  void shapes(Json& j, const XmlNode* tree, Ctx& ctx, const Xf& xf, bool skip_ph);
  void shape(Json& j, const XmlNode* sp, Ctx& ctx, const Xf& xf);
  void picture(Json& j, const XmlNode* pic, Ctx& ctx, const Xf& xf);
  void frame(Json& j, const XmlNode* gf, Ctx& ctx, const Xf& xf);
  void table(Json& j, const XmlNode* tbl, Ctx& ctx);
  void diagram_from_data(Json& j, const XmlNode* model, Ctx& ctx, const XmlNode* xfrm,
                         const Xf& xf);
  bool position(Json& j, const XmlNode* xfrm, const Xf& xf);
  void text(Json& j, const XmlNode* body, Ctx& ctx, const Ph& ph, const Inherited& inh,
            std::optional<Color> font_color, std::string_view font_ref);
  std::string notes_text(const std::string& slide_part);
  Palette palette_for(Master* m, const XmlNode* override_root);

  Package& pkg_;
  core::Report& report_;
  std::map<std::string, std::unique_ptr<Master>> masters_;
  std::map<std::string, std::unique_ptr<Layout>> layouts_;
  std::vector<std::string> layout_order_;
  const XmlNode* default_style_ = nullptr;
  std::set<std::string> unsupported_;
};

Palette Reader::palette_for(Master* m, const XmlNode* root) {
  Palette pal = m->pal;
  const XmlNode* ov = child(child(root, ns::kP, "clrMapOvr"), ns::kA, "overrideClrMapping");
  if (ov)
    for (const auto& a : ov->attrs)
      if (a.ns != core::kXmlnsUri) pal.map[a.local] = a.value;
  return pal;
}

Reader::Master* Reader::master_for(const std::string& part) {
  auto it = masters_.find(part);
  if (it != masters_.end()) return it->second.get();
  auto m = std::make_unique<Master>();
  m->part = part;
  m->root = pkg_.xml(part);
  std::string theme_part = pkg_.target_of_type(part, "/theme");
  m->theme = read_theme(pkg_.xml(theme_part));
  m->pal.theme = &m->theme;
  if (const XmlNode* map = child(m->root, ns::kP, "clrMap"))
    for (const auto& a : map->attrs)
      if (a.ns != core::kXmlnsUri) m->pal.map[a.local] = a.value;
  Master* out = m.get();
  masters_[part] = std::move(m);
  return out;
}

Reader::Layout* Reader::layout_for(const std::string& part) {
  auto it = layouts_.find(part);
  if (it != layouts_.end()) return it->second.get();
  auto l = std::make_unique<Layout>();
  l->part = part;
  l->root = pkg_.xml(part);
  l->master = master_for(pkg_.target_of_type(part, "/slideMaster"));
  Layout* out = l.get();
  layouts_[part] = std::move(l);
  layout_order_.push_back(part);
  return out;
}

const XmlNode* Reader::find_ph(const XmlNode* root, const Ph& ph, bool by_type_only) {
  const XmlNode* tree = child(child(root, ns::kP, "cSld"), ns::kP, "spTree");
  if (!tree) return nullptr;
  const XmlNode* by_type = nullptr;
  for (const auto& c : tree->children) {
    if (c.is_text()) continue;
    Ph other = placeholder(&c);
    if (!other.is()) continue;
    if (!by_type_only && ph.idx > 0 && other.idx == ph.idx) return &c;
    if (!by_type &&
        (other.type == ph.type || (by_type_only && family(other.type) == family(ph.type))))
      by_type = &c;
  }
  if (by_type) return by_type;
  if (by_type_only) return nullptr;
  // A body-like placeholder with an index its layout lacks takes the layout's body.
  for (const auto& c : tree->children) {
    if (c.is_text()) continue;
    Ph other = placeholder(&c);
    if (other.is() && family(other.type) == family(ph.type)) return &c;
  }
  return nullptr;
}

Inherited Reader::inherit(const Ctx& ctx, const Ph& ph) {
  Inherited inh;
  if (!ph.is()) return inh;
  if (ctx.layout) inh.layout = find_ph(ctx.layout, ph, false);
  if (ctx.master && ctx.master->root) {
    Ph key = ph;
    if (inh.layout) key = placeholder(inh.layout);
    inh.master = find_ph(ctx.master->root, key, true);
  }
  return inh;
}

bool Reader::position(Json& j, const XmlNode* xfrm, const Xf& xf) {
  const XmlNode* off = child(xfrm, ns::kA, "off");
  const XmlNode* ext = child(xfrm, ns::kA, "ext");
  if (!off || !ext) return false;
  double x = xf.x(attr_int(off, "x", 0)), y = xf.y(attr_int(off, "y", 0));
  double cx = attr_int(ext, "cx", 0) * xf.sx, cy = attr_int(ext, "cy", 0) * xf.sy;
  j.kv("x", std::round(x)).kv("y", std::round(y)).kv("cx", std::round(cx)).kv("cy", std::round(cy));
  if (long long rot = attr_int(xfrm, "rot", 0)) j.kv("rot", rot / 60000.0);
  if (attr_bool(xfrm, "flipH", false)) j.kb("flipH", true);
  if (attr_bool(xfrm, "flipV", false)) j.kb("flipV", true);
  return true;
}

void Reader::shapes(Json& j, const XmlNode* tree, Ctx& ctx, const Xf& xf, bool skip_ph) {
  for (const auto& c : tree->children) {
    if (c.is_text()) continue;
    const XmlNode* el = &c;
    if (c.ns == ns::kMc && c.local == "AlternateContent") {
      const XmlNode* branch = alternate(&c);
      if (!branch) continue;
      for (const auto& inner : branch->children) {
        if (inner.is_text()) continue;
        if (skip_ph && placeholder(&inner).is()) continue;
        shape(j, &inner, ctx, xf);
      }
      continue;
    }
    if (skip_ph && placeholder(el).is()) continue;
    shape(j, el, ctx, xf);
  }
}

void Reader::shape(Json& j, const XmlNode* sp, Ctx& ctx, const Xf& xf) {
  const std::string& kind = sp->local;
  if (kind == "pic") return picture(j, sp, ctx, xf);
  if (kind == "graphicFrame") return frame(j, sp, ctx, xf);
  if (kind == "grpSp") {
    const XmlNode* xfrm = child(sp_props(sp), ns::kA, "xfrm");
    const XmlNode* off = child(xfrm, ns::kA, "off");
    const XmlNode* ext = child(xfrm, ns::kA, "ext");
    const XmlNode* choff = child(xfrm, ns::kA, "chOff");
    const XmlNode* chext = child(xfrm, ns::kA, "chExt");
    Xf inner = xf;
    if (off && ext && choff && chext) {
      double ecx = attr_int(ext, "cx", 0), ecy = attr_int(ext, "cy", 0);
      double ccx = attr_int(chext, "cx", 0), ccy = attr_int(chext, "cy", 0);
      double sx = ccx > 0 ? ecx / ccx : 1, sy = ccy > 0 ? ecy / ccy : 1;
      // child -> group space -> outer space
      inner.sx = xf.sx * sx;
      inner.sy = xf.sy * sy;
      inner.dx = xf.x(attr_int(off, "x", 0) - attr_int(choff, "x", 0) * sx);
      inner.dy = xf.y(attr_int(off, "y", 0) - attr_int(choff, "y", 0) * sy);
    }
    j.obj().kv("kind", "grp").kv("id", attr_int(nv_props(sp), "id", 0));
    j.kv("name", attr(nv_props(sp), "name"));
    position(j, xfrm, xf);
    j.key("children").arr();
    shapes(j, sp, ctx, inner, false);
    j.end().end();
    return;
  }
  if (kind != "sp" && kind != "cxnSp") {
    if (kind != "nvGrpSpPr" && kind != "grpSpPr" && kind != "extLst" &&
        unsupported_.insert(kind).second)
      report_.unsupported("slides.shape." + kind, ctx.part, "A " + kind + " element is not drawn.");
    return;
  }
  Ph ph = placeholder(sp);
  Inherited inh = ctx.on_slide || ctx.layout ? inherit(ctx, ph) : Inherited{};
  const XmlNode* props = sp_props(sp);
  const XmlNode* lprops = inh.layout ? sp_props(inh.layout) : nullptr;
  const XmlNode* mprops = inh.master ? sp_props(inh.master) : nullptr;
  const XmlNode* nv = nv_props(sp);
  if (attr_bool(nv, "hidden", false)) return;

  j.obj().kv("kind", kind == "cxnSp" ? "cxn" : "sp").kv("id", attr_int(nv, "id", 0));
  j.kv("name", attr(nv, "name"));
  if (ph.is()) j.key("ph").obj().kv("type", ph.type).kv("idx", ph.idx).end();

  const XmlNode* xfrm = child(props, ns::kA, "xfrm");
  if (!child(xfrm, ns::kA, "off")) xfrm = child(lprops, ns::kA, "xfrm");
  if (!child(xfrm, ns::kA, "off")) xfrm = child(mprops, ns::kA, "xfrm");
  if (!position(j, xfrm, xf)) j.kv("x", 0).kv("y", 0).kv("cx", 0).kv("cy", 0);
  if (xfrm && xfrm != child(props, ns::kA, "xfrm")) j.kb("inheritedXfrm", true);

  // Geometry
  const XmlNode* geom_holder = props;
  if (!child(props, ns::kA, "prstGeom") && !child(props, ns::kA, "custGeom"))
    geom_holder =
        child(lprops, ns::kA, "prstGeom") || child(lprops, ns::kA, "custGeom") ? lprops : mprops;
  if (const XmlNode* pg = child(geom_holder, ns::kA, "prstGeom")) {
    j.key("geom").obj().kv("prst", attr(pg, "prst", "rect"));
    j.key("av").obj();
    for (const XmlNode* gd : children(child(pg, ns::kA, "avLst"), ns::kA, "gd")) {
      std::string_view fmla = attr(gd, "fmla");
      if (fmla.starts_with("val "))
        j.kv(attr(gd, "name"), std::atof(std::string(fmla.substr(4)).c_str()));
    }
    j.end().end();
  } else if (const XmlNode* cg = child(geom_holder, ns::kA, "custGeom")) {
    j.key("geom").obj().key("paths").arr();
    for (const XmlNode* path : children(child(cg, ns::kA, "pathLst"), ns::kA, "path")) {
      j.obj().kv("w", attr_int(path, "w", 0)).kv("h", attr_int(path, "h", 0));
      j.kb("fill", attr(path, "fill", "norm") != "none")
          .kb("stroke", attr_bool(path, "stroke", true));
      j.key("cmds").arr();
      for (const auto& cmd : path->children) {
        if (cmd.is_text()) continue;
        auto pts = children(&cmd, ns::kA, "pt");
        auto num = [](const XmlNode* n, const char* k) {
          return std::atof(std::string(attr(n, k, "0")).c_str());
        };
        if (cmd.local == "moveTo" || cmd.local == "lnTo") {
          if (pts.empty()) continue;
          j.arr()
              .str(cmd.local == "moveTo" ? "M" : "L")
              .num(num(pts[0], "x"))
              .num(num(pts[0], "y"))
              .end();
        } else if (cmd.local == "cubicBezTo" && pts.size() == 3) {
          j.arr().str("C");
          for (auto* p : pts) j.num(num(p, "x")).num(num(p, "y"));
          j.end();
        } else if (cmd.local == "quadBezTo" && pts.size() == 2) {
          j.arr().str("Q");
          for (auto* p : pts) j.num(num(p, "x")).num(num(p, "y"));
          j.end();
        } else if (cmd.local == "arcTo") {
          j.arr()
              .str("A")
              .num(num(&cmd, "wR"))
              .num(num(&cmd, "hR"))
              .num(num(&cmd, "stAng") / 60000)
              .num(num(&cmd, "swAng") / 60000)
              .end();
        } else if (cmd.local == "close") {
          j.arr().str("Z").end();
        }
      }
      j.end().end();
    }
    j.end().end();
  }

  // Fill and line: the shape's own, else its placeholder's, else the shape style's.
  const XmlNode* style = child(sp, ns::kP, "style");
  if (!style) style = child(sp, ns::kDsp, "style");
  Palette pal = ctx.pal;
  const XmlNode* fill = fill_node(props);
  if (!fill) fill = fill_node(lprops);
  if (!fill) fill = fill_node(mprops);
  j.key("fill");
  if (fill) {
    write_fill(j, fill, pal, pkg_, ctx.part);
  } else if (const XmlNode* ref = child(style, ns::kA, "fillRef")) {
    long long idx = attr_int(ref, "idx", 0);
    Palette p2 = pal;
    p2.ph = color_of(ref, pal);
    const auto& list = idx >= 1001 ? ctx.master->theme.bg_fills : ctx.master->theme.fills;
    long long at = idx >= 1001 ? idx - 1001 : idx - 1;
    if (at >= 0 && at < static_cast<long long>(list.size()))
      write_fill(j, list[at], p2, pkg_, ctx.part);
    else
      j.null();
  } else {
    j.null();
  }
  const XmlNode* ln = child(props, ns::kA, "ln");
  const XmlNode* lnref = child(style, ns::kA, "lnRef");
  j.key("line");
  if (ln && fill_node(ln)) {
    write_line(j, ln, pal);
  } else if (lnref && attr_int(lnref, "idx", 0) > 0 &&
             attr_int(lnref, "idx", 0) <= static_cast<long long>(ctx.master->theme.lines.size())) {
    // The theme's line, with the shape's own width, dash or ends where it gives them.
    Palette p2 = pal;
    p2.ph = color_of(lnref, pal);
    const XmlNode* themed = ctx.master->theme.lines[attr_int(lnref, "idx", 0) - 1];
    XmlNode merged = *themed;
    if (ln) {
      for (const auto& a : ln->attrs) {
        bool found = false;
        for (auto& b : merged.attrs)
          if (b.local == a.local) b.value = a.value, found = true;
        if (!found) merged.attrs.push_back(a);
      }
      for (const auto& c : ln->children)
        if (!c.is_text()) merged.children.push_back(c);
    }
    if (ln && child(ln, ns::kA, "noFill"))
      j.null();
    else
      write_line(j, &merged, p2);
  } else {
    write_line(j, ln ? ln : child(lprops, ns::kA, "ln"), pal);
  }
  shadow(j, {props, lprops, mprops}, style, ctx, pal);

  std::optional<Color> font_color;
  std::string font_ref;
  if (const XmlNode* fr = child(style, ns::kA, "fontRef")) {
    font_color = color_of(fr, pal);
    font_ref = std::string(attr(fr, "idx"));
  }
  const XmlNode* body = tx_body(sp);
  if (body || inh.layout || inh.master) text(j, body, ctx, ph, inh, font_color, font_ref);
  j.end();
}

// The outer shadow: the shape's own effects (an empty list is none), else its placeholder's,
// else the theme's effect style the shape style names.
void Reader::shadow(Json& j, std::initializer_list<const XmlNode*> props, const XmlNode* style,
                    const Ctx& ctx, const Palette& pal) {
  const XmlNode* effects = nullptr;
  for (const XmlNode* holder : props)
    if (!effects) effects = child(holder, ns::kA, "effectLst");
  Palette effect_pal = pal;
  if (const XmlNode* ref = child(style, ns::kA, "effectRef"); !effects && ref) {
    long long idx = attr_int(ref, "idx", 0);
    if (idx >= 1 && idx <= static_cast<long long>(ctx.master->theme.effects.size())) {
      effects = child(ctx.master->theme.effects[idx - 1], ns::kA, "effectLst");
      effect_pal.ph = color_of(ref, pal);
    }
  }
  write_shadow(j, effects, effect_pal);
}

void Reader::picture(Json& j, const XmlNode* pic, Ctx& ctx, const Xf& xf) {
  const XmlNode* nv = nv_props(pic);
  Ph ph = placeholder(pic);
  Inherited inh = inherit(ctx, ph);
  const XmlNode* props = sp_props(pic);
  const XmlNode* xfrm = child(props, ns::kA, "xfrm");
  if (!child(xfrm, ns::kA, "off") && inh.layout) xfrm = child(sp_props(inh.layout), ns::kA, "xfrm");
  const XmlNode* blip_fill = child(pic, ns::kP, "blipFill");
  if (!blip_fill) blip_fill = child(pic, ns::kDsp, "blipFill");
  const XmlNode* blip = child(blip_fill, ns::kA, "blip");
  std::string src = pkg_.target(ctx.part, attr_ns(blip, ns::kR, "embed"));
  j.obj().kv("kind", "pic").kv("id", attr_int(nv, "id", 0)).kv("name", attr(nv, "name"));
  if (ph.is()) j.key("ph").obj().kv("type", ph.type).kv("idx", ph.idx).end();
  if (!position(j, xfrm, xf)) j.kv("x", 0).kv("y", 0).kv("cx", 0).kv("cy", 0);
  j.kv("src", src);
  if (const XmlNode* r = child(blip_fill, ns::kA, "srcRect")) {
    j.key("crop").arr();
    for (const char* k : {"l", "t", "r", "b"}) j.num(attr_int(r, k, 0) / 100000.0);
    j.end();
  }
  if (const XmlNode* pg = child(props, ns::kA, "prstGeom"))
    j.key("geom").obj().kv("prst", attr(pg, "prst", "rect")).key("av").obj().end().end();
  j.key("line");
  write_line(j, child(props, ns::kA, "ln"), ctx.pal);
  shadow(j, {props}, child(pic, ns::kP, "style"), ctx, ctx.pal);
  j.end();
}

// A chart as its part last cached it: a presentation has no cells, so the series' values and
// categories come from c:numCache / c:strCache. Colours resolve through the master's colour map.
void Reader::chart(Json& j, const std::string& part, const Ctx& ctx) {
  auto bytes = pkg_.bytes(part);
  if (part.empty() || !bytes) {
    report_.damaged("slides.chart", ctx.part, "The chart's part is missing.");
    return;
  }
  static constexpr const char* kSlots[] = {"bg1",     "tx1",     "bg2",     "tx2",
                                           "accent1", "accent2", "accent3", "accent4",
                                           "accent5", "accent6", "hlink",   "folHlink"};
  core::ThemeColors colors;
  for (const char* slot : kSlots) {
    std::string_view name = slot;
    if (auto m = ctx.pal.map.find(name); m != ctx.pal.map.end()) name = m->second;
    std::string rgb;
    if (ctx.pal.theme)
      if (auto f = ctx.pal.theme->scheme.find(name); f != ctx.pal.theme->scheme.end())
        rgb = hex(f->second);
    colors.push_back(rgb);
  }
  auto parsed = core::parse_chart(core::xml_text(*bytes), colors);
  if (!parsed) {
    report_.damaged("slides.chart", part, parsed.message());
    return;
  }
  parsed->part = part;
  std::string out;
  core::chart_json(out, *parsed);
  j.key("chart").raw(out);
}

void Reader::frame(Json& j, const XmlNode* gf, Ctx& ctx, const Xf& xf) {
  const XmlNode* nv = nv_props(gf);
  const XmlNode* xfrm = child(gf, ns::kP, "xfrm");
  const XmlNode* data = child(child(gf, ns::kA, "graphic"), ns::kA, "graphicData");
  std::string_view uri = attr(data, "uri");
  j.obj().kv("kind", "frame").kv("id", attr_int(nv, "id", 0)).kv("name", attr(nv, "name"));
  Ph ph = placeholder(gf);
  if (ph.is()) j.key("ph").obj().kv("type", ph.type).kv("idx", ph.idx).end();
  if (!position(j, xfrm, xf)) j.kv("x", 0).kv("y", 0).kv("cx", 0).kv("cy", 0);
  if (const XmlNode* tbl = child(data, ns::kA, "tbl")) {
    j.kv("type", "table");
    table(j, tbl, ctx);
  } else if (uri.ends_with("/diagram")) {
    // SmartArt as its application last drew it (the drawing part beside the data model).
    j.kv("type", "diagram");
    std::string dm;
    for (const auto& c : data->children)
      if (!c.is_text() && c.local == "relIds")
        dm = pkg_.target(ctx.part, attr_ns(&c, ns::kR, "dm"));
    std::string drawing;
    if (const XmlNode* model = dm.empty() ? nullptr : pkg_.xml(dm)) {
      const XmlNode* ext_list =
          child(model, "http://schemas.openxmlformats.org/drawingml/2006/diagram", "extLst");
      for (const auto* ext : children(ext_list, ns::kA, "ext"))
        for (const auto& e : ext->children)
          if (!e.is_text() && e.local == "dataModelExt")
            drawing = pkg_.target(ctx.part, attr(&e, "relId"));
    }
    const XmlNode* droot = drawing.empty() ? nullptr : pkg_.xml(drawing);
    const XmlNode* tree = child(droot, ns::kDsp, "spTree");
    j.key("children").arr();
    if (tree) {
      Xf inner = xf;
      inner.dx = xf.x(attr_int(child(xfrm, ns::kA, "off"), "x", 0));
      inner.dy = xf.y(attr_int(child(xfrm, ns::kA, "off"), "y", 0));
      Ctx dctx = ctx;
      dctx.part = drawing;
      shapes(j, tree, dctx, inner, false);
    } else if (!dm.empty()) {
      diagram_from_data(j, pkg_.xml(dm), ctx, xfrm, xf);
    }
    j.end();
  } else if (uri.ends_with("/chart")) {
    j.kv("type", "chart");
    std::string part;
    for (const auto& c : data->children)
      if (!c.is_text() && c.local == "chart")
        part = pkg_.target(ctx.part, attr_ns(&c, ns::kR, "id"));
    j.kv("part", part);
    chart(j, part, ctx);
  } else {
    // Embedded objects carry a picture of themselves.
    const XmlNode* pic = nullptr;
    std::vector<const XmlNode*> stack{data};
    while (!stack.empty() && !pic) {
      const XmlNode* n = stack.back();
      stack.pop_back();
      for (const auto& c : n ? n->children : std::vector<XmlNode>{}) {
        if (c.is_text()) continue;
        if (c.local == "pic" && c.ns == ns::kP)
          pic = &c;
        else if (c.local != "Choice")
          stack.push_back(&c);
      }
    }
    if (pic) {
      const XmlNode* blip = child(child(pic, ns::kP, "blipFill"), ns::kA, "blip");
      j.kv("type", "picture").kv("src", pkg_.target(ctx.part, attr_ns(blip, ns::kR, "embed")));
    } else {
      j.kv("type", "object");
    }
  }
  j.end();
}

// A diagram saved without its drawing (older files): its text points laid out as boxes in the
// frame, so that what it says is shown.
void Reader::diagram_from_data(Json& j, const XmlNode* model, Ctx& ctx, const XmlNode* xfrm,
                               const Xf& xf) {
  constexpr std::string_view kDgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
  std::vector<std::string> texts;
  for (const XmlNode* pt : children(child(model, kDgm, "ptLst"), kDgm, "pt")) {
    std::string_view type = attr(pt, "type", "node");
    if (type != "node") continue;
    std::string t;
    for (const XmlNode* p : children(child(pt, kDgm, "t"), ns::kA, "p")) t += p->inner_text();
    if (!t.empty()) texts.push_back(t);
  }
  if (texts.empty()) return;
  report_.approximated("slides.diagram", ctx.part,
                       "A diagram without its stored drawing is shown as boxes.");
  const XmlNode* off = child(xfrm, ns::kA, "off");
  const XmlNode* ext = child(xfrm, ns::kA, "ext");
  double x0 = xf.x(attr_int(off, "x", 0)), y0 = xf.y(attr_int(off, "y", 0));
  double w = attr_int(ext, "cx", 0) * xf.sx, h = attr_int(ext, "cy", 0) * xf.sy;
  std::size_t n = texts.size();
  std::size_t cols =
      n <= 4 ? n : static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::size_t rows = (n + cols - 1) / cols;
  double gap = std::min(w, h) * 0.04;
  double bw = (w - gap * static_cast<double>(cols - 1)) / static_cast<double>(cols);
  double bh =
      std::min((h - gap * static_cast<double>(rows - 1)) / static_cast<double>(rows), bw * 0.75);
  double top =
      y0 + (h - (bh * static_cast<double>(rows) + gap * static_cast<double>(rows - 1))) / 2;
  auto found = ctx.master->theme.scheme.find("accent1");
  unsigned accent = found != ctx.master->theme.scheme.end() ? found->second : 0x4472C4u;
  for (std::size_t i = 0; i < n; ++i) {
    double x = x0 + static_cast<double>(i % cols) * (bw + gap);
    double y = top + static_cast<double>(i / cols) * (bh + gap);
    double sz = std::clamp(bh / 12700 / 4, 8.0, 24.0);
    j.obj().kv("kind", "sp").kv("id", -static_cast<long long>(i + 1)).kv("name", "");
    j.kv("x", std::round(x))
        .kv("y", std::round(y))
        .kv("cx", std::round(bw))
        .kv("cy", std::round(bh));
    j.key("geom").obj().kv("prst", "roundRect").key("av").obj().end().end();
    j.key("fill").obj().kv("type", "solid").kv("color", hex(accent)).kv("alpha", 1.0).end();
    j.key("line").null();
    j.key("text").obj().kv("anchor", "ctr").key("ins").arr();
    j.num(91440LL).num(45720LL).num(91440LL).num(45720LL).end();
    j.kb("wrap", true).key("paras").arr();
    j.obj().kv("lvl", 0).kv("algn", "ctr").kv("marL", 0).kv("indent", 0).key("runs").arr();
    j.obj()
        .kv("t", texts[i])
        .kv("sz", sz)
        .kv("color", "#ffffff")
        .kv("font", ctx.master->theme.minor)
        .end();
    j.end().key("end").obj().kv("sz", sz).kv("color", "#ffffff").end().end();
    j.end().end().end();
  }
}

void Reader::table(Json& j, const XmlNode* tbl, Ctx& ctx) {
  j.key("cols").arr();
  for (const XmlNode* g : children(child(tbl, ns::kA, "tblGrid"), ns::kA, "gridCol"))
    j.num(attr_int(g, "w", 0));
  j.end();
  const XmlNode* tblpr = child(tbl, ns::kA, "tblPr");
  bool first_row = attr_bool(tblpr, "firstRow", false),
       band_row = attr_bool(tblpr, "bandRow", false);
  // The table's style, when the package defines it, gives the default cell fills and text.
  const XmlNode* tstyle = nullptr;
  std::string style_id(child(tblpr, ns::kA, "tableStyleId")
                           ? child(tblpr, ns::kA, "tableStyleId")->inner_text()
                           : "");
  if (!style_id.empty()) {
    std::string styles = pkg_.target_of_type(pkg_.main_part(), "/tableStyles");
    for (const XmlNode* s : children(pkg_.xml(styles), ns::kA, "tblStyle"))
      if (attr(s, "styleId") == style_id) tstyle = s;
  }
  auto style_part = [&](const char* name) { return child(tstyle, ns::kA, name); };
  Ph none;
  j.key("rows").arr();
  int r = 0;
  for (const XmlNode* tr : children(tbl, ns::kA, "tr")) {
    j.obj().kv("h", attr_int(tr, "h", 0)).key("cells").arr();
    for (const XmlNode* tc : children(tr, ns::kA, "tc")) {
      j.obj();
      if (long long gs = attr_int(tc, "gridSpan", 1); gs > 1) j.kv("gridSpan", gs);
      if (long long rs = attr_int(tc, "rowSpan", 1); rs > 1) j.kv("rowSpan", rs);
      if (attr_bool(tc, "hMerge", false)) j.kb("hMerge", true);
      if (attr_bool(tc, "vMerge", false)) j.kb("vMerge", true);
      const XmlNode* tcpr = child(tc, ns::kA, "tcPr");
      const XmlNode* part = (first_row && r == 0) ? style_part("firstRow")
                            : (band_row && (r - (first_row ? 1 : 0)) % 2 == 0)
                                ? style_part("band1H")
                                : nullptr;
      const XmlNode* whole = style_part("wholeTbl");
      j.key("fill");
      const XmlNode* f = fill_node(tcpr);
      if (f) {
        write_fill(j, f, ctx.pal, pkg_, ctx.part);
      } else {
        const XmlNode* sf = nullptr;
        for (const XmlNode* src : {part, whole})
          if (!sf && src) sf = fill_node(child(child(src, ns::kA, "tcStyle"), ns::kA, "fill"));
        write_fill(j, sf, ctx.pal, pkg_, ctx.part);
      }
      std::optional<Color> tcolor;
      for (const XmlNode* src : {part, whole})
        if (!tcolor && src) tcolor = color_of(child(src, ns::kA, "tcTxStyle"), ctx.pal);
      j.key("borders").obj();
      for (const char* side : {"lnL", "lnR", "lnT", "lnB"}) {
        const XmlNode* ln = child(tcpr, ns::kA, side);
        if (!ln && whole) {
          const XmlNode* borders = child(child(whole, ns::kA, "tcStyle"), ns::kA, "tcBdr");
          const char* name = side[2] == 'L'   ? "left"
                             : side[2] == 'R' ? "right"
                             : side[2] == 'T' ? "top"
                                              : "bottom";
          ln = child(child(borders, ns::kA, name), ns::kA, "ln");
          if (!ln)
            ln = child(
                child(borders, ns::kA, side[2] == 'L' || side[2] == 'R' ? "insideV" : "insideH"),
                ns::kA, "ln");
        }
        j.key(side);
        write_line(j, ln, ctx.pal);
      }
      j.end();
      j.key("margins").arr();
      j.num(attr_int(tcpr, "marL", 91440)).num(attr_int(tcpr, "marT", 45720));
      j.num(attr_int(tcpr, "marR", 91440)).num(attr_int(tcpr, "marB", 45720)).end();
      if (!attr(tcpr, "anchor").empty()) j.kv("anchor", attr(tcpr, "anchor"));
      text(j, child(tc, ns::kA, "txBody"), ctx, none, Inherited{}, tcolor, "minor");
      j.end();
    }
    j.end().end();
    ++r;
  }
  j.end();
}

std::string autonumber(std::string_view scheme, long long n) {
  auto alpha = [](long long v, bool upper) {
    std::string s;
    while (v > 0) {
      --v;
      s.insert(s.begin(), static_cast<char>((upper ? 'A' : 'a') + v % 26));
      v /= 26;
    }
    return s;
  };
  auto roman = [](long long v, bool upper) {
    static const std::pair<int, const char*> t[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string s;
    for (auto [val, sym] : t)
      while (v >= val) s += sym, v -= val;
    if (upper)
      for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::string core;
  if (scheme.starts_with("alphaLc"))
    core = alpha(n, false);
  else if (scheme.starts_with("alphaUc"))
    core = alpha(n, true);
  else if (scheme.starts_with("romanLc"))
    core = roman(n, false);
  else if (scheme.starts_with("romanUc"))
    core = roman(n, true);
  else
    core = std::to_string(n);
  if (scheme.ends_with("ParenBoth")) return "(" + core + ")";
  if (scheme.ends_with("ParenR")) return core + ")";
  if (scheme.ends_with("Plain")) return core;
  return core + ".";
}

void Reader::text(Json& j, const XmlNode* body, Ctx& ctx, const Ph& ph, const Inherited& inh,
                  std::optional<Color> font_color, std::string_view font_ref) {
  const XmlNode* lbody = inh.layout ? tx_body(inh.layout) : nullptr;
  const XmlNode* mbody = inh.master ? tx_body(inh.master) : nullptr;
  // Body properties: the master's placeholder, its layout's, then the shape's own.
  Level bp;
  for (const XmlNode* b : {mbody, lbody, body})
    if (const XmlNode* p = child(b, ns::kA, "bodyPr")) bp.nodes.push_back(p);
  // Text styles from the lowest priority to the highest.
  std::vector<const XmlNode*> lists;
  const XmlNode* tx_styles = ctx.master ? child(ctx.master->root, ns::kP, "txStyles") : nullptr;
  if (ph.is()) {
    std::string fam = family(ph.type);
    if (fam == "title")
      lists.push_back(child(tx_styles, ns::kP, "titleStyle"));
    else if (fam == "body")
      lists.push_back(child(tx_styles, ns::kP, "bodyStyle"));
    else
      lists.push_back(child(tx_styles, ns::kP, "otherStyle"));
  } else {
    lists.push_back(default_style_);
  }
  for (const XmlNode* b : {mbody, lbody})
    if (const XmlNode* l = child(b, ns::kA, "lstStyle")) lists.push_back(l);
  // The shape style's font colour outranks the inherited styles, not the shape's own.
  const std::size_t inherited = lists.size();
  if (const XmlNode* l = child(body, ns::kA, "lstStyle")) lists.push_back(l);

  const Theme& theme = ctx.master->theme;
  j.key("text").obj();
  j.kv("anchor", bp.a("anchor").empty() ? "t" : bp.a("anchor"));
  if (bp.a("anchorCtr") == "1") j.kb("anchorCtr", true);
  std::string_view vert = bp.a("vert");
  if (!vert.empty() && vert != "horz") j.kv("vert", vert);
  j.key("ins").arr();
  j.num(std::atof(std::string(bp.a("lIns").empty() ? "91440" : bp.a("lIns")).c_str()));
  j.num(std::atof(std::string(bp.a("tIns").empty() ? "45720" : bp.a("tIns")).c_str()));
  j.num(std::atof(std::string(bp.a("rIns").empty() ? "91440" : bp.a("rIns")).c_str()));
  j.num(std::atof(std::string(bp.a("bIns").empty() ? "45720" : bp.a("bIns")).c_str()));
  j.end();
  j.kb("wrap", bp.a("wrap") != "none");
  if (long long cols = std::atoll(std::string(bp.a("numCol")).c_str()); cols > 1)
    j.kv("cols", cols);
  if (const XmlNode* fit = bp.any({"normAutofit", "spAutoFit", "noAutofit"})) {
    if (fit->local == "normAutofit") {
      j.kv("fontScale", attr_int(fit, "fontScale", 100000) / 100000.0);
      j.kv("lnSpcReduction", attr_int(fit, "lnSpcReduction", 0) / 100000.0);
    } else if (fit->local == "spAutoFit") {
      j.kb("spAutoFit", true);
    }
  }
  // An empty placeholder shows its layout's prompt while editing.
  bool has_text = false;
  for (const XmlNode* p : children(body, ns::kA, "p"))
    if (!p->inner_text().empty()) has_text = true;
  if (!has_text && ph.is()) {
    const XmlNode* from = lbody ? lbody : mbody;
    std::string prompt;
    if (const XmlNode* p = child(from, ns::kA, "p")) prompt = p->inner_text();
    j.kv("prompt", prompt);
  }

  j.key("paras").arr();
  std::map<int, std::pair<std::string, long long>> numbering;  // level -> scheme, counter
  const std::vector<const XmlNode*> paras = children(body, ns::kA, "p");
  for (const XmlNode* p : paras) {
    const XmlNode* ppr = child(p, ns::kA, "pPr");
    int lvl = static_cast<int>(attr_int(ppr, "lvl", 0));
    if (lvl < 0 || lvl > 8) lvl = 0;
    std::string lname = "lvl" + std::to_string(lvl + 1) + "pPr";
    Level pl;
    std::size_t own_from = 0;
    for (std::size_t li = 0; li < lists.size(); ++li) {
      if (li == inherited) own_from = pl.nodes.size();
      if (!lists[li]) continue;
      if (const XmlNode* n = child(lists[li], ns::kA, lname)) pl.nodes.push_back(n);
    }
    if (inherited == lists.size()) own_from = pl.nodes.size();
    if (ppr) pl.nodes.push_back(ppr);
    j.obj().kv("lvl", lvl);
    std::string_view algn = pl.a("algn");
    j.kv("algn", algn.empty() ? "l" : algn);
    j.kv("marL", std::atoll(std::string(pl.a("marL")).c_str()));
    j.kv("indent", std::atoll(std::string(pl.a("indent")).c_str()));
    for (const char* sp : {"lnSpc", "spcBef", "spcAft"}) {
      const XmlNode* s = pl.el(sp);
      if (!s) continue;
      if (const XmlNode* pct = child(s, ns::kA, "spcPct"))
        j.key(sp).obj().kv("pct", attr_int(pct, "val", 100000) / 100000.0).end();
      else if (const XmlNode* pts = child(s, ns::kA, "spcPts"))
        j.key(sp).obj().kv("pts", attr_int(pts, "val", 0) / 100.0).end();
    }
    // Run properties: each level's defaults, then the run's own.
    Level rl;
    std::size_t rl_own = 0;
    for (std::size_t ni = 0; ni < pl.nodes.size(); ++ni) {
      if (ni == own_from) rl_own = rl.nodes.size();
      if (const XmlNode* d = child(pl.nodes[ni], ns::kA, "defRPr")) rl.nodes.push_back(d);
    }
    if (own_from >= pl.nodes.size()) rl_own = rl.nodes.size();
    auto run_props = [&](Json& out, const XmlNode* rpr) {
      Level l = rl;
      if (rpr) l.nodes.push_back(rpr);
      double sz = std::atof(std::string(l.a("sz")).c_str());
      out.kv("sz", sz > 0 ? sz / 100.0 : 18.0);
      if (l.a("b") == "1") out.kb("b", true);
      if (l.a("i") == "1") out.kb("i", true);
      if (std::string_view u = l.a("u"); !u.empty() && u != "none") out.kv("u", u);
      if (std::string_view s = l.a("strike"); !s.empty() && s != "noStrike") out.kb("strike", true);
      if (std::string_view b = l.a("baseline"); !b.empty() && b != "0")
        out.kv("baseline", std::atof(std::string(b).c_str()) / 1000.0);
      if (std::string_view cap = l.a("cap"); cap == "all" || cap == "small") out.kv("cap", cap);
      std::optional<Color> c;
      Level own;
      own.nodes.assign(l.nodes.begin() + static_cast<long>(std::min(rl_own, l.nodes.size())),
                       l.nodes.end());
      const XmlNode* fill = own.any({"solidFill", "gradFill", "noFill"});
      if (!fill && font_color) c = font_color;
      if (!fill && !c) fill = l.any({"solidFill", "gradFill", "noFill"});
      if (c) {
      } else if (fill && fill->local == "solidFill")
        c = color_of(fill, ctx.pal);
      else if (fill && fill->local == "gradFill") {
        auto gs = children(child(fill, ns::kA, "gsLst"), ns::kA, "gs");
        if (!gs.empty()) c = color_of(gs.front(), ctx.pal);
      }
      if (!c) c = font_color;
      if (!c) {
        Palette pal = ctx.pal;
        XmlNode tx1;
        tx1.ns = std::string(ns::kA);
        XmlNode sc;
        sc.name = "a:schemeClr";
        sc.local = "schemeClr";
        sc.ns = std::string(ns::kA);
        sc.attrs.push_back({"val", "val", "", "tx1"});
        tx1.children.push_back(sc);
        tx1.name = "a:solidFill";
        c = color_of(&tx1, pal);
      }
      out.kv("color", hex(c ? c->rgb : 0));
      if (c && c->alpha < 1) out.kv("alpha", c->alpha);
      std::string latin = theme_font(attr(l.el("latin"), "typeface"), theme);
      if (latin.empty()) latin = font_ref == "major" ? theme.major : theme.minor;
      std::string ea = theme_font(attr(l.el("ea"), "typeface"), theme);
      if (ea.empty()) ea = font_ref == "major" ? theme.major_ea : theme.minor_ea;
      out.kv("font", latin);
      if (!ea.empty()) out.kv("ea", ea);
      if (const XmlNode* link = child(rpr, ns::kA, "hlinkClick")) {
        (void)link;
        out.kb("link", true);
      }
    };
    // Bullets
    const XmlNode* bu = pl.any({"buNone", "buChar", "buAutoNum", "buBlip"});
    bool has_runs = !children(p, ns::kA, "r").empty() || !children(p, ns::kA, "fld").empty();
    if (bu && bu->local != "buNone" && has_runs) {
      j.key("bullet").obj();
      if (bu->local == "buChar") {
        j.kv("text", attr(bu, "char", "\xE2\x80\xA2"));
        numbering.erase(lvl);
      } else if (bu->local == "buAutoNum") {
        std::string scheme(attr(bu, "type", "arabicPeriod"));
        long long start = attr_int(bu, "startAt", 1);
        auto& [s, n] = numbering[lvl];
        if (s != scheme) s = scheme, n = start - 1;
        j.kv("text", autonumber(scheme, ++n));
      } else {
        j.kv("text", "\xE2\x80\xA2");
      }
      // Deeper levels restart when a shallower paragraph comes between.
      for (auto it = numbering.begin(); it != numbering.end();)
        it = it->first > lvl ? numbering.erase(it) : std::next(it);
      if (const XmlNode* f = pl.el("buFont")) {
        std::string face = theme_font(attr(f, "typeface"), theme);
        if (!face.empty()) j.kv("font", face);
      }
      if (const XmlNode* c = pl.el("buClr"); c && !pl.el("buClrTx")) {
        auto col = color_of(c, ctx.pal);
        if (col) j.kv("color", hex(col->rgb));
      }
      if (const XmlNode* s = pl.el("buSzPct")) j.kv("size", attr_int(s, "val", 100000) / 100000.0);
      j.end();
    } else if (has_runs) {
      numbering.erase(lvl);
    }
    j.key("runs").arr();
    for (const auto& r : p->children) {
      if (r.is_text()) continue;
      if (r.local == "r" || r.local == "fld") {
        std::string t = child(&r, ns::kA, "t") ? child(&r, ns::kA, "t")->inner_text() : "";
        if (r.local == "fld" && attr(&r, "type") == "slidenum" && ctx.slide_number > 0)
          t = std::to_string(ctx.slide_number);
        j.obj().kv("t", t);
        if (r.local == "fld") j.kv("field", attr(&r, "type"));
        run_props(j, child(&r, ns::kA, "rPr"));
        j.end();
      } else if (r.local == "br") {
        j.obj().kb("br", true);
        run_props(j, child(&r, ns::kA, "rPr"));
        j.end();
      }
    }
    j.end();
    j.key("end").obj();
    run_props(j, child(p, ns::kA, "endParaRPr"));
    j.end();
    j.end();
  }
  j.end();
  j.end();
}

std::string Reader::notes_text(const std::string& slide_part) {
  std::string notes = pkg_.target_of_type(slide_part, "/notesSlide");
  const XmlNode* root = notes.empty() ? nullptr : pkg_.xml(notes);
  const XmlNode* tree = child(child(root, ns::kP, "cSld"), ns::kP, "spTree");
  if (!tree) return {};
  for (const auto& sp : tree->children) {
    if (sp.is_text() || sp.local != "sp") continue;
    Ph ph = placeholder(&sp);
    if (ph.type != "body") continue;
    std::string out;
    bool first = true;
    for (const XmlNode* p : children(tx_body(&sp), ns::kA, "p")) {
      if (!first) out += '\n';
      first = false;
      for (const auto& r : p->children) {
        if (r.is_text()) continue;
        if (r.local == "br")
          out += '\n';
        else if (const XmlNode* t = child(&r, ns::kA, "t"))
          out += t->inner_text();
      }
    }
    return out;
  }
  return {};
}

Result<std::string> Reader::run() {
  const std::string main = pkg_.main_part();
  KAVU_TRY(const XmlNode* pres, pkg_.xml_required(main));
  if (pres->local != "presentation") return core::fail("The main part is not a presentation.");
  default_style_ = child(pres, ns::kP, "defaultTextStyle");
  const XmlNode* sz = child(pres, ns::kP, "sldSz");
  Json j;
  j.obj();
  j.key("size")
      .obj()
      .kv("cx", attr_int(sz, "cx", 9144000))
      .kv("cy", attr_int(sz, "cy", 6858000))
      .end();
  j.kb("notesMaster", !pkg_.target_of_type(main, "/notesMaster").empty());
  std::vector<std::pair<std::string, bool>> slide_parts;
  for (const XmlNode* id : children(child(pres, ns::kP, "sldIdLst"), ns::kP, "sldId")) {
    std::string part = pkg_.target(main, attr_ns(id, ns::kR, "id"));
    if (part.empty() || !pkg_.has(part)) {
      report_.damaged("slides.missing", main, "A slide named in the presentation is missing.");
      continue;
    }
    slide_parts.emplace_back(part, true);
  }
  if (slide_parts.size() > kMaxSlides)
    return core::fail("The presentation has more slides than can be opened.");
  // Every layout of every master, so that new slides can use any of them.
  for (const XmlNode* mid :
       children(child(pres, ns::kP, "sldMasterIdLst"), ns::kP, "sldMasterId")) {
    std::string mpart = pkg_.target(main, attr_ns(mid, ns::kR, "id"));
    if (mpart.empty()) continue;
    master_for(mpart);
    for (const XmlNode* lid :
         children(child(pkg_.xml(mpart), ns::kP, "sldLayoutIdLst"), ns::kP, "sldLayoutId")) {
      std::string lpart = pkg_.target(mpart, attr_ns(lid, ns::kR, "id"));
      if (!lpart.empty() && pkg_.has(lpart)) layout_for(lpart);
    }
  }
  j.key("slides").arr();
  int number = 0;
  for (auto& [part, _] : slide_parts) {
    ++number;
    KAVU_TRY(const XmlNode* root, pkg_.xml_required(part));
    std::string lpart = pkg_.target_of_type(part, "/slideLayout");
    Layout* layout = lpart.empty() ? nullptr : layout_for(lpart);
    Master* master = layout ? layout->master : nullptr;
    if (!master || !master->root) return core::fail(part + ": the slide has no layout or master.");
    Ctx ctx;
    ctx.part = part;
    ctx.master = master;
    ctx.layout = layout->root;
    ctx.pal = palette_for(master, root);
    ctx.slide_number = number;
    ctx.on_slide = true;
    j.obj().kv("part", part);
    j.kv("layout",
         static_cast<long long>(std::find(layout_order_.begin(), layout_order_.end(), lpart) -
                                layout_order_.begin()));
    if (attr(root, "show") == "0") j.kb("hidden", true);
    j.kb("showMasterSp", attr(root, "showMasterSp") != "0");
    write_transition(j, root);
    write_animations(j, root);
    // Background: the slide's, else its layout's, else its master's.
    j.key("bg");
    bool bg_done = false;
    for (auto [owner, opart] :
         {std::pair{root, part}, {layout->root, lpart}, {master->root, master->part}}) {
      const XmlNode* bg = child(child(owner, ns::kP, "cSld"), ns::kP, "bg");
      if (!bg) continue;
      if (const XmlNode* pr = child(bg, ns::kP, "bgPr")) {
        write_fill(j, fill_node(pr), ctx.pal, pkg_, opart);
      } else if (const XmlNode* ref = child(bg, ns::kP, "bgRef")) {
        long long idx = attr_int(ref, "idx", 0);
        Palette p2 = ctx.pal;
        p2.ph = color_of(ref, ctx.pal);
        const auto& list = idx >= 1001 ? master->theme.bg_fills : master->theme.fills;
        long long at = idx >= 1001 ? idx - 1001 : idx - 1;
        if (at >= 0 && at < static_cast<long long>(list.size()))
          write_fill(j, list[at], p2, pkg_, master->pal.theme ? opart : opart);
        else
          j.null();
      } else {
        j.null();
      }
      bg_done = true;
      break;
    }
    if (!bg_done) j.obj().kv("type", "solid").kv("color", "#ffffff").kv("alpha", 1.0).end();
    j.key("shapes").arr();
    shapes(j, child(child(root, ns::kP, "cSld"), ns::kP, "spTree"), ctx, Xf{}, false);
    j.end();
    j.kv("notes", notes_text(part));
    j.kb("hasNotes", !pkg_.target_of_type(part, "/notesSlide").empty());
    j.end();
  }
  j.end();
  // Layouts: the shapes they and their masters show behind slides, and their placeholders as a
  // new slide gets them.
  j.key("layouts").arr();
  for (std::size_t i = 0; i < layout_order_.size(); ++i) {
    Layout* l = layouts_[layout_order_[i]].get();
    if (!l->root || !l->master || !l->master->root) {
      j.obj()
          .kv("part", l->part)
          .kv("name", "")
          .key("decor")
          .arr()
          .end()
          .key("placeholders")
          .arr()
          .end()
          .end();
      continue;
    }
    const XmlNode* csld = child(l->root, ns::kP, "cSld");
    j.obj()
        .kv("part", l->part)
        .kv("name", attr(csld, "name"))
        .kv("type", attr(l->root, "type", "cust"));
    j.kv("master", l->master->part);
    Ctx mctx;
    mctx.part = l->master->part;
    mctx.master = l->master;
    mctx.pal = l->master->pal;
    Ctx lctx;
    lctx.part = l->part;
    lctx.master = l->master;
    lctx.pal = palette_for(l->master, l->root);
    j.key("masterDecor").arr();
    if (attr(l->root, "showMasterSp") != "0")
      shapes(j, child(child(l->master->root, ns::kP, "cSld"), ns::kP, "spTree"), mctx, Xf{}, true);
    j.end();
    j.key("decor").arr();
    shapes(j, child(csld, ns::kP, "spTree"), lctx, Xf{}, true);
    j.end();
    // The layout's placeholders read as a slide would inherit them from this layout.
    Ctx nctx = lctx;
    nctx.layout = l->root;
    nctx.on_slide = true;
    j.key("placeholders").arr();
    if (const XmlNode* tree = child(csld, ns::kP, "spTree")) {
      for (const auto& c : tree->children) {
        if (c.is_text() || c.local != "sp") continue;
        Ph ph = placeholder(&c);
        if (!ph.is() || ph.type == "dt" || ph.type == "ftr" || ph.type == "sldNum") continue;
        j.obj().kv("type", ph.type).kv("idx", ph.idx).kv("name", attr(nv_props(&c), "name"));
        j.key("shape");
        // Drawn as an empty shape of a slide: its text comes only from the prompt.
        XmlNode empty = c;
        // Keeps one empty paragraph so that the text properties a new slide's text gets are
        // resolved too.
        for (auto& ch : empty.children)
          if (!ch.is_text() && ch.local == "txBody") {
            XmlNode body;
            body.name = ch.name;
            body.local = ch.local;
            body.ns = ch.ns;
            XmlNode para;
            para.name = "a:p";
            para.local = "p";
            para.ns = std::string(ns::kA);
            body.children.push_back(para);
            ch = body;
          }
        for (auto it = empty.children.begin(); it != empty.children.end();)
          it = (!it->is_text() && it->local == "spPr") ? empty.children.erase(it) : std::next(it);
        shape(j, &empty, nctx, Xf{});
        j.end();
      }
    }
    j.end();
    j.end();
  }
  j.end();
  j.end();
  return j.take();
}

}  // namespace

Result<std::string> read_model(Package& pkg, core::Report& report) {
  Reader r(pkg, report);
  return r.run();
}

}  // namespace kavu::slides
