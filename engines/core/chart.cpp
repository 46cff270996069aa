#include "core/chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/colour.hpp"
#include "core/json.hpp"
#include "core/ooxml_util.hpp"

namespace kavu::core {
namespace {

using namespace ooxml;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Office's default accents, for a workbook without a theme part.
constexpr const char* kAccents[6] = {"#4472C4", "#ED7D31", "#A5A5A5",
                                     "#FFC000", "#5B9BD5", "#70AD47"};

std::string hex6(std::uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFFu);
  return buf;
}

std::uint32_t parse_rgb(std::string_view s) {
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  std::uint32_t v = 0;
  for (char ch : s.substr(0, 6)) {
    v <<= 4;
    if (ch >= '0' && ch <= '9')
      v |= static_cast<std::uint32_t>(ch - '0');
    else if (ch >= 'a' && ch <= 'f')
      v |= static_cast<std::uint32_t>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F')
      v |= static_cast<std::uint32_t>(ch - 'A' + 10);
  }
  return v;
}

std::string theme_slot(std::string_view name, const ThemeColors& theme) {
  static constexpr std::pair<std::string_view, int> kSlots[] = {
      {"lt1", 0},     {"bg1", 0},     {"dk1", 1},     {"tx1", 1},
      {"lt2", 2},     {"bg2", 2},     {"dk2", 3},     {"tx2", 3},
      {"accent1", 4}, {"accent2", 5}, {"accent3", 6}, {"accent4", 7},
      {"accent5", 8}, {"accent6", 9}, {"hlink", 10},  {"folHlink", 11}};
  for (auto [k, i] : kSlots) {
    if (k != name) continue;
    if (static_cast<std::size_t>(i) < theme.size() && theme[i].size() == 7) return theme[i];
    static constexpr const char* kDefault[12] = {"#FFFFFF", "#000000", "#E7E6E6", "#44546A",
                                                 "#4472C4", "#ED7D31", "#A5A5A5", "#FFC000",
                                                 "#5B9BD5", "#70AD47", "#0563C1", "#954F72"};
    return kDefault[i];
  }
  return {};
}

// The modifiers of [ECMA-376] Part 1, 20.1.2.3 that change a colour's lightness; hue and
// saturation changes are rare in charts and left out.
std::string modified(std::string base, const XmlNode& c) {
  if (base.empty()) return base;
  auto rgb = split_rgb(parse_rgb(base));
  for (const auto& m : c.children) {
    if (m.is_text()) continue;
    double v = to_double(attr_local(m, "val"), 100000) / 100000;
    if (m.local == "lumMod" || m.local == "lumOff") {
      auto hsl = to_hsl(rgb);
      hsl.l = m.local == "lumMod" ? hsl.l * v : hsl.l + v;
      hsl.l = std::clamp(hsl.l, 0.0, 1.0);
      rgb = from_hsl(hsl);
    } else if (m.local == "shade") {
      rgb = {rgb.r * v, rgb.g * v, rgb.b * v};
    } else if (m.local == "tint") {
      rgb = {1 - (1 - rgb.r) * v, 1 - (1 - rgb.g) * v, 1 - (1 - rgb.b) * v};
    }
  }
  return hex6(join_rgb(rgb));
}

std::string all_text(const XmlNode& n) {
  std::string out;
  bool first_p = true;
  std::function<void(const XmlNode&)> walk = [&](const XmlNode& e) {
    for (const auto& c : e.children) {
      if (c.is_text()) continue;
      if (c.local == "p") {
        if (!first_p) out += '\n';
        first_p = false;
      }
      if (c.local == "t" || c.local == "v")
        out += c.inner_text();
      else
        walk(c);
    }
  };
  walk(n);
  return out;
}

// Points of a cache (c:strCache, c:numCache, c:multiLvlStrCache's first level).
void cache_points(const XmlNode& cache, std::vector<std::string>& text, std::string* format) {
  std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(
      0, to_int(attr_local(first_child(cache, "ptCount") ? *first_child(cache, "ptCount") : cache,
                           "val"),
                0)));
  text.assign(std::min<std::size_t>(count, 100000), std::string());
  for_each_element(cache, [&](const XmlNode& e) {
    if (e.local == "formatCode" && format) *format = e.inner_text();
    if (e.local == "lvl" && text.size() &&
        std::all_of(text.begin(), text.end(), [](auto& s) { return s.empty(); })) {
      cache_points(e, text, nullptr);  // the innermost level of a multi-level category
      text.resize(count);
    }
    if (e.local != "pt") return;
    auto i = to_int(attr_local(e, "idx"), -1);
    if (i < 0 || i >= 100000) return;
    if (static_cast<std::size_t>(i) >= text.size()) text.resize(static_cast<std::size_t>(i) + 1);
    if (auto* v = first_child(e, "v")) text[static_cast<std::size_t>(i)] = v->inner_text();
  });
}

