#include "sheet/styles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/colour.hpp"
#include "core/palette.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

std::string hex(unsigned rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFF);
  return buf;
}

unsigned parse_hex(std::string_view s) {
  unsigned v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= unsigned(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= unsigned(c - 'A' + 10);
  }
  return v;
}

BorderEdge edge(const core::XmlNode* n, const Theme& theme) {
  BorderEdge e;
  if (!n) return e;
  e.style = std::string(attr_local(*n, "style"));
  if (auto* c = first_child(*n, "color")) e.color = resolve_color(*c, theme);
  return e;
}

}  // namespace

Theme parse_theme(const core::XmlNode& root) {
  Theme t;
  const core::XmlNode* scheme = nullptr;
  std::function<void(const core::XmlNode&)> find = [&](const core::XmlNode& n) {
    if (scheme) return;
    if (n.local == "clrScheme") {
      scheme = &n;
      return;
    }
    for_each_element(n, find);
  };
  find(root);
  if (!scheme) return t;
  std::vector<std::pair<std::string, std::string>> found;
  for_each_element(*scheme, [&](const core::XmlNode& slot) {
    std::string value;
    for_each_element(slot, [&](const core::XmlNode& c) {
      if (c.local == "srgbClr")
        value = "#" + std::string(attr_local(c, "val"));
      else if (c.local == "sysClr")
        value = "#" + std::string(attr_local(c, "lastClr", "000000"));
    });
    found.emplace_back(slot.local, value);
  });
  auto get = [&](std::string_view name) {
    for (auto& [k, v] : found)
      if (k == name) return v;
    return std::string();
  };
  for (auto name : {"lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4",
                    "accent5", "accent6", "hlink", "folHlink"})
    t.colors.push_back(get(name));
  return t;
}

std::string resolve_color(const core::XmlNode& c, const Theme& theme) {
  unsigned rgb = 0;
  bool have = false;
  if (auto v = attr_local(c, "rgb"); !v.empty()) {
    rgb = parse_hex(v.size() == 8 ? v.substr(2) : v);
    have = true;
  } else if (auto th = attr_local(c, "theme"); !th.empty()) {
    auto i = static_cast<std::size_t>(to_int(th, -1));
    if (i < theme.colors.size() && theme.colors[i].size() == 7) {
      rgb = parse_hex(std::string_view(theme.colors[i]).substr(1));
      have = true;
    } else {
      // A workbook without a theme part: Office's default palette.
      static constexpr unsigned kDefault[12] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A,
                                                0x4472C4, 0xED7D31, 0xA5A5A5, 0xFFC000,
                                                0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};
      if (i < 12) {
        rgb = kDefault[i];
        have = true;
      }
    }
  } else if (auto ix = attr_local(c, "indexed"); !ix.empty()) {
    auto i = to_int(ix, -1);
    if (i >= 0 && i < 64) {
      rgb = core::kDefaultPalette[i];
      have = true;
    }
    // 64 and 65 are the system's foreground and background: automatic.
  }
  if (!have) return {};
  double tint = to_double(attr_local(c, "tint"), 0);
  if (tint != 0) rgb = core::apply_tint(rgb, tint);
  return hex(rgb);
}

Styles parse_styles(const core::XmlNode& root, const Theme& theme) {
  Styles s;
  for_each_element(root, [&](const core::XmlNode& sec) {
    if (sec.local == "numFmts") {
      for_each_element(sec, [&](const core::XmlNode& f) {
        if (f.local == "numFmt")
          s.num_fmts[static_cast<std::int32_t>(to_int(attr_local(f, "numFmtId"), -1))] =
              std::string(attr_local(f, "formatCode"));
      });
    } else if (sec.local == "fonts") {
      for_each_element(sec, [&](const core::XmlNode& f) {
        if (f.local != "font") return;
        Font font;
        for_each_element(f, [&](const core::XmlNode& p) {
          auto val = attr_local(p, "val");
          if (p.local == "name" || p.local == "rFont")
            font.name = std::string(val);
          else if (p.local == "sz")
            font.size = to_double(val, 11);
          else if (p.local == "b")
            font.bold = to_bool(val, true);
          else if (p.local == "i")
            font.italic = to_bool(val, true);
          else if (p.local == "strike")
            font.strike = to_bool(val, true);
          else if (p.local == "u")
            font.underline = val.empty() ? "single" : std::string(val);
          else if (p.local == "color")
            font.color = resolve_color(p, theme);
        });
        if (font.underline == "none") font.underline.clear();
        s.fonts.push_back(std::move(font));
      });
    } else if (sec.local == "fills") {
      for_each_element(sec, [&](const core::XmlNode& f) {
        if (f.local != "fill") return;
        Fill fill;
        if (auto* p = first_child(f, "patternFill")) {
          fill.pattern = std::string(attr_local(*p, "patternType"));
          if (auto* fg = first_child(*p, "fgColor")) fill.fg = resolve_color(*fg, theme);
          if (auto* bg = first_child(*p, "bgColor")) fill.bg = resolve_color(*bg, theme);
          // A solid fill without a foreground colour paints with the background one.
          if (fill.pattern == "solid" && fill.fg.empty()) fill.fg = fill.bg;
        } else if (auto* g = first_child(f, "gradientFill")) {
          // Drawn as its first stop's colour.
          if (auto* stop = first_child(*g, "stop"))
            if (auto* c = first_child(*stop, "color")) {
              fill.pattern = "solid";
              fill.fg = resolve_color(*c, theme);
            }
        }
        s.fills.push_back(std::move(fill));
      });
    } else if (sec.local == "borders") {
      for_each_element(sec, [&](const core::XmlNode& b) {
        if (b.local != "border") return;
        Border border;
        border.left =
            edge(first_child(b, "left") ? first_child(b, "left") : first_child(b, "start"), theme);
        border.right =
            edge(first_child(b, "right") ? first_child(b, "right") : first_child(b, "end"), theme);
        border.top = edge(first_child(b, "top"), theme);
        border.bottom = edge(first_child(b, "bottom"), theme);
        s.borders.push_back(std::move(border));
      });
    } else if (sec.local == "cellXfs") {
      for_each_element(sec, [&](const core::XmlNode& x) {
        if (x.local != "xf") return;
        Xf xf;
        xf.num_fmt = static_cast<std::int32_t>(to_int(attr_local(x, "numFmtId"), 0));
        xf.font = static_cast<std::int32_t>(to_int(attr_local(x, "fontId"), 0));
        xf.fill = static_cast<std::int32_t>(to_int(attr_local(x, "fillId"), 0));
        xf.border = static_cast<std::int32_t>(to_int(attr_local(x, "borderId"), 0));
        if (auto* a = first_child(x, "alignment")) {
          xf.h_align = std::string(attr_local(*a, "horizontal"));
          xf.v_align = std::string(attr_local(*a, "vertical"));
          xf.wrap = to_bool(attr_local(*a, "wrapText"));
          xf.shrink = to_bool(attr_local(*a, "shrinkToFit"));
          xf.rotation = static_cast<std::int32_t>(to_int(attr_local(*a, "textRotation"), 0));
          xf.indent = static_cast<std::int32_t>(to_int(attr_local(*a, "indent"), 0));
        }
        s.xfs.push_back(std::move(xf));
      });
    }
  });
  if (s.fonts.empty()) s.fonts.emplace_back();
  if (s.xfs.empty()) s.xfs.emplace_back();
  return s;
}

}  // namespace kavu::sheet
