// DrawingML colours, fills, lines and text properties resolved against the theme and the
// master's colour map, and written into the model as JSON.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "slides/json.hpp"
#include "slides/package.hpp"

namespace kavu::slides {

struct Color {
  unsigned rgb = 0;
  double alpha = 1;
};

struct Theme {
  std::map<std::string, unsigned, std::less<>> scheme;  // dk1 … folHlink
  std::string major, minor, major_ea, minor_ea;
  std::vector<const XmlNode*> fills, lines, bg_fills, effects;  // fmtScheme lists
};

Theme read_theme(const XmlNode* theme);

// What colours and fills are resolved in: the theme, the master's colour map (bg1 -> lt1 …)
// and the style colour that stands for "phClr".
struct Palette {
  const Theme* theme = nullptr;
  std::map<std::string, std::string, std::less<>> map;
  std::optional<Color> ph;
};

std::optional<Color> color_of(const XmlNode* holder, const Palette& pal);
std::string hex(unsigned rgb);
// The first fill element among the children of `props` (spPr, bgPr, tcPr, rPr …).
const XmlNode* fill_node(const XmlNode* props);
// Writes the fill as a JSON value (null for no fill); `rels_part` resolves picture fills.
void write_fill(Json& j, const XmlNode* fill, const Palette& pal, Package& pkg,
                const std::string& rels_part);
void write_line(Json& j, const XmlNode* ln, const Palette& pal);
// An effect list's outer shadow as "shadow": {color, alpha, blur, dist (EMU), dir (degrees)};
// false when the list has none (nothing written).
bool write_shadow(Json& j, const XmlNode* effect_lst, const Palette& pal);
std::string theme_font(std::string_view typeface, const Theme& t);

}  // namespace kavu::slides
