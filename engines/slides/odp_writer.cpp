// OpenDocument presentations (odp, otp) are written from the slide model: what the editor draws
// (positions resolved through groups, text with its formatting resolved through placeholders,
// masters and themes) becomes pages of explicitly styled frames, custom shapes, lines, pictures,
// tables and groups. Each layout the slides use becomes a master page carrying the layout's and
// its master's drawings; notes become the pages' notes.
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/zip.hpp"
#include "slides/json.hpp"
#include "slides/package.hpp"
#include "slides/presentation.hpp"

namespace kavu::slides {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Passes the attribute flag through to core::xml_escape; callers pass false only for text written
// between tags (run text and notes), and leave it true for attribute values.
std::string esc(std::string_view s, bool attribute = true) {
  std::string out;
  core::xml_escape(out, s, attribute);
  return out;
}

// Formats one double with a printf pattern into a 64-byte buffer. Every pattern used here is a
// short numeric one, such as "%.4fcm", "%.2fpt", "%.0f%%" or "%.6f".
std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}
// EMU as centimetres, the unit ODF writers use for page geometry.
std::string cm(double emu) { return fmt("%.4fcm", emu / 360000.0); }
// Points printed with two decimals, so a run of size 24 at scale 0.75 becomes "18.00pt".
std::string pt(double points) { return fmt("%.2fpt", points); }

// DrawingML presets that ODF names among its own shape types (ODF 1.2, 19.145 draw:type).
const std::map<std::string, std::string, std::less<>>& odf_presets() {
  // The table is built once, on the first call, as a function-local static. Presets missing from
  // it fall through in shape() to the model's custom paths, or else to a plain rectangle.
  static const std::map<std::string, std::string, std::less<>> m = {
      {"rect", "rectangle"},
      {"roundRect", "round-rectangle"},
      {"ellipse", "ellipse"},
      {"triangle", "isosceles-triangle"},
      {"rtTriangle", "right-triangle"},
      {"diamond", "diamond"},
      {"parallelogram", "parallelogram"},
      {"trapezoid", "trapezoid"},
      {"pentagon", "pentagon"},
      {"hexagon", "hexagon"},
      {"octagon", "octagon"},
      {"star5", "star5"},
      {"star4", "star4"},
      {"star8", "star8"},
      {"star24", "star24"},
      {"rightArrow", "right-arrow"},
      {"leftArrow", "left-arrow"},
      {"upArrow", "up-arrow"},
      {"downArrow", "down-arrow"},
      {"leftRightArrow", "left-right-arrow"},
      {"upDownArrow", "up-down-arrow"},
      {"plus", "cross"},
      {"can", "can"},
      {"cube", "cube"},
      {"heart", "heart"},
      {"sun", "sun"},
      {"moon", "moon"},
      {"smileyFace", "smiley"},
      {"donut", "ring"},
      {"blockArc", "block-arc"},
      {"chevron", "chevron"},
      {"homePlate", "pentagon-right"},
      {"cloud", "cloud"},
      {"lightningBolt", "lightning"},
      {"frame", "frame"},
      {"wedgeRectCallout", "rectangular-callout"},
      {"wedgeRoundRectCallout", "round-rectangular-callout"},
      {"wedgeEllipseCallout", "round-callout"},
      {"cloudCallout", "cloud-callout"},
      {"flowChartProcess", "flowchart-process"},
      {"flowChartDecision", "flowchart-decision"},
      {"flowChartTerminator", "flowchart-terminator"},
      {"flowChartConnector", "flowchart-connector"},
      {"flowChartDocument", "flowchart-document"},
      {"flowChartInputOutput", "flowchart-data"},
      {"flowChartAlternateProcess", "flowchart-alternate-process"},
      {"flowChartPredefinedProcess", "flowchart-predefined-process"},
      {"flowChartManualInput", "flowchart-manual-input"},
      {"flowChartPreparation", "flowchart-preparation"},
  };
  return m;
}

// Presets matched here are sent to line() and become draw:line elements with two end points,
// instead of custom shapes.
bool is_line_geometry(std::string_view prst) {
  return prst == "line" || prst == "straightConnector1" || prst.starts_with("bentConnector") ||
         prst.starts_with("curvedConnector");
}

// Automatic styles of one part (content.xml or styles.xml): equal property sets share a name.
class StyleBook {
 public:
  // The prefix keeps names from content.xml ("a") apart from names in styles.xml ("m"), so an
  // equal body used in both parts gets a different name in each.
  explicit StyleBook(std::string prefix) : prefix_(std::move(prefix)) {}
  // The key is family plus body, so equal property sets share one name. The number is the count of
  // all names so far, lists included, plus one. Example: a first paragraph style is "aP1", the
  // next new text style is "aT2", and asking again for the first body returns "aP1" without
  // appending any XML.
  std::string get(std::string_view family, const std::string& body, std::string_view letter) {
    std::string key = std::string(family) + '\n' + body;
    auto it = names_.find(key);
    if (it != names_.end()) return it->second;
    std::string name = prefix_ + std::string(letter) + std::to_string(names_.size() + 1);
    names_[key] = name;
    xml_ += "<style:style style:name=\"" + name + "\" style:family=\"" + std::string(family) +
            "\">" + body + "</style:style>";
    return name;
  }
  // List styles are their own element.
  std::string list(const std::string& body) {
    // List bodies get their own "list" key. Numbering still shares the same counter as get(), so a
    // first list after one paragraph style is named "aL2".
    auto it = names_.find("list\n" + body);
    if (it != names_.end()) return it->second;
    std::string name = prefix_ + "L" + std::to_string(names_.size() + 1);
    names_["list\n" + body] = name;
    xml_ += "<text:list-style style:name=\"" + name + "\">" + body + "</text:list-style>";
    return name;
  }
  // The style elements in the order they were first requested, ready to be placed inside
  // office:automatic-styles.
  const std::string& xml() const { return xml_; }

 private:
  std::string prefix_;
  // Maps family-plus-body keys to names. Its size drives the numbering of both get() and list().
  std::map<std::string, std::string> names_;
  std::string xml_;
};

class OdpWriter {
 public:
  // Holds references only: the parsed model, the package and the report must outlive the writer.
  // write() is its one entry point.
  OdpWriter(const JsonValue& model, Package& pkg, core::Report& report)
      : model_(model), pkg_(pkg), report_(report) {}
  Result<Bytes> write(bool template_form);

 private:
  void shape(const JsonValue& s, StyleBook& st, std::string& out, bool on_master);
  void frame(const JsonValue& s, StyleBook& st, std::string& out);
  void table(const JsonValue& s, StyleBook& st, std::string& out);
  void line(const JsonValue& s, StyleBook& st, std::string& out);
  std::string text(const JsonValue& text, StyleBook& st, double scale = 1);
  std::string paragraph_style(const JsonValue& p, StyleBook& st, double scale);
  std::string text_props(const JsonValue& r, double scale);
  std::string list_style(const JsonValue& p, StyleBook& st);
  std::string fill_props(const JsonValue& fill);
  std::string line_props(const JsonValue& line);
  std::string text_box_props(const JsonValue& text);
  std::string picture(std::string_view part);
  std::string position(const JsonValue& s);
  std::string named(const std::string& kind, const std::string& key, const std::string& body);
  void report_once(const std::string& code, const std::string& message);

