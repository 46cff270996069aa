#include "sheet/page_setup.hpp"

#include "core/json.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {

void read_page_element(const core::XmlReader& r, PageSetup& p) {
  const std::string& n = r.local();
  auto num = [&](std::string_view k, double fallback) { return to_double(attr_of(r, k), fallback); };
  auto flag = [&](std::string_view k) { return to_bool(attr_of(r, k)); };
  if (n == "pageSetUpPr") {
    p.fit = flag("fitToPage");
  } else if (n == "pageMargins") {
    p.left = num("left", p.left);
    p.right = num("right", p.right);
    p.top = num("top", p.top);
    p.bottom = num("bottom", p.bottom);
    p.header = num("header", p.header);
    p.footer = num("footer", p.footer);
  } else if (n == "printOptions") {
    p.grid_lines = flag("gridLines");
    p.headings = flag("headings");
    p.h_centered = flag("horizontalCentered");
    p.v_centered = flag("verticalCentered");
  } else if (n == "pageSetup") {
    p.orientation = std::string(attr_of(r, "orientation"));
    if (p.orientation == "default") p.orientation.clear();
    p.paper = static_cast<std::int32_t>(to_int(attr_of(r, "paperSize"), 0));
    p.scale = static_cast<std::int32_t>(std::clamp<std::int64_t>(to_int(attr_of(r, "scale"), 100), 10, 400));
    p.fit_width = static_cast<std::int32_t>(std::max<std::int64_t>(0, to_int(attr_of(r, "fitToWidth"), 1)));
    p.fit_height = static_cast<std::int32_t>(std::max<std::int64_t>(0, to_int(attr_of(r, "fitToHeight"), 1)));
    p.order = std::string(attr_of(r, "pageOrder"));
  }
}

void page_json(std::string& o, const PageSetup& p) {
  auto num = [&](std::string_view k, double v) {
    o += ',';
    core::json_quote(o, k);
    o += ':' + core::format_double(v);
  };
  auto flag = [&](std::string_view k, bool v) {
    o += ',';
    core::json_quote(o, k);
    o += v ? ":true" : ":false";
  };
  o += "{\"orientation\":";
  core::json_quote(o, p.orientation);
  o += ",\"order\":";
  core::json_quote(o, p.order);
  num("paper", p.paper);
  num("scale", p.scale);
  flag("fit", p.fit);
  num("fitWidth", p.fit_width);
  num("fitHeight", p.fit_height);
  o += ",\"margins\":[" + core::format_double(p.left) + ',' + core::format_double(p.right) + ',' +
       core::format_double(p.top) + ',' + core::format_double(p.bottom) + ',' +
       core::format_double(p.header) + ',' + core::format_double(p.footer) + ']';
  flag("gridLines", p.grid_lines);
  flag("headings", p.headings);
  flag("hCentered", p.h_centered);
  flag("vCentered", p.v_centered);
  o += '}';
}

}  // namespace kavu::sheet
