#include "word/props.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kavu::word {

using core::XmlNode;

namespace {

JsonValue boolean(bool b) { return json_bool(b); }
JsonValue number(double d) { return json_number(d); }
JsonValue text(std::string_view s) { return json_text(s); }
bool to_number(std::string_view s, double& out) {
  if (s.empty()) return false;
  std::string t(s);
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return end && !*end;
}

std::string theme_font(std::string_view theme, const ThemeFonts& fonts) {
  if (theme.starts_with("major")) {
    return theme.ends_with("EastAsia") && !fonts.major_ea.empty() ? fonts.major_ea
                                                                  : fonts.major_latin;
  }
  if (theme.starts_with("minor")) {
    return theme.ends_with("EastAsia") && !fonts.minor_ea.empty() ? fonts.minor_ea
                                                                  : fonts.minor_latin;
  }
  return {};
}

// Schema order of CT_RPr and CT_PPrBase (+ rPr, sectPr, pPrChange of CT_PPr).
const std::vector<std::string> kRunOrder = {"rStyle",
                                            "rFonts",
                                            "b",
                                            "bCs",
                                            "i",
                                            "iCs",
                                            "caps",
                                            "smallCaps",
                                            "strike",
                                            "dstrike",
                                            "outline",
                                            "shadow",
                                            "emboss",
                                            "imprint",
                                            "noProof",
                                            "snapToGrid",
                                            "vanish",
                                            "webHidden",
                                            "color",
                                            "spacing",
                                            "w",
                                            "kern",
                                            "position",
                                            "sz",
                                            "szCs",
                                            "highlight",
                                            "u",
                                            "effect",
                                            "bdr",
                                            "shd",
                                            "fitText",
                                            "vertAlign",
                                            "rtl",
                                            "cs",
                                            "em",
                                            "lang",
                                            "eastAsianLayout",
                                            "specVanish",
                                            "oMath",
                                            "rPrChange"};
const std::vector<std::string> kParaOrder = {"pStyle",
                                             "keepNext",
                                             "keepLines",
                                             "pageBreakBefore",
                                             "framePr",
                                             "widowControl",
                                             "numPr",
                                             "suppressLineNumbers",
                                             "pBdr",
                                             "shd",
                                             "tabs",
                                             "suppressAutoHyphens",
                                             "kinsoku",
                                             "wordWrap",
                                             "overflowPunct",
                                             "topLinePunct",
                                             "autoSpaceDE",
                                             "autoSpaceDN",
                                             "bidi",
                                             "adjustRightInd",
                                             "snapToGrid",
                                             "spacing",
                                             "ind",
                                             "contextualSpacing",
                                             "mirrorIndents",
                                             "suppressOverlap",
                                             "jc",
                                             "textDirection",
                                             "textAlignment",
                                             "textboxTightWrap",
                                             "outlineLvl",
                                             "divId",
                                             "cnfStyle",
                                             "rPr",
                                             "sectPr",
                                             "pPrChange"};

const std::map<std::string, std::vector<std::string>, std::less<>> kRunKeys = {
    {"rStyle", {"rs"}},    {"rFonts", {"fa", "fe"}}, {"b", {"b"}},
    {"i", {"i"}},          {"caps", {"caps"}},       {"smallCaps", {"sc"}},
    {"strike", {"s"}},     {"dstrike", {"ds"}},      {"vanish", {"vanish"}},
    {"color", {"color"}},  {"sz", {"sz"}},           {"highlight", {"hl"}},
    {"u", {"u"}},          {"shd", {"shd"}},         {"vertAlign", {"va"}},
    {"rtl", {"rtl"}},      {"spacing", {"spc"}},     {"w", {"sw"}},
    {"position", {"rpos"}}};
const std::map<std::string, std::vector<std::string>, std::less<>> kParaKeys = {
    {"pStyle", {"ps"}},
    {"keepNext", {"kn"}},
    {"keepLines", {"kl"}},
    {"pageBreakBefore", {"pbb"}},
    {"widowControl", {"wc"}},
    {"numPr", {"numId", "ilvl"}},
    {"pBdr", {"pbdr"}},
    {"shd", {"pshd"}},
    {"tabs", {"tabs"}},
    {"bidi", {"bidi"}},
    {"spacing", {"sb", "sa", "ln", "lr"}},
    {"ind", {"il", "ir", "fl", "hg"}},
    {"contextualSpacing", {"cs"}},
    {"jc", {"jc"}},
    {"outlineLvl", {"ol"}}};

const std::vector<std::string> kNoKeys;

void put_number(JsonValue& props, const char* key, std::string_view value) {
  double d = 0;
  if (to_number(value, d)) props.object[key] = number(d);
}

void read_run_element(const XmlNode& el, const ThemeFonts& theme, JsonValue& p) {
  std::string_view l = el.local;
  if (l == "rStyle") {
    p.object["rs"] = text(attr_local(el, "val"));
  } else if (l == "rFonts") {
    std::string latin(attr_local(el, "ascii"));
    if (latin.empty()) latin = std::string(attr_local(el, "hAnsi"));
    if (latin.empty()) latin = theme_font(attr_local(el, "asciiTheme"), theme);
    std::string ea(attr_local(el, "eastAsia"));
    if (ea.empty()) ea = theme_font(attr_local(el, "eastAsiaTheme"), theme);
    if (!latin.empty()) p.object["fa"] = text(latin);
    if (!ea.empty()) p.object["fe"] = text(ea);
  } else if (l == "b" || l == "i" || l == "caps" || l == "vanish" || l == "rtl") {
    p.object[std::string(l)] = boolean(on_off(el));
  } else if (l == "smallCaps") {
    p.object["sc"] = boolean(on_off(el));
  } else if (l == "strike") {
    p.object["s"] = boolean(on_off(el));
  } else if (l == "dstrike") {
    p.object["ds"] = boolean(on_off(el));
  } else if (l == "color") {
    auto v = attr_local(el, "val");
    if (!v.empty() && v != "auto") p.object["color"] = text(v);
  } else if (l == "sz") {
    put_number(p, "sz", attr_local(el, "val"));
  } else if (l == "highlight") {
    auto v = attr_local(el, "val");
    if (!v.empty() && v != "none") p.object["hl"] = text(v);
  } else if (l == "u") {
    auto v = attr_local(el, "val");
    p.object["u"] = text(v.empty() ? "single" : v);
  } else if (l == "shd") {
    auto v = attr_local(el, "fill");
    if (!v.empty() && v != "auto") p.object["shd"] = text(v);
  } else if (l == "vertAlign") {
    p.object["va"] = text(attr_local(el, "val"));
  } else if (l == "spacing") {
    put_number(p, "spc", attr_local(el, "val"));  // twips added after each character
  } else if (l == "w") {
    put_number(p, "sw", attr_local(el, "val"));  // width in percent
  } else if (l == "position") {
    put_number(p, "rpos", attr_local(el, "val"));  // half-points raised
  }
}

// The sides of a paragraph's border: {"top": {"val", "sz", "sp", "color"}, ...}; a side set to
// nil or none stays, so that it overrides the style's.
JsonValue read_border(const XmlNode& el) {
  JsonValue sides;
  sides.type = JsonValue::Type::kObject;
  for (const auto& c : el.children) {
    if (c.is_text()) continue;
    JsonValue side;
    side.type = JsonValue::Type::kObject;
    side.object["val"] = text(attr_local(c, "val"));
    put_number(side, "sz", attr_local(c, "sz"));
    put_number(side, "sp", attr_local(c, "space"));
    auto color = attr_local(c, "color");
    if (!color.empty() && color != "auto") side.object["color"] = text(color);
    sides.object[c.local] = std::move(side);
  }
  return sides;
}

void read_para_element(const XmlNode& el, JsonValue& p) {
  std::string_view l = el.local;
  if (l == "pStyle") {
    p.object["ps"] = text(attr_local(el, "val"));
  } else if (l == "keepNext") {
    p.object["kn"] = boolean(on_off(el));
  } else if (l == "keepLines") {
    p.object["kl"] = boolean(on_off(el));
  } else if (l == "pageBreakBefore") {
    p.object["pbb"] = boolean(on_off(el));
  } else if (l == "widowControl") {
    p.object["wc"] = boolean(on_off(el));
  } else if (l == "bidi") {
    p.object["bidi"] = boolean(on_off(el));
  } else if (l == "numPr") {
    if (auto* id = child_local(el, "numId")) put_number(p, "numId", attr_local(*id, "val"));
    if (auto* lvl = child_local(el, "ilvl")) put_number(p, "ilvl", attr_local(*lvl, "val"));
  } else if (l == "shd") {
    auto v = attr_local(el, "fill");
    if (!v.empty() && v != "auto") p.object["pshd"] = text(v);
  } else if (l == "pBdr") {
    p.object["pbdr"] = read_border(el);
  } else if (l == "contextualSpacing") {
    p.object["cs"] = boolean(on_off(el));
  } else if (l == "spacing") {
    put_number(p, "sb", attr_local(el, "before"));
    put_number(p, "sa", attr_local(el, "after"));
    put_number(p, "ln", attr_local(el, "line"));
    auto rule = attr_local(el, "lineRule");
    if (!rule.empty()) p.object["lr"] = text(rule);
  } else if (l == "ind") {
    auto left = attr_local(el, "left");
    put_number(p, "il", left.empty() ? attr_local(el, "start") : left);
    auto right = attr_local(el, "right");
    put_number(p, "ir", right.empty() ? attr_local(el, "end") : right);
    put_number(p, "fl", attr_local(el, "firstLine"));
    put_number(p, "hg", attr_local(el, "hanging"));
  } else if (l == "jc") {
    p.object["jc"] = text(attr_local(el, "val"));
  } else if (l == "outlineLvl") {
    put_number(p, "ol", attr_local(el, "val"));
  } else if (l == "tabs") {
    // Stops in the order written; a "clear" entry takes away a stop a style set at that place.
    JsonValue stops;
    stops.type = JsonValue::Type::kArray;
    for (const auto& t : el.children) {
      if (t.is_text() || t.local != "tab") continue;
      double pos = 0;
      if (!to_number(attr_local(t, "pos"), pos)) continue;
      JsonValue stop;
      stop.type = JsonValue::Type::kObject;
      stop.object["pos"] = number(pos);
      stop.object["val"] = text(attr_local(t, "val"));
      auto leader = attr_local(t, "leader");
      if (!leader.empty() && leader != "none") stop.object["ldr"] = text(leader);
      stops.array.push_back(std::move(stop));
    }
    p.object["tabs"] = std::move(stops);
  }
}

std::string num_text(const JsonValue& v) { return core::format_double(v.num()); }

}  // namespace