  const JsonValue& model_;
  Package& pkg_;
  core::Report& report_;
  // Filled by picture(). The number in each Pictures/ name comes from this map's size, so every
  // distinct source part gets its own file.
  std::map<std::string, std::string> pictures_;  // package part -> Pictures/ name
  // Picture files in the order they were first used. write() adds them to the zip and lists them
  // in the manifest.
  std::vector<std::pair<std::string, Bytes>> picture_bytes_;
  // Keyed by kind plus body. It gives each distinct gradient, fill image, dash or marker one
  // draw:name.
  std::map<std::string, std::string> named_;  // office:styles entries by content
  // Collects the named drawing styles from both content and master pages. It is read only after
  // all pages are built, when styles.xml is put together.
  std::string office_styles_;
  // Report codes already sent, so each kind of loss is reported once per document.
  std::set<std::string> reported_;
};

// Only the first call for a code reaches the report, with that call's message. Every entry names
// content.xml as the place of loss, even when the loss happened while writing a master page.
void OdpWriter::report_once(const std::string& code, const std::string& message) {
  if (reported_.insert(code).second) report_.dropped(code, "content.xml", message);
}

// A named style of styles.xml (gradients, fill pictures, markers, dashes): one per content.
std::string OdpWriter::named(const std::string& kind, const std::string& key,
                             const std::string& body) {
  // The name is the kind plus the count of all named styles so far, plus one, across kinds. A
  // first gradient is "gradient_1" and a marker after it is "marker_2". The body must supply the
  // rest of the element, including its closing "/>".
  auto it = named_.find(kind + '\n' + key);
  if (it != named_.end()) return it->second;
  std::string name = kind + "_" + std::to_string(named_.size() + 1);
  named_[kind + '\n' + key] = name;
  office_styles_ += "<draw:" + kind + " draw:name=\"" + name + "\"" + body;
  return name;
}

// A part already copied returns its earlier name, so a picture used many times is stored once.
std::string OdpWriter::picture(std::string_view part) {
  auto it = pictures_.find(std::string(part));
  if (it != pictures_.end()) return it->second;
  auto b = pkg_.bytes(part);
  // Returns an empty name when the package lacks the part. Every caller then skips the picture, or
  // writes no fill.
  if (!b) {
    report_once("slides.odp.picture", "A picture the presentation names is missing.");
    return {};
  }
  // Keeps the part's last path segment. With no slash, rfind gives npos, npos + 1 is 0, and the
  // whole part is used. Example: "ppt/media/image3.png" as the second picture becomes
  // "Pictures/2_image3.png".
  std::string base(part.substr(part.rfind('/') + 1));
  std::string name = "Pictures/" + std::to_string(pictures_.size() + 1) + "_" + base;
  pictures_[std::string(part)] = name;
  picture_bytes_.emplace_back(name, std::move(*b));
  return name;
}

// Only a seven-character "#rrggbb"-shaped string is kept. Anything else, such as "red" or an empty
// value, becomes the fallback.
std::string colour(const JsonValue& v, std::string_view fallback = "#000000") {
  const std::string& c = v.str();
  return c.size() == 7 && c[0] == '#' ? c : std::string(fallback);
}

// Returns attribute text to place inside a graphic-properties or drawing-page-properties element.
// The result always starts with a space.
std::string OdpWriter::fill_props(const JsonValue& fill) {
  std::string type(fill.string_or("type"));
  if (type == "solid") {
    std::string out = " draw:fill=\"solid\" draw:fill-color=\"" + colour(fill["color"]) + "\"";
    // Opacity is written only below 1. For example, alpha 0.35 gives "35%".
    if (double a = fill.number_or("alpha", 1); a < 1)
      out += " draw:opacity=\"" + fmt("%.0f%%", a * 100) + "\"";
    return out;
  }
  // Only the first and last stops are used, so a gradient with one stop is written with that
  // colour at both ends.
  if (type == "grad" && fill["stops"].is_array() && !fill["stops"].array.empty()) {
    const auto& stops = fill["stops"].array;
    std::string from = colour(stops.front()["color"]), to = colour(stops.back()["color"]);
    // DrawingML measures clockwise from a left-to-right run; ODF anticlockwise from top-down.
    long long angle = std::llround(90 - fill.number_or("angle", 90));
    // Wraps into 0–359 and then writes tenths of a degree. Example: DrawingML angle 0 gives 90,
    // written "900"; angle 135 gives -45, which wraps to 315 and is written "3150"; the default 90
    // gives 0.
    angle = ((angle % 360) + 360) % 360;
    std::string body = " draw:style=\"linear\" draw:start-color=\"" + from +
                       "\" draw:end-color=\"" + to + "\" draw:start-intensity=\"100%\"" +
                       " draw:end-intensity=\"100%\" draw:angle=\"" + std::to_string(angle * 10) +
                       "\" draw:border=\"0%\"/>";
    if (stops.size() > 2)
      report_once("slides.odp.gradient", "Gradients keep only their first and last colours.");
    // The body doubles as the key, so identical gradients share one draw:gradient.
    return " draw:fill=\"gradient\" draw:fill-gradient-name=\"" + named("gradient", body, body) +
           "\"";
  }
  if (type == "pic") {
    // A missing picture part leaves the shape unfilled instead of failing the whole document.
    std::string href = picture(fill.string_or("src"));
    if (href.empty()) return " draw:fill=\"none\"";
    std::string body = " xlink:href=\"" + esc(href) +
                       "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>";
    // A fill that is not tiled is stretched over the shape.
    bool tile = fill["tile"].boolean;
    return " draw:fill=\"bitmap\" draw:fill-image-name=\"" + named("fill-image", href, body) +
           "\" style:repeat=\"" + (tile ? "repeat" : "stretch") + "\"";
  }
  // A null fill, or type "none", gives no fill silently. Any other type is reported once and left
  // unfilled.
  if (!fill.is_null() && type != "none")
    report_once("slides.odp.fill", "A fill of a kind ODF cannot hold here is left out.");
  return " draw:fill=\"none\"";
}