// c:cat, c:val, c:xVal, c:yVal, c:tx: the reference and the cached points.
void data_source(const XmlNode& n, std::string& ref, std::vector<std::string>& text,
                 std::string* format, bool& numeric) {
  numeric = false;
  for_each_element(n, [&](const XmlNode& src) {
    if (auto* f = first_child(src, "f")) ref = f->inner_text();
    for_each_element(src, [&](const XmlNode& c) {
      if (c.local == "numCache" || c.local == "strCache" || c.local == "multiLvlStrCache") {
        cache_points(c, text, format);
        numeric = c.local == "numCache";
      }
    });
    if (src.local == "numLit" || src.local == "strLit") {
      cache_points(src, text, format);
      numeric = src.local == "numLit";
    }
    if (src.local == "v") text = {src.inner_text()};
  });
}

std::string fill_of(const XmlNode* sp_pr, const ThemeColors& theme, bool line) {
  if (!sp_pr) return {};
  const XmlNode* holder = sp_pr;
  if (line) holder = first_child(*sp_pr, "ln");
  if (!holder) return {};
  if (auto* f = first_child(*holder, "solidFill")) return dml_color(*f, theme);
  if (auto* g = first_child(*holder, "gradFill"))
    if (auto* gs = first_child(*g, "gsLst"))
      if (auto* stop = first_child(*gs, "gs")) return dml_color(*stop, theme);
  if (first_child(*holder, "noFill")) return "none";
  return {};
}

ChartSeries read_series(const XmlNode& ser, const ThemeColors& theme) {
  ChartSeries s;
  bool numeric = false;
  for_each_element(ser, [&](const XmlNode& e) {
    if (e.local == "tx") {
      std::vector<std::string> t;
      data_source(e, s.name_ref, t, nullptr, numeric);
      if (!t.empty()) s.name = t[0];
    } else if (e.local == "cat" || e.local == "xVal") {
      bool num = false;
      std::string fmt;
      data_source(e, s.cat_ref, s.cat, &fmt, num);
      if (num)
        for (auto& t : s.cat) s.cat_num.push_back(t.empty() ? kNaN : to_double(t, kNaN));
    } else if (e.local == "val" || e.local == "yVal") {
      std::vector<std::string> t;
      data_source(e, s.val_ref, t, &s.val_format, numeric);
      for (auto& v : t) s.val.push_back(v.empty() ? kNaN : to_double(v, kNaN));
    } else if (e.local == "spPr") {
      s.color = fill_of(&e, theme, false);
      s.line = fill_of(&e, theme, true);
    } else if (e.local == "dPt") {
      auto i = static_cast<int>(
          to_int(attr_local(first_child(e, "idx") ? *first_child(e, "idx") : e, "val"), -1));
      auto c = fill_of(first_child(e, "spPr"), theme, false);
      if (i >= 0 && !c.empty()) s.point_colors.emplace_back(i, c);
    } else if (e.local == "smooth") {
      s.smooth = to_bool(attr_local(e, "val"), true);
    } else if (e.local == "marker") {
      if (auto* sym = first_child(e, "symbol")) s.markers = attr_local(*sym, "val") != "none";
    } else if (e.local == "dLbls") {
      if (auto* v = first_child(e, "showVal")) s.labels = to_bool(attr_local(*v, "val"), true);
    }
  });
  return s;
}

