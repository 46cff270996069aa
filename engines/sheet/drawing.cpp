#include "sheet/drawing.hpp"

#include "core/json.hpp"
#include "core/opc.hpp"
#include "sheet/styles.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

using core::XmlNode;

std::int64_t child_int(const XmlNode& n, std::string_view local) {
  auto* c = first_child(n, local);
  return c ? to_int(c->inner_text(), 0) : 0;
}

void cell_point(const XmlNode* n, std::int32_t& col, std::int64_t& col_off, std::int32_t& row,
                std::int64_t& row_off) {
  if (!n) return;
  col = static_cast<std::int32_t>(std::clamp<std::int64_t>(child_int(*n, "col"), 0, 16383));
  row = static_cast<std::int32_t>(std::clamp<std::int64_t>(child_int(*n, "row"), 0, 1048575));
  col_off = std::max<std::int64_t>(0, child_int(*n, "colOff"));
  row_off = std::max<std::int64_t>(0, child_int(*n, "rowOff"));
}

Anchor anchor_of(const XmlNode& a) {
  Anchor out;
  out.kind = a.local == "twoCellAnchor" ? "two" : a.local == "oneCellAnchor" ? "one" : "absolute";
  cell_point(first_child(a, "from"), out.col, out.col_off, out.row, out.row_off);
  cell_point(first_child(a, "to"), out.col2, out.col2_off, out.row2, out.row2_off);
  if (auto* p = first_child(a, "pos")) {
    out.x = to_int(attr_local(*p, "x"), 0);
    out.y = to_int(attr_local(*p, "y"), 0);
  }
  if (auto* e = first_child(a, "ext")) {
    out.cx = std::max<std::int64_t>(0, to_int(attr_local(*e, "cx"), 0));
    out.cy = std::max<std::int64_t>(0, to_int(attr_local(*e, "cy"), 0));
  }
  return out;
}

const core::Relationship* rel_by_id(const std::vector<core::Relationship>& rels,
                                    std::string_view id) {
  for (const auto& r : rels)
    if (!r.external && r.id == id) return &r;
  return nullptr;
}

std::vector<core::Relationship> rels_for(const core::ZipReader& zip, std::string_view part) {
  auto path = core::rels_path_for(part);
  if (!zip.find(path)) return {};
  auto bytes = zip.read(path);
  if (!bytes) return {};
  auto rels = core::parse_relationships(core::xml_text(*bytes));
  return rels ? *rels : std::vector<core::Relationship>{};
}

// The first descendant with this local name.
const XmlNode* find_deep(const XmlNode& n, std::string_view local) {
  for (const auto& c : n.children) {
    if (c.is_text()) continue;
    if (c.local == local) return &c;
    if (auto* f = find_deep(c, local)) return f;
  }
  return nullptr;
}

void names_of(const XmlNode& obj, DrawingObject& out) {
  if (auto* pr = find_deep(obj, "cNvPr")) {
    out.name = std::string(attr_local(*pr, "name"));
    out.descr = std::string(attr_local(*pr, "descr"));
  }
}

}  // namespace

core::Result<Chart> parse_chart(std::string_view xml, const Theme& theme) {
  return core::parse_chart(xml, theme.colors);
}

std::string dml_color(const core::XmlNode& fill, const Theme& theme) {
  return core::dml_color(fill, theme.colors);
}