std::string OdpWriter::line_props(const JsonValue& line) {
  // A missing or non-object line means no outline.
  if (!line.is_object()) return " draw:stroke=\"none\"";
  std::string out;
  std::string dash(line.string_or("dash", "solid"));
  if (dash == "solid" || dash.empty()) {
    out = " draw:stroke=\"solid\"";
  } else {
    // Names containing "ot" but not "Dash" (dotted kinds) get short dashes. All other dash kinds
    // get dashes three times the spacing. Every dash pattern collapses to one of these two named
    // styles.
    bool dots = dash.find("ot") != std::string::npos && dash.find("Dash") == std::string::npos;
    std::string body = std::string(" draw:style=\"rect\" draw:dots1=\"1\" draw:dots1-length=\"") +
                       (dots ? "100%" : "300%") + "\" draw:distance=\"100%\"/>";
    out = " draw:stroke=\"dash\" draw:stroke-dash=\"" + named("stroke-dash", body, body) + "\"";
  }
  // The width defaults to 9525 EMU when the model gives none, which cm() writes as "0.0265cm".
  double w = line.number_or("w", 9525);
  out += " svg:stroke-color=\"" + colour(line["color"]) + "\" svg:stroke-width=\"" + cm(w) + "\"";
  if (double a = line.number_or("alpha", 1); a < 1)
    out += " svg:stroke-opacity=\"" + fmt("%.0f%%", a * 100) + "\"";
  // Arrow heads: DrawingML's head is the line's start, its tail the end.
  for (auto [key, side] : {std::pair{"head", "start"}, {"tail", "end"}}) {
    const JsonValue& e = line[key];
    if (!e.is_object() || e.string_or("type", "none") == "none") continue;
    std::string type(e.string_or("type"));
    // An oval or a diamond gets its own outline. Every other type shares one triangle marker,
    // drawn in a 20×30 box.
    std::string body = type == "oval" ? " svg:viewBox=\"0 0 20 20\" svg:d=\"M10 0a10 10 0 1 0 "
                                        "0.01 0z\"/>"
                       : type == "diamond"
                           ? " svg:viewBox=\"0 0 20 20\" svg:d=\"M10 0l10 10-10 "
                             "10-10-10z\"/>"
                           : " svg:viewBox=\"0 0 20 30\" svg:d=\"M10 0l-10 30h20z\"/>";
    std::string name = named("marker", body, body);
    std::string_view size = e.string_or("w", "med");
    // Marker width is the line width, at least 9525 EMU, times 2, 3 or 5 by size. Example: a 12700
    // EMU line with "lg" heads gives 63500 EMU, written "0.1764cm".
    double width = std::max(w, 9525.0) * (size == "sm" ? 2 : size == "lg" ? 5 : 3);
    out += std::string(" draw:marker-") + side + "=\"" + name + "\" draw:marker-" + side +
           "-width=\"" + cm(width) + "\"";
  }
  return out;
}

// Returns nothing for shapes without a text object, so their graphic style has no text-area
// settings.
std::string OdpWriter::text_box_props(const JsonValue& t) {
  if (!t.is_object()) return {};
  std::string_view anchor = t.string_or("anchor", "t");
  std::string out = std::string(" draw:textarea-vertical-align=\"") +
                    (anchor == "ctr" ? "middle"
                     : anchor == "b" ? "bottom"
                                     : "top") +
                    "\"";
  // anchorCtr centres the whole text block across the box, separately from each paragraph's own
  // alignment.
  if (t["anchorCtr"].boolean) out += " draw:textarea-horizontal-align=\"center\"";
  const auto& ins = t["ins"].array;
  // Insets are applied only when all four are present, read in the order left, top, right, bottom,
  // in EMU.
  if (ins.size() == 4) {
    const char* sides[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i)
      out += std::string(" fo:padding-") + sides[i] + "=\"" + cm(ins[i].num()) + "\"";
  }
  // Auto-grow is turned off so the frame keeps exactly the size the model gives.
  out += " draw:auto-grow-height=\"false\" draw:auto-grow-width=\"false\"";
  // A missing wrap flag leaves wrapping on. Only an explicit false turns it off.
  if (t.has("wrap") && !t["wrap"].boolean) out += " fo:wrap-option=\"no-wrap\"";
  return out;
}

// Apostrophes in the face name become spaces so they cannot end the single-quoted name early. The
// quoted result is then escaped for use in an attribute.
std::string quoted_font(std::string_view face) {
  std::string out = "'";
  for (char c : face) out += c == '\'' ? ' ' : c;
  return esc(out + "'");
}

// The size, weight, slant, underline and colour are always written. Strike, baseline, caps,
// opacity and fonts are written only when the run sets them.
std::string OdpWriter::text_props(const JsonValue& r, double scale) {
  std::string out;
  // Example: sz 24 with scale 0.75 gives "18.00pt", repeated for the Asian and complex scripts. A
  // run without sz counts as 18.
  std::string size = pt(r.number_or("sz", 18) * scale);
  out += " fo:font-size=\"" + size + "\" style:font-size-asian=\"" + size +
         "\" style:font-size-complex=\"" + size + "\"";
  // Said even when plain: a run's look must not come from its paragraph's.
  std::string weight = r["b"].boolean ? "bold" : "normal";
  std::string slant = r["i"].boolean ? "italic" : "normal";
  out += " fo:font-weight=\"" + weight + "\" style:font-weight-asian=\"" + weight +
         "\" style:font-weight-complex=\"" + weight + "\" fo:font-style=\"" + slant +
         "\" style:font-style-asian=\"" + slant + "\" style:font-style-complex=\"" + slant + "\"";
  // Any underline kind other than "none" becomes a solid line. Kinds starting with "dbl" add the
  // double type.
  if (std::string_view u = r.string_or("u"); !u.empty() && u != "none") {
    out +=
        " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
        "style:text-underline-color=\"font-color\"";
    if (u.starts_with("dbl")) out += " style:text-underline-type=\"double\"";
  } else {
    out += " style:text-underline-style=\"none\"";
  }
  if (r["strike"].boolean) out += " style:text-line-through-style=\"solid\"";
  // A baseline shift is written as a percentage together with a 58% relative size. For example,
  // 0.3 gives "30% 58%" and -0.25 gives "-25% 58%".
  if (double b = r.number_or("baseline", 0); b != 0)
    out += " style:text-position=\"" + fmt("%.0f%%", b * 100) + " 58%\"";
  if (std::string_view cap = r.string_or("cap"); cap == "all")
    out += " fo:text-transform=\"uppercase\"";
  else if (cap == "small")
    out += " fo:font-variant=\"small-caps\"";
  // Colour always comes out, black when the run has none or an unusable one.
  out += " fo:color=\"" + colour(r["color"]) + "\"";
  if (double a = r.number_or("alpha", 1); a < 1)
    out += " loext:opacity=\"" + fmt("%.0f%%", a * 100) + "\"";
  if (std::string_view f = r.string_or("font"); !f.empty())
    out += " fo:font-family=\"" + quoted_font(f) + "\"";
  if (std::string_view f = r.string_or("ea"); !f.empty())
    out += " style:font-family-asian=\"" + quoted_font(f) + "\"";
  return out;
}