ChartGroup read_group(const XmlNode& g, const ThemeColors& theme) {
  ChartGroup out;
  std::string t = g.local.substr(0, g.local.size() - 5);  // without "Chart"
  if (t.ends_with("3D")) t.resize(t.size() - 2);
  if (t == "ofPie") t = "pie";
  out.type = t;
  if (t == "line" || t == "area" || t == "radar") out.grouping = "standard";
  if (t == "bar") out.grouping = "clustered";
  for_each_element(g, [&](const XmlNode& e) {
    auto val = attr_local(e, "val");
    if (e.local == "barDir")
      out.bar_dir = std::string(val.empty() ? "col" : val);
    else if (e.local == "grouping")
      out.grouping = std::string(val);
    else if (e.local == "varyColors")
      out.vary_colors = to_bool(val, true);
    else if (e.local == "gapWidth")
      out.gap_width = static_cast<int>(to_int(val, 150));
    else if (e.local == "overlap")
      out.overlap = static_cast<int>(to_int(val, 0));
    else if (e.local == "holeSize")
      out.hole_size = static_cast<int>(to_int(val, 50));
    else if (e.local == "firstSliceAng")
      out.first_angle = static_cast<int>(to_int(val, 0));
    else if (e.local == "axId")
      out.axes.push_back(static_cast<int>(to_int(val, 0)));
    else if (e.local == "ser")
      out.series.push_back(read_series(e, theme));
  });
  if (out.type == "pie" || out.type == "doughnut") out.vary_colors = true;
  return out;
}

ChartAxis read_axis(const XmlNode& a) {
  ChartAxis out;
  out.kind = a.local.substr(0, a.local.size() - 2);
  for_each_element(a, [&](const XmlNode& e) {
    auto val = attr_local(e, "val");
    if (e.local == "axId")
      out.id = static_cast<int>(to_int(val, 0));
    else if (e.local == "crossAx")
      out.cross = static_cast<int>(to_int(val, 0));
    else if (e.local == "axPos")
      out.position = std::string(val);
    else if (e.local == "delete")
      out.deleted = to_bool(val, true);
    else if (e.local == "majorGridlines")
      out.gridlines = true;
    else if (e.local == "title")
      out.title = all_text(e);
    else if (e.local == "numFmt") {
      out.format = std::string(attr_local(e, "formatCode"));
      out.source_linked = to_bool(attr_local(e, "sourceLinked"));
    } else if (e.local == "scaling") {
      for_each_element(e, [&](const XmlNode& s) {
        auto v = attr_local(s, "val");
        if (s.local == "orientation")
          out.reversed = v == "maxMin";
        else if (s.local == "min")
          out.min = to_double(v), out.has_min = true;
        else if (s.local == "max")
          out.max = to_double(v), out.has_max = true;
      });
    }
  });
  return out;
}

void num_list(std::string& o, const std::vector<double>& v) {
  o += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) o += ',';
    if (std::isfinite(v[i]))
      o += format_double(v[i]);
    else
      o += "null";
  }
  o += ']';
}

void str_list(std::string& o, const std::vector<std::string>& v) {
  o += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) o += ',';
    json_quote(o, v[i]);
  }
  o += ']';
}

void field(std::string& o, std::string_view key, std::string_view value) {
  o += ',';
  json_quote(o, key);
  o += ':';
  json_quote(o, value);
}

}  // namespace

std::string dml_color(const XmlNode& fill, const ThemeColors& theme) {
  for (const auto& c : fill.children) {
    if (c.is_text()) continue;
    if (c.local == "srgbClr") return modified("#" + std::string(attr_local(c, "val")), c);
    if (c.local == "schemeClr") return modified(theme_slot(attr_local(c, "val"), theme), c);
    if (c.local == "sysClr")
      return modified("#" + std::string(attr_local(c, "lastClr", "000000")), c);
    if (c.local == "prstClr") {
      auto v = attr_local(c, "val");
      return modified(v == "white" ? "#FFFFFF" : v == "red" ? "#FF0000" : "#000000", c);
    }
  }
  return {};
}

