// A sheet's page set-up for printing ([ECMA-376] Part 1, 18.3.1.63 pageSetup, 18.3.1.70
// printOptions, 18.3.1.62 pageMargins, 18.3.1.65 pageSetUpPr), read from the worksheet and
// written back into it when the page changes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/xml.hpp"

namespace kavu::sheet {

struct PageSetup {
  std::string orientation;  // portrait, landscape or "" (the printer's default: portrait)
  std::int32_t paper = 0;   // paperSize code; 0: not given
  std::int32_t scale = 100;
  std::int32_t fit_width = 1, fit_height = 1;  // 0: as many pages as needed
  bool fit = false;                            // pageSetUpPr fitToPage: fit_* apply
  double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;  // inches
  bool grid_lines = false, headings = false, h_centered = false, v_centered = false;
  std::string order;  // downThenOver (default) or overThenDown
};

// One of the elements above, as the streaming reader stands on it.
void read_page_element(const core::XmlReader& r, PageSetup& page);
void page_json(std::string& out, const PageSetup& page);

}  // namespace kavu::sheet
