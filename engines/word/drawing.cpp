#include "word/drawing.hpp"

#include <cstdlib>
#include <string>

#include "word/props.hpp"

namespace kavu::word {

using core::JsonValue;
using core::XmlNode;

namespace {

JsonValue object() {
  JsonValue v;
  v.type = JsonValue::Type::kObject;
  return v;
}
const auto number = json_number;
const auto text = json_text;
double to_number(std::string_view s) {
  std::string t(s);
  return std::strtod(t.c_str(), nullptr);
}

JsonValue position(const XmlNode& p) {
  JsonValue out = object();
  out.object["rel"] = text(attr_local(p, "relativeFrom"));
  if (auto* off = child_local(p, "posOffset"))
    out.object["off"] = number(to_number(off->inner_text()));
  if (auto* al = child_local(p, "align")) out.object["al"] = text(al->inner_text());
  return out;
}

// The colour of a fill or line element: an sRGB value, or a scheme colour by a plain guess.
std::string colour(const XmlNode& fill) {
  if (auto* c = child_local(fill, "srgbClr")) return std::string(attr_local(*c, "val"));
  if (auto* c = child_local(fill, "schemeClr")) {
    auto v = attr_local(*c, "val");
    if (v == "bg1" || v == "lt1") return "FFFFFF";
    if (v == "tx1" || v == "dk1") return "000000";
    if (v == "accent2") return "ED7D31";
    if (v == "accent6") return "70AD47";
    return "4472C4";
  }
  if (auto* c = child_local(fill, "prstClr")) {
    auto v = attr_local(*c, "val");
    return v == "white" ? "FFFFFF" : v == "red" ? "FF0000" : "000000";
  }
  return "000000";
}

}  // namespace

JsonValue read_anchor(const XmlNode& a) {
  JsonValue out = object();
  for (const auto& c : a.children) {
    if (c.is_text()) continue;
    if (c.local == "positionH") out.object["h"] = position(c);
    if (c.local == "positionV") out.object["v"] = position(c);
    if (c.local.starts_with("wrap")) {
      static const std::pair<const char*, const char*> kinds[] = {{"wrapSquare", "square"},
                                                                  {"wrapTight", "tight"},
                                                                  {"wrapThrough", "through"},
                                                                  {"wrapTopAndBottom", "tb"},
                                                                  {"wrapNone", "none"}};
      for (auto [el, kind] : kinds)
        if (c.local == el) out.object["wrap"] = text(kind);
      auto side = attr_local(c, "wrapText");
      if (!side.empty()) out.object["side"] = text(side);
    }
  }
  auto behind = attr_local(a, "behindDoc");
  out.object["behind"].type = JsonValue::Type::kBool;
  out.object["behind"].boolean = behind == "1" || behind == "true";
  JsonValue dist;
  dist.type = JsonValue::Type::kArray;
  for (const char* d : {"distT", "distB", "distL", "distR"})
    dist.array.push_back(number(to_number(attr_local(a, d))));
  out.object["dist"] = std::move(dist);
  return out;
}

JsonValue read_shape(const XmlNode& wsp) {
  JsonValue out = object();
  const XmlNode* sp = child_local(wsp, "spPr");
  out.object["prst"] = text("rect");
  if (!sp) return out;
  if (auto* g = child_local(*sp, "prstGeom")) out.object["prst"] = text(attr_local(*g, "prst"));
  if (auto* f = child_local(*sp, "solidFill")) out.object["fill"] = text(colour(*f));
  if (auto* ln = child_local(*sp, "ln")) {
    if (auto* f = child_local(*ln, "solidFill")) out.object["line"] = text(colour(*f));
    auto w = attr_local(*ln, "w");
    if (!w.empty()) out.object["lw"] = number(to_number(w));
  }
  // A shape the style gives a fill or line keeps them where its own properties are silent.
  if (auto* st = child_local(wsp, "style")) {
    if (!out.has("fill") && !child_local(*sp, "noFill")) {
      if (auto* f = child_local(*st, "fillRef")) out.object["fill"] = text(colour(*f));
    }
    if (!out.has("line")) {
      auto* ln = child_local(*sp, "ln");
      if (!(ln && child_local(*ln, "noFill"))) {
        if (auto* l = child_local(*st, "lnRef")) out.object["line"] = text(colour(*l));
      }
    }
  }
  return out;
}

}  // namespace kavu::word
