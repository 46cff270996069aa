/*
 * Resolves DrawingML colour elements to an RGB value and alpha against a Palette: the theme's
 * scheme colours, the master's colour map and the style colour that stands for phClr. It then
 * writes fills, outlines and outer shadows as JSON values. read_theme gathers scheme colours,
 * theme fonts and pointers to the fmtScheme lists; those pointers point into the theme's XmlNode
 * tree, so that tree must outlive the Theme. color_of is the shared step that write_fill,
 * write_line and write_shadow call for each colour they write.
 */
#include "slides/style.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/colour.hpp"

namespace kavu::slides {

namespace {

// The transparent comparator lets find take the string_view from attr without building a string; a
// name not listed here becomes black in color_of.
const std::map<std::string, unsigned, std::less<>>& preset_colors() {
  static const std::map<std::string, unsigned, std::less<>> m = {
      {"black", 0x000000},     {"white", 0xFFFFFF},     {"red", 0xFF0000},
      {"green", 0x008000},     {"blue", 0x0000FF},      {"yellow", 0xFFFF00},
      {"cyan", 0x00FFFF},      {"magenta", 0xFF00FF},   {"gray", 0x808080},
      {"grey", 0x808080},      {"orange", 0xFFA500},    {"purple", 0x800080},
      {"navy", 0x000080},      {"silver", 0xC0C0C0},    {"darkGray", 0xA9A9A9},
      {"lightGray", 0xD3D3D3}, {"brown", 0xA52A2A},     {"pink", 0xFFC0CB},
      {"lime", 0x00FF00},      {"teal", 0x008080},      {"maroon", 0x800000},
      {"olive", 0x808000},     {"gold", 0xFFD700},      {"darkBlue", 0x00008B},
      {"darkRed", 0x8B0000},   {"darkGreen", 0x006400}, {"ltGray", 0xD3D3D3},
      {"dkGray", 0xA9A9A9},
  };
  return m;
}

unsigned parse_hex(std::string_view v) {
  // strtoul stops at the first non-hex character and gives 0 for an empty or unparseable value, so
  // a missing val is black; the mask keeps 24 bits, e.g. "1FF0000" gives 0xFF0000.
  return static_cast<unsigned>(std::strtoul(std::string(v).c_str(), nullptr, 16)) & 0xFFFFFF;
}

using core::from_hsl;
using core::Rgbf;
const auto split = core::split_rgb;
const auto join = core::join_rgb;

// Channel values to and from linear light, where DrawingML applies tint and shade.
double lin(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// gam undoes lin (the sRGB transfer curve): lin(0.5) is about 0.214, and gam(0.214) is about 0.5.
double gam(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// Modifiers apply in document order, each to the result of the ones before, since f is split again
// from the current rgb on every pass. val is in 100000ths, so 75000 is 0.75; a missing val counts
// as 1.0. Children with other names are ignored.
Color apply_mods(Color c, const XmlNode* el) {
  for (const auto& m : el->children) {
    if (m.is_text()) continue;
    double v = attr_int(&m, "val", 100000) / 100000.0;
    Rgbf f = split(c.rgb);
    if (m.local == "alpha") {
      c.alpha = v;
    } else if (m.local == "alphaMod") {
      c.alpha *= v;
    } else if (m.local == "lumMod" || m.local == "lumOff" || m.local == "satMod" ||
               m.local == "hueMod" || m.local == "satOff") {
      // HSL modifiers round-trip through HSL, clamping s and l to [0,1], so lumOff 40000 on l 0.8
      // gives white. fmod keeps hue, a fraction of a turn, below 1.
      core::Hsl x = core::to_hsl(f);
      if (m.local == "lumMod")
        x.l *= v;
      else if (m.local == "lumOff")
        x.l += v;
      else if (m.local == "satMod")
        x.s *= v;
      else if (m.local == "satOff")
        x.s += v;
      else
        x.h = std::fmod(x.h * v, 1.0);
      c.rgb = join(from_hsl({x.h, std::clamp(x.s, 0.0, 1.0), std::clamp(x.l, 0.0, 1.0)}));
    } else if (m.local == "shade") {
      // shade scales linear light toward black: shade 50000 on a full channel gives lin(1)·0.5,
      // which gam turns into about 0.735.
      c.rgb = join({gam(lin(f.r) * v), gam(lin(f.g) * v), gam(lin(f.b) * v)});
    } else if (m.local == "tint") {
      // tint moves linear light toward white: v 1.0 leaves the colour unchanged and v 0 gives
      // white.
      auto t = [v](double x) { return gam(1 - (1 - lin(x)) * v); };
      c.rgb = join({t(f.r), t(f.g), t(f.b)});
    } else if (m.local == "inv") {
      // Flips all 24 bits: 0x336699 becomes 0xCC9966.
      c.rgb = (~c.rgb) & 0xFFFFFF;
    } else if (m.local == "gray") {
      // Luma weights on the gamma-encoded channels: pure red gives a grey of 0.3.
      double g = 0.3 * f.r + 0.59 * f.g + 0.11 * f.b;
      c.rgb = join({g, g, g});
    }
  }
  return c;
}

}  // namespace

// Fills the digits from the right, one nibble at a time, as lowercase; only six nibbles are read,
// so bits above 24 are dropped. For example, 0xFF8000 gives "#ff8000".
std::string hex(unsigned rgb) {
  static const char* d = "0123456789abcdef";
  std::string s = "#000000";
  for (int i = 6; i >= 1; --i, rgb >>= 4) s[static_cast<std::size_t>(i)] = d[rgb & 0xF];
  return s;
}

// Each clrScheme child (dk1, lt1 …) is keyed by its own local name. sysClr uses lastClr, or black
// without it, and a later colour element under the same slot overwrites an earlier one.
Theme read_theme(const XmlNode* theme) {
  Theme t;
  const XmlNode* elems = child(theme, ns::kA, "themeElements");
  if (const XmlNode* cs = child(elems, ns::kA, "clrScheme")) {
    for (const auto& c : cs->children) {
      if (c.is_text()) continue;
      for (const auto& v : c.children) {
        if (v.is_text()) continue;
        if (v.local == "srgbClr")
          t.scheme[c.local] = parse_hex(attr(&v, "val"));
        else if (v.local == "sysClr")
          t.scheme[c.local] = parse_hex(attr(&v, "lastClr", "000000"));
      }
    }
  }
  if (const XmlNode* fs = child(elems, ns::kA, "fontScheme")) {
    // Looks up the script element (latin, ea) under majorFont or minorFont and returns its
    // typeface.
    auto face = [&](const char* which, const char* script) {
      return std::string(attr(child(child(fs, ns::kA, which), ns::kA, script), "typeface"));
    };
    t.major = face("majorFont", "latin");
    t.minor = face("minorFont", "latin");
    t.major_ea = face("majorFont", "ea");
    t.minor_ea = face("minorFont", "ea");
    // East Asian faces a theme leaves empty come from its per-script list.
    for (auto [which, target] : {std::pair{"majorFont", &t.major_ea}, {"minorFont", &t.minor_ea}}) {
      if (!target->empty()) continue;
      for (const XmlNode* f : children(child(fs, ns::kA, which), ns::kA, "font")) {
        if (attr(f, "script") == "Hang") *target = std::string(attr(f, "typeface"));
      }
    }
  }
  if (const XmlNode* fmt = child(elems, ns::kA, "fmtScheme")) {
    if (const XmlNode* f = child(fmt, ns::kA, "fillStyleLst"))
      for (const auto& c : f->children)
        if (!c.is_text()) t.fills.push_back(&c);
    if (const XmlNode* l = child(fmt, ns::kA, "lnStyleLst"))
      for (const auto& c : l->children)
        if (!c.is_text()) t.lines.push_back(&c);
    if (const XmlNode* e = child(fmt, ns::kA, "effectStyleLst"))
      for (const auto& c : e->children)
        if (!c.is_text()) t.effects.push_back(&c);
    if (const XmlNode* b = child(fmt, ns::kA, "bgFillStyleLst"))
      for (const auto& c : b->children)
        if (!c.is_text()) t.bg_fills.push_back(&c);
  }
  return t;
}

// Only the first outerShdw is read, and the "shadow" key is written only when one exists. Color{}
// is opaque black. dir is in 60000ths of a degree, so 2700000 gives 45.
bool write_shadow(Json& j, const XmlNode* effect_lst, const Palette& pal) {
  const XmlNode* shadow = child(effect_lst, ns::kA, "outerShdw");
  if (!shadow) return false;
  j.key("shadow");
  // [ECMA-376] Part 1, 20.1.8.49: black at full opacity unless a colour is given.
  Color c = color_of(shadow, pal).value_or(Color{});
  j.obj()
      .kv("color", hex(c.rgb))
      .kv("alpha", c.alpha)
      .kv("blur", attr_int(shadow, "blurRad", 0))
      .kv("dist", attr_int(shadow, "dist", 0))
      .kv("dir", attr_int(shadow, "dir", 0) / 60000.0)
      .end();
  return true;
}

// The first a: child that is a colour element decides the result, and its own children are the
// modifiers. It returns nullopt for phClr without a ph, for a scheme name with no theme, or for a
// name the theme scheme lacks.
std::optional<Color> color_of(const XmlNode* holder, const Palette& pal) {
  if (!holder) return std::nullopt;
  for (const auto& el : holder->children) {
    if (el.is_text() || el.ns != ns::kA) continue;
    Color c;
    if (el.local == "srgbClr") {
      c.rgb = parse_hex(attr(&el, "val"));
    } else if (el.local == "sysClr") {
      // A sysClr without lastClr is white for "window" and black for any other val.
      c.rgb = parse_hex(attr(&el, "lastClr", attr(&el, "val") == "window" ? "FFFFFF" : "000000"));
    } else if (el.local == "schemeClr") {
      std::string v(attr(&el, "val"));
      if (v == "phClr") {
        if (!pal.ph) return std::nullopt;
        // phClr takes the style colour's alpha as well; the element's modifiers then apply on top
        // of it.
        c = *pal.ph;
      } else {
        auto m = pal.map.find(v);
        // The master's map is tried first; only unmapped bg1, tx1, bg2 and tx2 fall back to their
        // default scheme slots.
        if (m != pal.map.end())
          v = m->second;
        else if (v == "bg1")
          v = "lt1";
        else if (v == "tx1")
          v = "dk1";
        else if (v == "bg2")
          v = "lt2";
        else if (v == "tx2")
          v = "dk2";
        if (!pal.theme) return std::nullopt;
        auto t = pal.theme->scheme.find(v);
        if (t == pal.theme->scheme.end()) return std::nullopt;
        c.rgb = t->second;
      }
    } else if (el.local == "prstClr") {
      auto p = preset_colors().find(attr(&el, "val"));
      c.rgb = p == preset_colors().end() ? 0 : p->second;
    } else if (el.local == "scrgbClr") {
      auto pc = [&](const char* k) { return attr_int(&el, k, 0) / 100000.0; };
      // scRGB channels are linear and given in 100000ths, so gam encodes them: r 50000 becomes
      // about 0.735.
      c.rgb = join({gam(pc("r")), gam(pc("g")), gam(pc("b"))});
    } else if (el.local == "hslClr") {
      c.rgb =
          join(from_hsl({attr_int(&el, "hue", 0) / 21600000.0, attr_int(&el, "sat", 0) / 100000.0,
                         attr_int(&el, "lum", 0) / 100000.0}));
    } else {
      continue;
    }
    return apply_mods(c, &el);
  }
  return std::nullopt;
}

// Only the first fill child counts, and other children such as ln are skipped.
const XmlNode* fill_node(const XmlNode* props) {
  if (!props) return nullptr;
  for (const auto& c : props->children) {
    if (c.is_text() || c.ns != ns::kA) continue;
    if (c.local == "noFill" || c.local == "solidFill" || c.local == "gradFill" ||
        c.local == "blipFill" || c.local == "pattFill" || c.local == "grpFill")
      return &c;
  }
  return nullptr;
}

void write_fill(Json& j, const XmlNode* f, const Palette& pal, Package& pkg,
                const std::string& rels_part) {
  // null covers an absent fill, noFill, grpFill, a solid colour that cannot be resolved, a picture
  // with no target and any unknown kind.
  if (!f || f->local == "noFill" || f->local == "grpFill") {
    j.null();
    return;
  }
  if (f->local == "solidFill") {
    auto c = color_of(f, pal);
    if (!c) {
      j.null();
      return;
    }
    j.obj().kv("type", "solid").kv("color", hex(c->rgb)).kv("alpha", c->alpha).end();
    return;
  }
  if (f->local == "pattFill") {
    // Patterns are drawn as their foreground colour blended half way into the background.
    auto fg = color_of(child(f, ns::kA, "fgClr"), pal);
    auto bg = color_of(child(f, ns::kA, "bgClr"), pal);
    // Without a foreground colour the result is opaque black. Without a background it is the
    // foreground alone. The average is per gamma-encoded channel, so red over blue gives (0.5, 0,
    // 0.5), and alpha comes from the foreground.
    Color c = fg ? *fg : Color{};
    if (fg && bg) {
      Rgbf a = split(fg->rgb), b = split(bg->rgb);
      c.rgb = join({(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2});
    }
    j.obj().kv("type", "solid").kv("color", hex(c.rgb)).kv("alpha", c.alpha).end();
    return;
  }
  if (f->local == "gradFill") {
    j.obj().kv("type", "grad");
    j.key("stops").arr();
    // Stops whose colour cannot be resolved are dropped, and the rest are sorted by pos, so pos
    // 50000 is written as 0.5. std::sort is not stable, so the order of stops with equal pos is
    // unspecified.
    std::vector<std::pair<long long, Color>> stops;
    for (const XmlNode* gs : children(child(f, ns::kA, "gsLst"), ns::kA, "gs")) {
      auto c = color_of(gs, pal);
      if (c) stops.emplace_back(attr_int(gs, "pos", 0), *c);
    }
    std::sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [pos, c] : stops)
      j.obj().kv("pos", pos / 100000.0).kv("color", hex(c.rgb)).kv("alpha", c.alpha).end();
    j.end();
    // The lin angle is in 60000ths of a degree (5400000 is 90). A gradient with neither lin nor
    // path gets 90.
    if (const XmlNode* lin = child(f, ns::kA, "lin"))
      j.kv("angle", attr_int(lin, "ang", 0) / 60000.0);
    else if (const XmlNode* path = child(f, ns::kA, "path"))
      j.kv("path", std::string(attr(path, "path", "circle")));
    else
      j.kv("angle", 90.0);
    j.end();
    return;
  }
  if (f->local == "blipFill") {
    const XmlNode* blip = child(f, ns::kA, "blip");
    // The picture's path comes from the r:embed relationship resolved against rels_part; an empty
    // target writes null.
    std::string src = pkg.target(rels_part, attr_ns(blip, ns::kR, "embed"));
    if (src.empty()) {
      j.null();
      return;
    }
    j.obj().kv("type", "pic").kv("src", src);
    j.kb("tile", child(f, ns::kA, "tile") != nullptr);
    j.end();
    return;
  }
  j.null();
}

void write_line(Json& j, const XmlNode* ln, const Palette& pal) {
  // fill_node runs on a null ln too; the check below then writes null for it.
  const XmlNode* f = fill_node(ln);
  if (!ln || !f || f->local == "noFill") {
    j.null();
    return;
  }
  Color c;
  if (f->local == "solidFill") {
    auto got = color_of(f, pal);
    if (!got) {
      j.null();
      return;
    }
    c = *got;
  } else if (f->local == "gradFill") {
    auto gs = children(child(f, ns::kA, "gsLst"), ns::kA, "gs");
    auto got = gs.empty() ? std::nullopt : color_of(gs.front(), pal);
    if (got) c = *got;
  }
  // The default width of 9525 EMU is 0.75 pt (12700 EMU per point).
  j.obj().kv("w", attr_int(ln, "w", 9525)).kv("color", hex(c.rgb)).kv("alpha", c.alpha);
  if (const XmlNode* d = child(ln, ns::kA, "prstDash"))
    j.kv("dash", std::string(attr(d, "val", "solid")));
  // An arrow end is written only when its element is present with a type other than none; w and
  // len default to "med".
  for (const char* end : {"headEnd", "tailEnd"}) {
    const XmlNode* e = child(ln, ns::kA, end);
    std::string_view type = attr(e, "type", "none");
    if (e && type != "none") {
      j.key(std::string_view(end) == "headEnd" ? "head" : "tail").obj().kv("type", type);
      j.kv("w", attr(e, "w", "med")).kv("len", attr(e, "len", "med")).end();
    }
  }
  j.end();
}

// Only the four latin and ea placeholders are mapped; any other "+…" name, such as "+mj-cs", gives
// an empty string, and plain typefaces pass through unchanged.
std::string theme_font(std::string_view face, const Theme& t) {
  if (face == "+mj-lt") return t.major;
  if (face == "+mn-lt") return t.minor;
  if (face == "+mj-ea") return t.major_ea;
  if (face == "+mn-ea") return t.minor_ea;
  if (face.starts_with("+")) return {};
  return std::string(face);
}

}  // namespace kavu::slides
