// Charts in workbooks are read by core's chart reader with the workbook's theme.
#pragma once

#include "core/chart.hpp"

namespace kavu::sheet {

using core::Chart;
using core::chart_json;
using core::ChartAxis;
using core::ChartGroup;
using core::ChartSeries;

struct Theme;

core::Result<Chart> parse_chart(std::string_view xml, const Theme& theme);
std::string dml_color(const core::XmlNode& fill, const Theme& theme);

}  // namespace kavu::sheet
