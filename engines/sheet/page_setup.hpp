// A sheet's page set-up for printing ([ECMA-376] Part 1, 18.3.1.63 pageSetup, 18.3.1.70
// printOptions, 18.3.1.62 pageMargins, 18.3.1.65 pageSetUpPr), read from the worksheet and
// written back into it when the page changes them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/xml.hpp"
#include "core/zip.hpp"
#include "sheet/header_footer.hpp"

namespace kavu::sheet {

struct PageSetup {
  std::string orientation;  // portrait, landscape or "" (the printer's default: portrait)
  std::int32_t paper = 0;   // paperSize code; 0: not given
  std::int32_t scale = 100;
  std::int32_t fit_width = 1, fit_height = 1;  // 0: as many pages as needed
  bool fit = false;                            // pageSetUpPr fitToPage: fit_* apply
  double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;  // inches
  bool grid_lines = false, headings = false, h_centered = false, v_centered = false;
  std::string order;   // downThenOver (default) or overThenDown
  PrintExtras extras;  // read only: headers, footers, manual breaks
};

// One of the elements above, as the streaming reader stands on it.
void read_page_element(const core::XmlReader& r, PageSetup& page);
void page_json(std::string& out, const PageSetup& page);

// A sheet's page set-up as the page changed it, with its print area and print titles as
// defined-name texts ("Sheet1!$A$1:$D$20", "Sheet1!$1:$2"); an empty text removes the name.
struct PageEdit {
  std::int32_t sheet = 0;
  PageSetup setup;
  std::string print_area, print_titles;
};

// The sheet's XML with its page elements set from `page`: attributes the page does not know
// (a printer's settings relationship, resolutions) stay; missing elements are added where the
// schema's order wants them.
core::Result<std::string> write_page_setup(std::string_view sheet_xml, const PageSetup& page);
// The workbook's XML with each edit's _xlnm.Print_Area and _xlnm.Print_Titles set or removed.
core::Result<std::string> write_print_names(std::string_view workbook_xml,
                                            const std::vector<PageEdit>& edits);
// Both, on the parts of a package being saved: `replaced` holds parts already changed and
// receives these.
core::Status apply_page_edits(const core::ZipReader& zip, const std::string& workbook_part,
                              const std::vector<std::string>& sheet_parts,
                              const std::vector<PageEdit>& edits,
                              std::map<std::string, std::string>& replaced);

}  // namespace kavu::sheet