std::vector<DrawingObject> read_sheet_drawing(const core::ZipReader& zip,
                                              std::string_view sheet_part,
                                              std::string_view drawing_rel, const Theme& theme,
                                              core::Report& report) {
  std::vector<DrawingObject> out;
  auto sheet_rels = rels_for(zip, sheet_part);
  auto* rel = rel_by_id(sheet_rels, drawing_rel);
  if (!rel) return out;
  auto part = core::resolve_target(sheet_part, rel->target);
  if (!part || !zip.find(*part)) return out;
  auto bytes = zip.read(*part);
  if (!bytes) return out;
  auto doc = core::parse_xml(core::xml_text(*bytes));
  if (!doc) {
    report.damaged("drawing", *part, doc.message());
    return out;
  }
  auto rels = rels_for(zip, *part);
  auto target = [&](std::string_view id) -> std::string {
    auto* r = rel_by_id(rels, id);
    if (!r) return {};
    auto p = core::resolve_target(*part, r->target);
    return p && zip.find(*p) ? *p : std::string();
  };
  std::int32_t index = -1;
  for_each_element(*doc, [&](const XmlNode& a) {
    if (a.local != "twoCellAnchor" && a.local != "oneCellAnchor" && a.local != "absoluteAnchor")
      return;
    ++index;
    for_each_element(a, [&](const XmlNode& obj) {
      DrawingObject o;
      o.anchor = anchor_of(a);
      o.index = index;
      if (obj.local == "pic") {
        auto* blip = find_deep(obj, "blip");
        if (!blip) return;
        // Pictures saved as SVG carry a PNG for older readers; the SVG is drawn where it is.
        auto* svg = find_deep(*blip, "svgBlip");
        o.media = target(attr_local(svg ? *svg : *blip, "embed"));
        if (o.media.empty() && svg) o.media = target(attr_local(*blip, "embed"));
        if (o.media.empty()) return;
        if (auto* crop = find_deep(obj, "srcRect")) {
          const char* sides[] = {"l", "t", "r", "b"};
          for (int k = 0; k < 4; ++k)
            o.crop[k] = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(to_int(attr_local(*crop, sides[k]), 0), -1000000, 100000));
        }
        o.kind = "picture";
      } else if (obj.local == "graphicFrame") {
        auto* ref = find_deep(obj, "chart");
        if (!ref || ref->ns != "http://schemas.openxmlformats.org/drawingml/2006/chart") return;
        auto path = target(attr_local(*ref, "id"));
        if (path.empty()) return;
        auto chart_bytes = zip.read(path);
        if (!chart_bytes) return;
        auto chart = parse_chart(core::xml_text(*chart_bytes), theme);
        if (!chart) {
          report.damaged("chart", path, chart.message());
          return;
        }
        o.chart = std::move(*chart);
        o.chart.part = path;
        o.kind = "chart";
      } else {
        return;
      }
      names_of(obj, o);
      out.push_back(std::move(o));
    });
  });
  return out;
}

void objects_json(std::string& o, const std::vector<DrawingObject>& objects) {
  o += '[';
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto& d = objects[i];
    const auto& a = d.anchor;
    if (i) o += ',';
    o += "{\"kind\":";
    core::json_quote(o, d.kind);
    o += ",\"name\":";
    core::json_quote(o, d.name);
    o += ",\"descr\":";
    core::json_quote(o, d.descr);
    o += ",\"anchor\":{\"kind\":";
    core::json_quote(o, a.kind);
    o += ",\"from\":[" + std::to_string(a.col) + ',' + std::to_string(a.col_off) + ',' +
         std::to_string(a.row) + ',' + std::to_string(a.row_off) + "],\"to\":[" +
         std::to_string(a.col2) + ',' + std::to_string(a.col2_off) + ',' + std::to_string(a.row2) +
         ',' + std::to_string(a.row2_off) + "],\"pos\":[" + std::to_string(a.x) + ',' +
         std::to_string(a.y) + "],\"ext\":[" + std::to_string(a.cx) + ',' + std::to_string(a.cy) +
         "]}";
    o += ",\"index\":" + std::to_string(d.index);
    if (d.kind == "picture") {
      o += ",\"media\":";
      core::json_quote(o, d.media);
      if (d.crop[0] || d.crop[1] || d.crop[2] || d.crop[3])
        o += ",\"crop\":[" + std::to_string(d.crop[0]) + ',' + std::to_string(d.crop[1]) + ',' +
             std::to_string(d.crop[2]) + ',' + std::to_string(d.crop[3]) + ']';
    } else {
      o += ",\"chart\":";
      chart_json(o, d.chart);
    }
    o += '}';
  }
  o += ']';
}

}  // namespace kavu::sheet