Result<Chart> parse_chart(std::string_view xml, const ThemeColors& theme) {
  KAVU_TRY(XmlNode doc, parse_xml(xml));
  if (doc.local != "chartSpace") return fail("not a chart part");
  Chart chart;
  for (int i = 0; i < 6; ++i) {
    auto c = theme_slot("accent" + std::to_string(i + 1), theme);
    chart.palette.push_back(c.empty() ? kAccents[i] : c);
  }
  const XmlNode* c = first_child(doc, "chart");
  if (!c) return chart;
  bool deleted = false;
  const XmlNode* title = nullptr;
  for_each_element(*c, [&](const XmlNode& e) {
    if (e.local == "title")
      title = &e;
    else if (e.local == "autoTitleDeleted")
      deleted = to_bool(attr_local(e, "val"), true);
    else if (e.local == "legend") {
      chart.legend = "r";
      if (auto* p = first_child(e, "legendPos"))
        chart.legend = std::string(attr_local(*p, "val", "r"));
    } else if (e.local == "plotArea") {
      for_each_element(e, [&](const XmlNode& g) {
        if (g.local.ends_with("Chart"))
          chart.groups.push_back(read_group(g, theme));
        else if (g.local.ends_with("Ax"))
          chart.axes.push_back(read_axis(g));
      });
    }
  });
  if (title) {
    chart.title = all_text(*title);
    // A title element without text shows the series' name ([ECMA-376] Part 1, 21.2.2.210).
    chart.auto_title = chart.title.empty();
  } else if (!deleted && chart.groups.size() == 1 && chart.groups[0].series.size() == 1) {
    chart.auto_title = true;
  }
  return chart;
}

void chart_json(std::string& o, const Chart& ch) {
  o += "{\"part\":";
  json_quote(o, ch.part);
  field(o, "title", ch.title);
  o += ",\"autoTitle\":";
  o += ch.auto_title ? "true" : "false";
  field(o, "legend", ch.legend);
  o += ",\"palette\":";
  str_list(o, ch.palette);
  o += ",\"groups\":[";
  for (std::size_t gi = 0; gi < ch.groups.size(); ++gi) {
    const auto& g = ch.groups[gi];
    if (gi) o += ',';
    o += "{\"type\":";
    json_quote(o, g.type);
    field(o, "dir", g.bar_dir);
    field(o, "grouping", g.grouping);
    o += ",\"vary\":" + std::string(g.vary_colors ? "true" : "false");
    o += ",\"gap\":" + std::to_string(g.gap_width) + ",\"overlap\":" + std::to_string(g.overlap) +
         ",\"hole\":" + std::to_string(g.hole_size) + ",\"angle\":" + std::to_string(g.first_angle);
    o += ",\"axes\":[";
    for (std::size_t i = 0; i < g.axes.size(); ++i) o += (i ? "," : "") + std::to_string(g.axes[i]);
    o += "],\"series\":[";
    for (std::size_t si = 0; si < g.series.size(); ++si) {
      const auto& s = g.series[si];
      if (si) o += ',';
      o += "{\"name\":";
      json_quote(o, s.name);
      field(o, "nameRef", s.name_ref);
      field(o, "catRef", s.cat_ref);
      field(o, "valRef", s.val_ref);
      field(o, "format", s.val_format);
      field(o, "color", s.color);
      field(o, "line", s.line);
      o += ",\"cat\":";
      str_list(o, s.cat);
      if (!s.cat_num.empty()) {
        o += ",\"catNum\":";
        num_list(o, s.cat_num);
      }
      o += ",\"val\":";
      num_list(o, s.val);
      o += ",\"points\":[";
      for (std::size_t i = 0; i < s.point_colors.size(); ++i) {
        if (i) o += ',';
        o += '[' + std::to_string(s.point_colors[i].first) + ',';
        json_quote(o, s.point_colors[i].second);
        o += ']';
      }
      o += "],\"smooth\":" + std::string(s.smooth ? "true" : "false") +
           ",\"markers\":" + std::string(s.markers ? "true" : "false") +
           ",\"labels\":" + std::string(s.labels ? "true" : "false") + '}';
    }
    o += "]}";
  }
  o += "],\"axes\":[";
  for (std::size_t i = 0; i < ch.axes.size(); ++i) {
    const auto& a = ch.axes[i];
    if (i) o += ',';
    o += "{\"id\":" + std::to_string(a.id) + ",\"cross\":" + std::to_string(a.cross);
    field(o, "kind", a.kind);
    field(o, "pos", a.position);
    field(o, "format", a.format);
    field(o, "title", a.title);
    o += ",\"linked\":" + std::string(a.source_linked ? "true" : "false") +
         ",\"grid\":" + std::string(a.gridlines ? "true" : "false") +
         ",\"deleted\":" + std::string(a.deleted ? "true" : "false") +
         ",\"reversed\":" + std::string(a.reversed ? "true" : "false");
    if (a.has_min) o += ",\"min\":" + format_double(a.min);
    if (a.has_max) o += ",\"max\":" + format_double(a.max);
    o += '}';
  }
  o += "]}";
}

}  // namespace kavu::core