// Margins and indent are EMU in the model and go through cm(). A negative indent gives a hanging
// first line.
std::string OdpWriter::paragraph_style(const JsonValue& p, StyleBook& st, double scale) {
  std::string_view algn = p.string_or("algn", "l");
  std::string pp = std::string(" fo:text-align=\"") +
                   (algn == "ctr"    ? "center"
                    : algn == "r"    ? "end"
                    : algn == "just" ? "justify"
                                     : "start") +
                   "\"";
  pp += " fo:margin-left=\"" + cm(p.number_or("marL", 0)) + "\" fo:text-indent=\"" +
        cm(p.number_or("indent", 0)) + "\"";
  // Line spacing is either a multiple (pct 1.5 gives "150%") or a fixed point size. Which one is
  // chosen depends on whether pct is present.
  if (const JsonValue& l = p["lnSpc"]; l.is_object()) {
    if (l.has("pct"))
      pp += " fo:line-height=\"" + fmt("%.0f%%", l.number_or("pct", 1) * 100) + "\"";
    else
      pp += " fo:line-height=\"" + pt(l.number_or("pts", 0)) + "\"";
  }
  // Spacing before the paragraph maps to the top margin, and spacing after it to the bottom
  // margin.
  for (auto [key, side] : {std::pair{"spcBef", "top"}, {"spcAft", "bottom"}}) {
    const JsonValue& s = p[key];
    if (!s.is_object()) continue;
    // A spacing in lines is measured on the paragraph's own size.
    double points = s.has("pts") ? s.number_or("pts", 0)
                                 : s.number_or("pct", 0) * p["end"].number_or("sz", 18) * 1.2;
    // Points become EMU at 12700 each. Example: pct 0.5 with an end run of size 20 gives 0.5 × 20
    // × 1.2 = 12pt, which is 152400 EMU, written "0.4233cm".
    pp += std::string(" fo:margin-") + side + "=\"" + cm(points * 12700) + "\"";
  }
  std::string body = "<style:paragraph-properties" + pp + "/>";
  // The paragraph's end run, when present, sets the paragraph's own text properties, at the same
  // scale as its runs.
  if (p["end"].is_object()) body += "<style:text-properties" + text_props(p["end"], scale) + "/>";
  // Paragraph styles are deduplicated in the StyleBook like every other style, so equal paragraphs
  // share one "P" name.
  return st.get("paragraph", body, "P");
}

// A bullet or a number label of one level: ODF lists carry the label's kind, not its text.
std::string OdpWriter::list_style(const JsonValue& p, StyleBook& st) {
  const JsonValue& b = p["bullet"];
  // A bullet with no text falls back to the default label given here.
  std::string label(b.string_or("text", "\xE2\x80\xA2"));
  // ODF levels count from 1 and the model's lvl counts from 0.
  int level = static_cast<int>(p.number_or("lvl", 0)) + 1;
  double indent = p.number_or("indent", 0);
  // The label is given the width of a hanging indent. A zero or positive indent leaves no room for
  // the label.
  std::string props = "<style:list-level-properties text:min-label-width=\"" +
                      cm(indent < 0 ? -indent : 0) + "\"/>";
  std::string body;
  // "3." "(b)" "iv)" are numbers; anything else is a bullet character.
  std::size_t d = 0;
  std::string prefix, suffix, digits;
  while (d < label.size() && (label[d] == '(')) prefix += label[d++];
  while (d < label.size() && std::isalnum(static_cast<unsigned char>(label[d])))
    digits += label[d++];
  suffix = label.substr(d);
  // The label counts as a number only if it has letters or digits and at most two trailing
  // characters. A longer tail makes the whole label a bullet character.
  if (!digits.empty() && suffix.size() <= 2) {
    // The first match decides the format. "3." gives "1"; "iv)" gives "i" because all its letters
    // are in the lowercase Roman set; "(b)" gives "a"; "B." gives "A".
    std::string format = std::isdigit(static_cast<unsigned char>(digits[0]))        ? "1"
                         : digits.find_first_not_of("ivxlcdm") == std::string::npos ? "i"
                         : digits.find_first_not_of("IVXLCDM") == std::string::npos ? "I"
                         : std::islower(static_cast<unsigned char>(digits[0]))      ? "a"
                                                                                    : "A";
    body = "<text:list-level-style-number text:level=\"" + std::to_string(level) +
           "\" style:num-format=\"" + format + "\" style:num-prefix=\"" + esc(prefix) +
           "\" style:num-suffix=\"" + esc(suffix) + "\">" + props +
           "</text:list-level-style-number>";
  } else {
    std::string tp;
    if (std::string_view f = b.string_or("font"); !f.empty())
      tp += " fo:font-family=\"" + quoted_font(f) + "\"";
    if (b.has("color")) tp += " fo:color=\"" + colour(b["color"]) + "\"";
    // The bullet size is relative to the text, so size 0.8 gives "80%". A bullet without a size
    // gives "100%".
    tp += " fo:font-size=\"" + fmt("%.0f%%", b.number_or("size", 1) * 100) + "\"";
    body = "<text:list-level-style-bullet text:level=\"" + std::to_string(level) +
           "\" text:bullet-char=\"" + esc(label.empty() ? "\xE2\x80\xA2" : label) + "\">" + props +
           "<style:text-properties" + tp + "/></text:list-level-style-bullet>";
  }
  // Equal list bodies share one text:list-style name through the StyleBook.
  return st.list(body);
}

// A run's text: ODF readers collapse white space, so a space that is not a single one between
// words is an element, as are tabs and line breaks.
void run_text(std::string_view t, std::string& out) {
  // Counts a run of spaces while it lasts. after_word records whether the last thing written was a
  // word character, which decides how a single space is written.
  std::size_t spaces = 0;
  bool after_word = false;
  auto flush = [&] {
    if (spaces == 0) return;
    // Example: "a  b" gives "a", then <text:s text:c="2"/>, then "b". A single leading space, with
    // no word before it, also becomes <text:s text:c="1"/>.
    if (spaces == 1 && after_word)
      out += ' ';
    else
      out += "<text:s text:c=\"" + std::to_string(spaces) + "\"/>";
    spaces = 0;
  };
  std::string chunk;
  for (char c : t) {
    if (c == ' ') {
      if (!chunk.empty()) out += esc(chunk, false), chunk.clear();
      ++spaces;
      continue;
    }
    // Pending spaces are written before the next non-space character, so the spaces stay in order
    // with the text around them.
    flush();
    // Vertical tabs and newlines both become line breaks. The space after a break is not counted
    // as following a word.
    if (c == '\t' || c == '\v' || c == '\n') {
      if (!chunk.empty()) out += esc(chunk, false), chunk.clear();
      out += c == '\t' ? "<text:tab/>" : "<text:line-break/>";
      after_word = false;
    } else {
      chunk += c;
      after_word = true;
    }
  }
  // Leftover text is written first, then any trailing spaces, so "a " ends with one plain space.
  if (!chunk.empty()) out += esc(chunk, false);
  flush();
}

