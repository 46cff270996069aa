// A chart part ([ECMA-376] Part 1, 21.2: c:chartSpace) as the editors draw it: its plot groups,
// their series with the cell ranges they read and the values cached beside them, the axes and
// the legend. Colours are resolved to "#rrggbb" through the theme.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/xml.hpp"

namespace kavu::core {

// A theme's colours in the order lt1, dk1, lt2, dk2, accent1..6, hlink, folHlink; missing or
// empty slots take Office's defaults.
using ThemeColors = std::vector<std::string>;

struct ChartSeries {
  std::string name, name_ref;    // cached text and the cell it comes from
  std::string cat_ref, val_ref;  // formulas; for scatter charts the x and y values
  std::vector<std::string> cat;  // cached categories as text ("" where missing)
  std::vector<double> cat_num;   // and as numbers when the categories are numeric
  std::vector<double> val;       // cached values (NaN where missing)
  std::string val_format;        // the cache's format code
  std::string color, line;       // fill and line colours, empty: from the palette
  std::vector<std::pair<int, std::string>> point_colors;  // per data point (pies)
  bool smooth = false;
  bool markers = true;
  bool labels = false;  // data labels showing values
};

struct ChartGroup {
  std::string type;                   // bar, line, pie, doughnut, scatter, area, radar, bubble
  std::string bar_dir = "col";        // col or bar
  std::string grouping = "standard";  // clustered, stacked, percentStacked, standard
  bool vary_colors = false;
  int gap_width = 150, overlap = 0, hole_size = 50, first_angle = 0;
  std::vector<int> axes;  // the ids of the axes the group is drawn on
  std::vector<ChartSeries> series;
};

struct ChartAxis {
  int id = 0, cross = 0;
  std::string kind;      // cat, val, date, ser
  std::string position;  // l, r, t, b
  std::string format;    // number format code; empty: General or the source's
  bool source_linked = false;
  std::string title;
  bool gridlines = false, deleted = false, reversed = false;
  double min = 0, max = 0;  // used when has_min / has_max
  bool has_min = false, has_max = false;
};

struct Chart {
  std::string part;
  std::string title;  // empty: none, or the only series' name when auto_title
  bool auto_title = false;
  std::string legend;  // r, l, t, b, tr; empty: no legend
  std::vector<ChartGroup> groups;
  std::vector<ChartAxis> axes;
  std::vector<std::string> palette;  // the theme's six accents, for series without a colour
};

Result<Chart> parse_chart(std::string_view xml, const ThemeColors& theme);
// A DrawingML colour: the first srgbClr/schemeClr/sysClr/prstClr child of a fill element, with
// its luminance and shade modifiers applied; empty when there is none.
std::string dml_color(const XmlNode& fill, const ThemeColors& theme);
void chart_json(std::string& out, const Chart& chart);

}  // namespace kavu::core