std::string_view attr_local(const XmlNode& n, std::string_view local) {
  for (const auto& a : n.attrs) {
    if (a.local == local && a.ns != core::kXmlnsUri) return a.value;
  }
  return {};
}

const XmlNode* child_local(const XmlNode& n, std::string_view local) {
  for (const auto& c : n.children) {
    if (!c.is_text() && c.local == local) return &c;
  }
  return nullptr;
}

bool on_off(const XmlNode& n) {
  auto v = attr_local(n, "val");
  return !(v == "0" || v == "false" || v == "off");
}

void read_prop_element(PropKind kind, const XmlNode& el, const ThemeFonts& theme,
                       JsonValue& props) {
  props.type = JsonValue::Type::kObject;
  if (kind == PropKind::kRun)
    read_run_element(el, theme, props);
  else
    read_para_element(el, props);
}

JsonValue read_props(PropKind kind, const XmlNode* container, const ThemeFonts& theme) {
  JsonValue props;
  props.type = JsonValue::Type::kObject;
  if (!container) return props;
  for (const auto& c : container->children) {
    if (!c.is_text()) read_prop_element(kind, c, theme, props);
  }
  return props;
}

void merge_props(JsonValue& base, const JsonValue& over) {
  base.type = JsonValue::Type::kObject;
  if (!over.is_object()) return;
  for (const auto& [k, v] : over.object) {
    // Tab stops add up along a style chain; later entries set or clear a place.
    if (k == "tabs" && base.has("tabs") && base["tabs"].type == JsonValue::Type::kArray) {
      for (const auto& t : v.array) base.object[k].array.push_back(t);
      continue;
    }
    base.object[k] = v;
  }
}