// Turns a text object into text:p elements, each paragraph and run with a deduplicated style. A
// missing text object gives an empty string.
std::string OdpWriter::text(const JsonValue& t, StyleBook& st, double scale) {
  std::string out;
  if (!t.is_object()) return out;
  // A shrunk text is written at the size it is shown.
  scale *= t.number_or("fontScale", 1) > 0 ? t.number_or("fontScale", 1) : 1;
  // Only whether a list style has been seen matters below. The stored number is not read back.
  std::map<std::string, long long> counters;  // list style -> last number written
  for (const JsonValue& p : t["paras"].array) {
    std::string para = "<text:p text:style-name=\"" + paragraph_style(p, st, scale) + "\">";
    for (const JsonValue& r : p["runs"].array) {
      std::string span =
          st.get("text", "<style:text-properties" + text_props(r, scale) + "/>", "T");
      para += "<text:span text:style-name=\"" + span + "\">";
      // A line-break run writes only the break, even if it also has text. Slide-number and
      // date/time fields wrap the run's cached text in the matching ODF field element.
      if (r["br"].boolean)
        para += "<text:line-break/>";
      else if (r.string_or("field") == "slidenum")
        para += "<text:page-number>" + esc(r.string_or("t"), false) + "</text:page-number>";
      else if (std::string_view f = r.string_or("field"); f.starts_with("datetime"))
        // datetime10 to datetime13 are times of day, the others dates.
        para += (f.size() == 10 && f[8] == '1' ? "<text:time>" : "<text:date>") +
                esc(r.string_or("t"), false) +
                (f.size() == 10 && f[8] == '1' ? "</text:time>" : "</text:date>");
      else
        run_text(r.string_or("t"), para);
      para += "</text:span>";
    }
    para += "</text:p>";
    // A paragraph without a bullet object goes straight into the output, with no list around it.
    if (!p["bullet"].is_object()) {
      out += para;
      continue;
    }
    // Each item is a list of its own, nested to its level; numbers carry on across them.
    std::string ls = list_style(p, st);
    int level = static_cast<int>(p.number_or("lvl", 0));
    std::string label(p["bullet"].string_or("text"));
    // Reads the leading integer of the label, after one "(". "3." gives 3 and "(12)" gives 12,
    // while letters, Roman numerals and bullets give 0, which writes no start value.
    long long number = std::atoll(label.c_str() + (label.starts_with("(") ? 1 : 0));
    std::string item = "<text:list-item";
    if (number > 0) item += " text:start-value=\"" + std::to_string(number) + "\"";
    item += ">";
    // When this list style was already used earlier in the same text, the new list continues that
    // style's numbering.
    std::string open = "<text:list text:style-name=\"" + ls + "\"" +
                       (counters.count(ls) ? " text:continue-numbering=\"true\"" : "") + ">";
    counters[ls] = number;
    // Level n wraps the item in n extra list-item/list pairs. Example: lvl 2 gives list > item >
    // list > item > list > the real item.
    for (int i = 0; i < level; ++i) open += "<text:list-item><text:list>";
    std::string close;
    for (int i = 0; i < level; ++i) close += "</text:list></text:list-item>";
    out += open + item + para + "</text:list-item>" + close + "</text:list>";
  }
  return out;
}

// Returns size and place attributes from EMU values. Rotation is degrees clockwise, as the model
// stores it.
std::string OdpWriter::position(const JsonValue& s) {
  double x = s.number_or("x", 0), y = s.number_or("y", 0);
  double w = s.number_or("cx", 0), h = s.number_or("cy", 0);
  std::string size = " svg:width=\"" + cm(w) + "\" svg:height=\"" + cm(h) + "\"";
  double rot = s.number_or("rot", 0);
  // An unrotated shape uses plain svg:x and svg:y.
  if (rot == 0) return size + " svg:x=\"" + cm(x) + "\" svg:y=\"" + cm(y) + "\"";
  // Turned about its centre clockwise; ODF turns about the top-left corner anticlockwise and
  // then moves that corner.
  double a = rot * kPi / 180, c = std::cos(a), sn = std::sin(a);
  double dx = -w / 2, dy = -h / 2;
  // The top-left corner is turned about the centre. Example: x=0, y=0, w=4, h=2 turned 90° gives
  // the corner (3, -1) in the same units, together with rotate of -π/2.
  double tx = x + w / 2 + dx * c - dy * sn, ty = y + h / 2 + dx * sn + dy * c;
  return size + " draw:transform=\"rotate (" + fmt("%.6f", -a) + ") translate (" + cm(tx) + " " +
         cm(ty) + ")\"";
}

// An empty or missing name writes no attribute at all.
std::string name_attr(const JsonValue& s) {
  std::string_view n = s.string_or("name");
  return n.empty() ? std::string() : " draw:name=\"" + esc(n) + "\"";
}

// True only if some run has non-empty text. Line-break runs and empty fields do not count.
bool has_text(const JsonValue& t) {
  if (!t.is_object()) return false;
  for (const JsonValue& p : t["paras"].array)
    for (const JsonValue& r : p["runs"].array)
      if (!r.string_or("t").empty()) return true;
  return false;
}

// Computes end points from the bounding box. A flip swaps the ends of its axis, and then both ends
// are turned about the box centre.
void OdpWriter::line(const JsonValue& s, StyleBook& st, std::string& out) {
  double x = s.number_or("x", 0), y = s.number_or("y", 0);
  double w = s.number_or("cx", 0), h = s.number_or("cy", 0);
  double x1 = x, y1 = y, x2 = x + w, y2 = y + h;
  // Flips change which corner each end sits on, so a line with flipV runs from bottom-left to
  // top-right.
  if (s["flipH"].boolean) std::swap(x1, x2);
  if (s["flipV"].boolean) std::swap(y1, y2);
  // The turn uses the same clockwise convention as position(). Example: a horizontal line of
  // length w turned 90° about its centre becomes vertical, through the same midpoint.
  if (double rot = s.number_or("rot", 0); rot != 0) {
    double a = rot * kPi / 180, c = std::cos(a), sn = std::sin(a);
    double mx = x + w / 2, my = y + h / 2;
    auto turn = [&](double& px, double& py) {
      double dx = px - mx, dy = py - my;
      px = mx + dx * c - dy * sn;
      py = my + dx * sn + dy * c;
    };
    turn(x1, y1);
    turn(x2, y2);
  }
  // Lines never fill, so draw:fill is fixed to none whatever the model's fill says.
  std::string style =
      st.get("graphic",
             "<style:graphic-properties" + line_props(s["line"]) + " draw:fill=\"none\"/>", "gr");
  out += "<draw:line draw:style-name=\"" + style + "\"" + name_attr(s) + " svg:x1=\"" + cm(x1) +
         "\" svg:y1=\"" + cm(y1) + "\" svg:x2=\"" + cm(x2) + "\" svg:y2=\"" + cm(y2) + "\">";
  // Text is written inside the line only when some run has text.
  if (has_text(s["text"])) out += text(s["text"], st);
  out += "</draw:line>";
}

// Writes the table inside a frame with no fill and no outline. Column widths and row heights are
// EMU values, and each becomes a shared style.
void OdpWriter::table(const JsonValue& s, StyleBook& st, std::string& out) {
  out += "<draw:frame draw:style-name=\"" +
         st.get("graphic", "<style:graphic-properties draw:fill=\"none\" draw:stroke=\"none\"/>",
                "gr") +
         "\"" + name_attr(s) + position(s) + "><table:table>";
  for (const JsonValue& c : s["cols"].array)
    out += "<table:table-column table:style-name=\"" +
           st.get("table-column",
                  "<style:table-column-properties style:column-width=\"" + cm(c.num()) + "\"/>",
                  "co") +
           "\"/>";
  for (const JsonValue& row : s["rows"].array) {
    out += "<table:table-row table:style-name=\"" +
           st.get("table-row",
                  "<style:table-row-properties style:row-height=\"" + cm(row.number_or("h", 0)) +
                      "\"/>",
                  "ro") +
           "\">";
    for (const JsonValue& c : row["cells"].array) {
      // Any cell marked as merged, horizontally or vertically, becomes a covered cell. The
      // spanning cell that covers it carries the span.
      if (c["hMerge"].boolean || c["vMerge"].boolean) {
        out += "<table:covered-table-cell/>";
        continue;
      }
      // Cells reuse the shape fill logic, so a cell without a fill object is written with
      // draw:fill="none".
      std::string gp = fill_props(c["fill"]);
      const auto& m = c["margins"].array;
      if (m.size() == 4) {
        const char* sides[] = {"left", "top", "right", "bottom"};
        for (int i = 0; i < 4; ++i)
          gp += std::string(" fo:padding-") + sides[i] + "=\"" + cm(m[i].num()) + "\"";
      }
      std::string_view anchor = c.string_or("anchor", "t");
      gp += std::string(" draw:textarea-vertical-align=\"") +
            (anchor == "ctr" ? "middle"
             : anchor == "b" ? "bottom"
                             : "top") +
            "\"";
      // Each side with a line object gets "width solid colour". Sides without one get "none", so
      // every cell states all four borders.
      std::string borders;
      for (auto [key, side] :
           {std::pair{"lnL", "left"}, {"lnR", "right"}, {"lnT", "top"}, {"lnB", "bottom"}}) {
        const JsonValue& ln = c["borders"][key];
        borders += std::string(" fo:border-") + side + "=\"" +
                   (ln.is_object() ? cm(ln.number_or("w", 9525)) + " solid " + colour(ln["color"])
                                   : std::string("none")) +
                   "\"";
      }
      // Cell fill, padding and anchor go into graphic properties, and the borders go into
      // paragraph properties, all in one table-cell style.
      std::string cs = st.get(
          "table-cell",
          "<style:graphic-properties" + gp + "/><style:paragraph-properties" + borders + "/>",
          "ce");
      out += "<table:table-cell table:style-name=\"" + cs + "\"";
      // Spans are written only above 1. A span of 1 or a missing span adds no attribute.
      if (long long n = static_cast<long long>(c.number_or("gridSpan", 1)); n > 1)
        out += " table:number-columns-spanned=\"" + std::to_string(n) + "\"";
      if (long long n = static_cast<long long>(c.number_or("rowSpan", 1)); n > 1)
        out += " table:number-rows-spanned=\"" + std::to_string(n) + "\"";
      // A cell with no text object produces an empty table:table-cell.
      out += ">" + text(c["text"], st) + "</table:table-cell>";
    }
    out += "</table:table-row>";
  }
  out += "</table:table></draw:frame>";
}

// Tables and diagrams are handled first, then pictures. Anything else is reported by its type and
// left out.
void OdpWriter::frame(const JsonValue& s, StyleBook& st, std::string& out) {
  std::string_view type = s.string_or("type");
  if (type == "table") return table(s, st, out);
  // The diagram's children are written as ordinary slide shapes, never as master shapes.
  if (type == "diagram" && s["children"].is_array()) {
    // SmartArt as it was last drawn: its shapes as a group.
    out += "<draw:g" + name_attr(s) + ">";
    for (const JsonValue& c : s["children"].array) shape(c, st, out, false);
    out += "</draw:g>";
    return;
  }
  // A frame with a source part becomes an image frame. If the part is missing, the frame is left
  // out entirely.
  if (!s.string_or("src").empty()) {
    std::string href = picture(s.string_or("src"));
    if (href.empty()) return;
    out += "<draw:frame draw:style-name=\"" +
           st.get("graphic", "<style:graphic-properties draw:fill=\"none\" draw:stroke=\"none\"/>",
                  "gr") +
           "\"" + name_attr(s) + position(s) + "><draw:image xlink:href=\"" + esc(href) +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
    return;
  }
  // The report code carries the frame's type ("slides.odp.chart", for example), or "object" when
  // there is none, so each kind is reported once.
  report_once("slides.odp." + std::string(type.empty() ? "object" : type),
              type == "chart" ? "Charts are not written to OpenDocument presentations."
                              : "An embedded object is not written to OpenDocument presentations.");
}