const std::vector<std::string>& prop_keys(PropKind kind, std::string_view local) {
  const auto& table = kind == PropKind::kRun ? kRunKeys : kParaKeys;
  auto it = table.find(local);
  return it == table.end() ? kNoKeys : it->second;
}

const std::vector<std::string>& prop_elements(PropKind kind) {
  static const std::vector<std::string> run = [] {
    std::vector<std::string> out;
    for (const auto& n : kRunOrder)
      if (kRunKeys.count(n)) out.push_back(n);
    return out;
  }();
  static const std::vector<std::string> para = [] {
    std::vector<std::string> out;
    for (const auto& n : kParaOrder)
      if (kParaKeys.count(n)) out.push_back(n);
    return out;
  }();
  return kind == PropKind::kRun ? run : para;
}

int prop_rank(PropKind kind, std::string_view local) {
  const auto& order = kind == PropKind::kRun ? kRunOrder : kParaOrder;
  auto it = std::find(order.begin(), order.end(), local);
  return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

std::string write_prop_element(PropKind kind, std::string_view local, const JsonValue& p) {
  core::XmlWriter w(false);
  auto has = [&](const char* k) { return p.has(k) && !p[k].is_null(); };
  auto toggle = [&](const char* el, const char* key) -> std::string {
    if (!has(key)) return "";
    w.open(std::string("w:") + el);
    if (!p[key].boolean) w.attr("w:val", "0");
    w.close();
    return w.finish();
  };
  auto val = [&](const char* el, const char* key) -> std::string {
    if (!has(key)) return "";
    const auto& v = p[key];
    w.open(std::string("w:") + el)
        .attr("w:val", v.type == JsonValue::Type::kNumber ? num_text(v) : v.str())
        .close();
    return w.finish();
  };
  if (kind == PropKind::kRun) {
    if (local == "rStyle") return val("rStyle", "rs");
    if (local == "rFonts") {
      if (!has("fa") && !has("fe")) return "";
      w.open("w:rFonts");
      if (has("fa"))
        w.attr("w:ascii", p["fa"].str()).attr("w:hAnsi", p["fa"].str()).attr("w:cs", p["fa"].str());
      if (has("fe")) w.attr("w:eastAsia", p["fe"].str());
      w.close();
      return w.finish();
    }
    if (local == "b") return toggle("b", "b");
    if (local == "i") return toggle("i", "i");
    if (local == "caps") return toggle("caps", "caps");
    if (local == "smallCaps") return toggle("smallCaps", "sc");
    if (local == "strike") return toggle("strike", "s");
    if (local == "dstrike") return toggle("dstrike", "ds");
    if (local == "vanish") return toggle("vanish", "vanish");
    if (local == "rtl") return toggle("rtl", "rtl");
    if (local == "color") return val("color", "color");
    if (local == "sz") return val("sz", "sz");
    if (local == "highlight") return val("highlight", "hl");
    if (local == "u") return val("u", "u");
    if (local == "vertAlign") return val("vertAlign", "va");
    if (local == "spacing") return val("spacing", "spc");
    if (local == "w") return val("w", "sw");
    if (local == "position") return val("position", "rpos");
    if (local == "shd") {
      if (!has("shd")) return "";
      w.open("w:shd")
          .attr("w:val", "clear")
          .attr("w:color", "auto")
          .attr("w:fill", p["shd"].str())
          .close();
      return w.finish();
    }
    return "";
  }
  if (local == "pStyle") return val("pStyle", "ps");
  if (local == "keepNext") return toggle("keepNext", "kn");
  if (local == "keepLines") return toggle("keepLines", "kl");
  if (local == "pageBreakBefore") return toggle("pageBreakBefore", "pbb");
  if (local == "widowControl") return toggle("widowControl", "wc");
  if (local == "bidi") return toggle("bidi", "bidi");
  if (local == "contextualSpacing") return toggle("contextualSpacing", "cs");
  if (local == "jc") return val("jc", "jc");
  if (local == "outlineLvl") return val("outlineLvl", "ol");
  if (local == "tabs") {
    if (!has("tabs") || p["tabs"].array.empty()) return "";
    w.open("w:tabs");
    for (const auto& t : p["tabs"].array) {
      w.open("w:tab").attr("w:val", t.string_or("val", "left"));
      if (t.has("ldr")) w.attr("w:leader", t["ldr"].str());
      w.attr("w:pos", num_text(t["pos"])).close();
    }
    w.close();
    return w.finish();
  }
  if (local == "numPr") {
    if (!has("numId")) return "";
    w.open("w:numPr");
    w.open("w:ilvl").attr("w:val", num_text(p["ilvl"])).close();
    w.open("w:numId").attr("w:val", num_text(p["numId"])).close();
    w.close();
    return w.finish();
  }
  if (local == "pBdr") {
    if (!has("pbdr") || p["pbdr"].object.empty()) return "";
    w.open("w:pBdr");
    // CT_PBdr's order, whatever order the sides came in.
    for (const char* side : {"top", "left", "bottom", "right", "between", "bar"}) {
      if (!p["pbdr"].has(side)) continue;
      const auto& b = p["pbdr"][side];
      w.open(std::string("w:") + side).attr("w:val", b.string_or("val", "single"));
      if (b.has("sz")) w.attr("w:sz", num_text(b["sz"]));
      if (b.has("sp")) w.attr("w:space", num_text(b["sp"]));
      w.attr("w:color", b.has("color") ? b["color"].str() : std::string("auto")).close();
    }
    w.close();
    return w.finish();
  }
  if (local == "shd") {
    if (!has("pshd")) return "";
    w.open("w:shd")
        .attr("w:val", "clear")
        .attr("w:color", "auto")
        .attr("w:fill", p["pshd"].str())
        .close();
    return w.finish();
  }
  if (local == "spacing") {
    if (!has("sb") && !has("sa") && !has("ln") && !has("lr")) return "";
    w.open("w:spacing");
    if (has("sb")) w.attr("w:before", num_text(p["sb"]));
    if (has("sa")) w.attr("w:after", num_text(p["sa"]));
    if (has("ln")) w.attr("w:line", num_text(p["ln"]));
    if (has("lr")) w.attr("w:lineRule", p["lr"].str());
    w.close();
    return w.finish();
  }
  if (local == "ind") {
    if (!has("il") && !has("ir") && !has("fl") && !has("hg")) return "";
    w.open("w:ind");
    if (has("il")) w.attr("w:left", num_text(p["il"]));
    if (has("ir")) w.attr("w:right", num_text(p["ir"]));
    if (has("hg"))
      w.attr("w:hanging", num_text(p["hg"]));
    else if (has("fl"))
      w.attr("w:firstLine", num_text(p["fl"]));
    w.close();
    return w.finish();
  }
  return "";
}

}  // namespace kavu::word