// Dispatches on kind: groups recurse, frames, pictures and lines go to their own writers, and only
// "sp" shapes continue. Any other kind is skipped silently.
void OdpWriter::shape(const JsonValue& s, StyleBook& st, std::string& out, bool on_master) {
  std::string_view kind = s.string_or("kind");
  // Children keep the on_master flag, so placeholders nested in groups on a master are skipped
  // too.
  if (kind == "grp") {
    out += "<draw:g" + name_attr(s) + ">";
    for (const JsonValue& c : s["children"].array) shape(c, st, out, on_master);
    out += "</draw:g>";
    return;
  }
  if (kind == "frame") return frame(s, st, out);
  const JsonValue& geom = s["geom"];
  std::string_view prst = geom.string_or("prst");
  // Pictures become image frames with the shape's outline and no fill.
  if (kind == "pic") {
    std::string href = picture(s.string_or("src"));
    if (href.empty()) return;
    std::string gp = line_props(s["line"]) + " draw:fill=\"none\"";
    const auto& crop = s["crop"].array;
    // Cropping is reported only when at least one of the four crop values is non-zero.
    if (crop.size() == 4 && (crop[0].num() || crop[1].num() || crop[2].num() || crop[3].num()))
      report_once("slides.odp.crop", "Cropped pictures are written whole.");
    out += "<draw:frame draw:style-name=\"" +
           st.get("graphic", "<style:graphic-properties" + gp + "/>", "gr") + "\"" + name_attr(s) +
           position(s) + "><draw:image xlink:href=\"" + esc(href) +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
    return;
  }
  // Connectors, and shapes whose preset is line-like, are drawn as straight lines between two
  // ends.
  if (kind == "cxn" || is_line_geometry(prst)) return line(s, st, out);
  if (kind != "sp") return;

  const JsonValue& t = s["text"];
  std::string_view ph = s["ph"].string_or("type");
  // Only title, centred-title and subtitle placeholders keep a presentation class. All other
  // placeholder types are written as plain drawing objects.
  std::string cls = ph == "title" || ph == "ctrTitle" ? "title"
                    : ph == "subTitle"                ? "subtitle"
                                                      : "";
  bool texty = has_text(t);
  // Placeholders on a master stand for the slides' own text: only drawings come along.
  if (on_master && (!ph.empty() || texty)) return;
  // A placeholder nobody filled in is shown only while editing.
  if (!ph.empty() && !texty && !s["fill"].is_object() && !s["line"].is_object()) {
    // An empty placeholder with no fill and no line is dropped, unless it is a title or subtitle,
    // which stays as an empty presentation placeholder.
    if (cls.empty()) return;
  }
  // The same property string serves both the text-frame branch and the custom-shape branch below.
  std::string gp = fill_props(s["fill"]) + line_props(s["line"]) + text_box_props(t);
  // Only an unflipped rectangle, or a shape with no preset, counts as a plain box.
  bool plain_box = (prst.empty() || prst == "rect") && !s["flipH"].boolean && !s["flipV"].boolean;
  // Titles and subtitles, and plain boxes with text, become text frames. Every other shape becomes
  // a custom shape, with any text inside it.
  if (!cls.empty() || (plain_box && texty)) {
    out += "<draw:frame";
    if (!cls.empty()) {
      out += " presentation:style-name=\"" +
             st.get("presentation", "<style:graphic-properties" + gp + "/>", "pr") +
             "\" presentation:class=\"" + cls + "\"";
      // A title or subtitle with no text is marked as a placeholder.
      if (!texty) out += " presentation:placeholder=\"true\"";
    } else {
      out += " draw:style-name=\"" +
             st.get("graphic", "<style:graphic-properties" + gp + "/>", "gr") + "\"";
    }
    out += name_attr(s) + position(s) + "><draw:text-box>" + text(t, st) +
           "</draw:text-box></draw:frame>";
    return;
  }
  std::string geometry;
  // A missing preset looks up "rect", so plain untitled shapes without text become ODF rectangles.
  auto it = odf_presets().find(prst.empty() ? std::string_view("rect") : prst);
  if (it != odf_presets().end()) {
    geometry = " draw:type=\"" + it->second + "\"";
  } else if (geom["paths"].is_array() && !geom["paths"].array.empty()) {
    // Custom outlines: each path's commands in its own coordinate space, scaled to the first.
    const auto& paths = geom["paths"].array;
    // The first path's size sets the view box, at least 1×1. Every later path is scaled into it.
    double vw = std::max(1.0, paths[0].number_or("w", 0)),
           vh = std::max(1.0, paths[0].number_or("h", 0));
    std::string d;
    for (const JsonValue& path : paths) {
      // A path with no width or height is left unscaled on that axis. Example: a view box 200 wide
      // with a path 100 wide gives sx = 2.
      double sx = path.number_or("w", 0) > 0 ? vw / path.number_or("w", 0) : 1;
      double sy = path.number_or("h", 0) > 0 ? vh / path.number_or("h", 0) : 1;
      double px = 0, py = 0;
      for (const JsonValue& cmd : path["cmds"].array) {
        const auto& a = cmd.array;
        if (a.empty()) continue;
        const std::string& op = a[0].str();
        // Coordinates are rounded to whole units because the enhanced path is written with "%.0f".
        auto xy = [&](std::size_t i) {
          return fmt("%.0f", a[i].num() * sx) + " " + fmt("%.0f", a[i + 1].num() * sy) + " ";
        };
        if ((op == "M" || op == "L") && a.size() >= 3) {
          d += op + " " + xy(1);
          px = a[1].num() * sx, py = a[2].num() * sy;
        } else if (op == "C" && a.size() >= 7) {
          d += "C " + xy(1) + xy(3) + xy(5);
          px = a[5].num() * sx, py = a[6].num() * sy;
        } else if (op == "Q" && a.size() >= 5) {
          d += "Q " + xy(1) + xy(3);
          px = a[3].num() * sx, py = a[4].num() * sy;
        } else if (op == "A" && a.size() >= 5) {
          // An arc from the pen along an ellipse of radii wR, hR: its end point.
          double wr = a[1].num() * sx, hr = a[2].num() * sy;
          // The start angle and the swing come in degrees and are converted here.
          double st0 = a[3].num() * kPi / 180, sw = a[4].num() * kPi / 180;
          // The pen is taken to lie on the ellipse at the start angle, which fixes the ellipse's
          // centre.
          double cx = px - wr * std::cos(st0), cy = py - hr * std::sin(st0);
          // The arc is drawn as straight segments, each no wider than 22.5°. Example: a 90° swing
          // gives 4 segments, and a 10° swing gives 1.
          double steps = std::max(1.0, std::ceil(std::fabs(sw) / (kPi / 8)));
          for (int i = 1; i <= static_cast<int>(steps); ++i) {
            double ang = st0 + sw * i / steps;
            d += "L " + fmt("%.0f", cx + wr * std::cos(ang)) + " " +
                 fmt("%.0f", cy + hr * std::sin(ang)) + " ";
          }
          px = cx + wr * std::cos(st0 + sw), py = cy + hr * std::sin(st0 + sw);
        } else if (op == "Z") {
          d += "Z ";
        }
      }
      // Each subpath ends with N. F (no fill) is added unless the path's fill flag is true. S (no
      // stroke) is added only when stroke is present and false.
      if (!path["fill"].boolean) d += "F ";
      if (path.has("stroke") && !path["stroke"].boolean) d += "S ";
      d += "N ";
    }
    // The custom outline uses the non-primitive type, with the path commands as built above.
    geometry = " svg:viewBox=\"0 0 " + fmt("%.0f", vw) + " " + fmt("%.0f", vh) +
               "\" draw:type=\"non-primitive\" draw:enhanced-path=\"" + d + "\"";
  } else {
    // With no ODF preset and no paths, the shape falls back to a rectangle and the loss is
    // reported once.
    geometry = " draw:type=\"rectangle\"";
    report_once("slides.odp.preset", "Shapes ODF has no outline for are written as rectangles.");
  }
  // Flips are written as mirror flags on the geometry, so the outline itself is never rewritten.
  if (s["flipH"].boolean) geometry += " draw:mirror-horizontal=\"true\"";
  if (s["flipV"].boolean) geometry += " draw:mirror-vertical=\"true\"";
  out += "<draw:custom-shape draw:style-name=\"" +
         st.get("graphic", "<style:graphic-properties" + gp + "/>", "gr") + "\"" + name_attr(s) +
         position(s) + ">" + text(t, st) + "<draw:enhanced-geometry" + geometry +
         "/></draw:custom-shape>";
}

// Both document roots share these declarations. The loext namespace carries the text opacity
// written by text_props.
constexpr const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\""
    " xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\""
    " office:version=\"1.3\"";

// Masters are built first, so every layout index a slide uses has a name before the pages refer to
// it. styles.xml is put together last, so it holds every named style and picture gathered while
// writing masters and pages.
Result<Bytes> OdpWriter::write(bool template_form) {
  // Master-page styles belong to styles.xml and page styles to content.xml, so each part has its
  // own StyleBook.
  StyleBook content("a"), master_styles("m");
  const JsonValue& size = model_["size"];
  // Page size in EMU. The defaults 9144000×6858000 are written as 25.4000cm × 19.0500cm.
  double page_w = size.number_or("cx", 9144000), page_h = size.number_or("cy", 6858000);
  const auto& layouts = model_["layouts"].array;

  // Master pages: one for each layout a slide uses, with the drawings behind its slides.
  std::map<long long, std::string> master_of;
  std::string masters;
  const auto& slides = model_["slides"].array;
  for (const JsonValue& slide : slides) {
    // Slides without a layout count as layout 0. Masters are named M1, M2, … in the order layouts
    // are first used.
    long long l = static_cast<long long>(slide.number_or("layout", 0));
    if (master_of.count(l)) continue;
    std::string name = "M" + std::to_string(master_of.size() + 1);
    master_of[l] = name;
    // A layout index outside the layouts array still gets a master page, but one with no drawings
    // and no display name.
    const JsonValue* layout =
        l >= 0 && l < static_cast<long long>(layouts.size()) ? &layouts[l] : nullptr;
    std::string display(layout ? layout->string_or("name") : "");
    std::string shapes;
    if (layout) {
      for (const JsonValue& s : (*layout)["masterDecor"].array)
        shape(s, master_styles, shapes, true);
      for (const JsonValue& s : (*layout)["decor"].array) shape(s, master_styles, shapes, true);
    }
    // The master's background is taken from the first slide that uses this layout.
    std::string dp = master_styles.get("drawing-page",
                                       "<style:drawing-page-properties" + fill_props(slide["bg"]) +
                                           " presentation:background-visible=\"true\" "
                                           "presentation:background-objects-visible=\"true\"/>",
                                       "dp");
    // Every master page uses the single page layout PM1 defined below.
    masters += "<style:master-page style:name=\"" + name + "\"" +
               (display.empty() ? "" : " style:display-name=\"" + esc(display) + "\"") +
               " style:page-layout-name=\"PM1\" draw:style-name=\"" + dp + "\">" + shapes +
               "</style:master-page>";
  }

  std::string pages;
  int number = 0;
  for (const JsonValue& slide : slides) {
    ++number;
    // Master objects stay visible unless the slide explicitly sets showMasterSp to false.
    std::string props =
        fill_props(slide["bg"]) + " presentation:background-visible=\"true\"" +
        " presentation:background-objects-visible=\"" +
        (slide.has("showMasterSp") && !slide["showMasterSp"].boolean ? "false" : "true") + "\"";
    if (slide["hidden"].boolean) props += " presentation:visibility=\"hidden\"";
    if (slide["transition"].is_object())
      report_once("slides.odp.transition", "Slide transitions are not written.");
    // Slides with equal background and visibility settings share one drawing-page style.
    std::string dp =
        content.get("drawing-page", "<style:drawing-page-properties" + props + "/>", "dp");
    long long l = static_cast<long long>(slide.number_or("layout", 0));
    // Pages are named page1, page2, … in slide order. Every layout index was registered in the
    // first loop, so the master lookup always finds a name.
    pages += "<draw:page draw:name=\"page" + std::to_string(number) + "\" draw:style-name=\"" + dp +
             "\" draw:master-page-name=\"" + master_of[l] + "\">";
    for (const JsonValue& s : slide["shapes"].array) shape(s, content, pages, false);
    if (std::string_view notes = slide.string_or("notes"); !notes.empty()) {
      // The thumbnail and notes frame are placed at fixed fractions of the slide size.
      pages += "<presentation:notes><draw:page-thumbnail draw:page-number=\"" +
               std::to_string(number) + "\" presentation:class=\"page\" svg:x=\"" +
               cm(page_w * 0.12) + "\" svg:y=\"" + cm(page_h * 0.1) + "\" svg:width=\"" +
               cm(page_w * 0.76) + "\" svg:height=\"" + cm(page_h * 0.76) +
               "\"/><draw:frame presentation:class=\"notes\" svg:x=\"" + cm(page_w * 0.1) +
               "\" svg:y=\"" + cm(page_h * 0.95) + "\" svg:width=\"" + cm(page_w * 0.8) +
               "\" svg:height=\"" + cm(page_h * 0.9) + "\"><draw:text-box>";
      std::size_t from = 0;
      // Each newline starts a new paragraph. "a\nb" gives two paragraphs, and a trailing newline
      // adds a final empty one.
      while (from <= notes.size()) {
        std::size_t nl = notes.find('\n', from);
        std::string_view line_text =
            notes.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        pages += "<text:p>";
        run_text(line_text, pages);
        pages += "</text:p>";
        if (nl == std::string_view::npos) break;
        from = nl + 1;
      }
      pages += "</draw:text-box></draw:frame></presentation:notes>";
    }
    pages += "</draw:page>";
  }

  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Page styles go into content.xml's automatic styles, ahead of the pages that use them.
  std::string content_xml = head + "<office:document-content" + kNamespaces +
                            "><office:automatic-styles>" + content.xml() +
                            "</office:automatic-styles><office:body><office:presentation>" + pages +
                            "</office:presentation></office:body></office:document-content>";
  // The page layout has zero margins and the model's slide size. Landscape is chosen when width is
  // at least height, so a square slide is landscape.
  std::string page_layout =
      "<style:page-layout style:name=\"PM1\"><style:page-layout-properties "
      "fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\" fo:margin-left=\"0cm\" "
      "fo:margin-right=\"0cm\" fo:page-width=\"" +
      cm(page_w) + "\" fo:page-height=\"" + cm(page_h) + "\" style:print-orientation=\"" +
      (page_w >= page_h ? "landscape" : "portrait") + "\"/></style:page-layout>";
  // styles.xml carries the named drawing styles, the page layout with the master styles, and the
  // master pages.
  std::string styles_xml = head + "<office:document-styles" + kNamespaces + "><office:styles>" +
                           office_styles_ + "</office:styles><office:automatic-styles>" +
                           page_layout + master_styles.xml() +
                           "</office:automatic-styles><office:master-styles>" + masters +
                           "</office:master-styles></office:document-styles>";

  // template_form changes only the media type written into mimetype and the manifest.
  std::string mime = template_form ? "application/vnd.oasis.opendocument.presentation-template"
                                   : "application/vnd.oasis.opendocument.presentation";
  std::string manifest =
      head +
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
      "manifest:version=\"1.3\" manifest:media-type=\"" +
      mime +
      "\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
      "manifest:media-type=\"text/xml\"/><manifest:file-entry manifest:full-path=\"styles.xml\" "
      "manifest:media-type=\"text/xml\"/>";
  // The media type comes from the lowercased extension of each stored picture. Unknown extensions
  // are listed as octet streams.
  for (const auto& [name, _] : picture_bytes_) {
    std::string ext = name.substr(name.rfind('.') + 1);
    for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string type = ext == "png"                    ? "image/png"
                       : ext == "jpg" || ext == "jpeg" ? "image/jpeg"
                       : ext == "gif"                  ? "image/gif"
                       : ext == "bmp"                  ? "image/bmp"
                       : ext == "svg"                  ? "image/svg+xml"
                       : ext == "emf"                  ? "image/x-emf"
                       : ext == "wmf"                  ? "image/x-wmf"
                       : ext == "tif" || ext == "tiff" ? "image/tiff"
                                                       : "application/octet-stream";
    manifest += "<manifest:file-entry manifest:full-path=\"" + esc(name) +
                "\" manifest:media-type=\"" + type + "\"/>";
  }
  manifest += "</manifest:manifest>";

  // ODF packages start with their type, stored, so that a reader can tell them by their bytes.
  core::ZipWriter zip;
  // mimetype must be the first entry, and it is added with the same false flag that the pictures
  // use.
  zip.add("mimetype", core::as_bytes(mime), false);
  zip.add("content.xml", content_xml);
  zip.add("styles.xml", styles_xml);
  for (const auto& [name, bytes] : picture_bytes_) zip.add(name, bytes, false);
  zip.add("META-INF/manifest.xml", manifest);
  // Whatever the ZipWriter reports as a failure is returned as this function's result.
  return zip.finish();
}

}  // namespace

// Parses the model text, checks that it has a slides array, and writes the whole package. A parse
// failure is returned as it is.
Result<Bytes> write_odp(std::string_view model_json, Package& pkg, bool template_form,
                        core::Report& report) {
  KAVU_TRY(JsonValue model, parse_json(model_json, 256));
  // A model without a slides array is refused before any writing starts.
  if (!model["slides"].is_array()) return core::fail("The presentation has no slides to write.");
  OdpWriter w(model, pkg, report);
  return w.write(template_form);
}

}  // namespace kavu::slides
