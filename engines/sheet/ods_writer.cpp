/*
 * Writes a Workbook model as an OpenDocument spreadsheet package, and applies cell edits to a
 * workbook before such an export. The Writer builds content.xml, styles.xml and settings.xml.
 * collect_styles must run first, and content() calls it, so that each used cell format has a
 * "ce<n>" style and a known value kind. table() then writes columns, rows and cells and gathers
 * column and row styles in extra_, which finish() splices into the automatic styles. write_ods
 * zips these parts behind an uncompressed mimetype entry, and export_ods feeds it the result of
 * edited_workbook.
 */
#include "sheet/ods_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/xml.hpp"
#include "core/zip.hpp"
#include "sheet/ods.hpp"
#include "sheet/reader.hpp"
#include "sheet/refs.hpp"

namespace kavu::sheet {
namespace {

// Namespace declarations and the ODF version shared by the root elements of content.xml and
// styles.xml. The text starts with a space so it can be appended right after the element name.
constexpr std::string_view kNs =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\""
    " xmlns:tableooo=\"http://openoffice.org/2009/table\""
    " office:version=\"1.2\"";

// XML-escapes text. attribute selects escaping for an attribute value; callers pass false for text
// placed between tags.
std::string esc(std::string_view s, bool attribute = true) {
  std::string out;
  core::xml_escape(out, s, attribute);
  return out;
}

// Fixed-point text with at most `places` decimals, with trailing zeros and a bare point dropped:
// 12.5 prints as "12.5000" and ends as "12.5", and 3.0 ends as "3". The result also serves as the
// map key for column and row styles, so values that round alike share one style.
std::string num(double v, int places = 4) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  std::string s(buf);
  // Strips one '0' at a time and stops right after removing the point, so "100.000" ends as "100",
  // never "1".
  while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
    bool dot = s.back() == '.';
    s.pop_back();
    if (dot) break;
  }
  return s;
}

// Built-in number formats ([ECMA-376] Part 1, 18.8.30) that files name by id only.
std::string builtin_code(std::int32_t id) {
  // Ids absent from this table give an empty code, which code_of passes on unchanged.
  static const std::map<std::int32_t, std::string> kCodes = {{1, "0"},
                                                             {2, "0.00"},
                                                             {3, "#,##0"},
                                                             {4, "#,##0.00"},
                                                             {9, "0%"},
                                                             {10, "0.00%"},
                                                             {11, "0.00E+00"},
                                                             {12, "# ?/?"},
                                                             {13,
                                                              "# ?"
                                                              "?/??"},
                                                             {14, "yyyy-mm-dd"},
                                                             {15, "d-mmm-yy"},
                                                             {16, "d-mmm"},
                                                             {17, "mmm-yy"},
                                                             {18, "h:mm AM/PM"},
                                                             {19, "h:mm:ss AM/PM"},
                                                             {20, "h:mm"},
                                                             {21, "h:mm:ss"},
                                                             {22, "yyyy-mm-dd h:mm"},
                                                             {37, "#,##0 ;(#,##0)"},
                                                             {38, "#,##0 ;[Red](#,##0)"},
                                                             {39, "#,##0.00;(#,##0.00)"},
                                                             {40, "#,##0.00;[Red](#,##0.00)"},
                                                             {45, "mm:ss"},
                                                             {46, "[h]:mm:ss"},
                                                             {47, "mmss.0"},
                                                             {48, "##0.0E+0"},
                                                             {49, "@"}};
  auto it = kCodes.find(id);
  return it == kCodes.end() ? std::string() : it->second;
}

// What kind of value a format code shows, for the cell's office:value-type.
enum class Shown { kNumber, kPercent, kDate, kTime };

// Maps odf_value_kind's answer for a format code to a value kind. Any answer other than date, time
// or percentage, including the answer for an empty code, makes the cell a float.
Shown shown_as(const std::string& code) {
  auto kind = odf_value_kind(code);
  return kind == "date"         ? Shown::kDate
         : kind == "time"       ? Shown::kTime
         : kind == "percentage" ? Shown::kPercent
                                : Shown::kNumber;
}

// A day number (from 1899-12-30, or 1904-01-01) as "2024-01-15T13:30:00".
std::string iso_date(double serial, bool date1904) {
  // The 1904 system counts from 1904-01-01, which is 1462 days after 1899-12-30, so the serial is
  // moved onto the 1899-12-30 basis first.
  if (date1904) serial += 1462;
  auto days = static_cast<long long>(std::floor(serial));
  // The time of day is rounded to the second. A fraction that rounds up to 86400 seconds rolls
  // into the next day, so 0.99999999 prints as the next midnight rather than as 24:00:00.
  auto secs = static_cast<long long>(std::llround((serial - static_cast<double>(days)) * 86400));
  if (secs >= 86400) ++days, secs -= 86400;
  // Civil date from days since 1970-01-01.
  long long z = days - 25569 + 719468;
  // Subtracting 146096 first makes the division round down for negative z, so days before an era's
  // start land in the earlier era.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so mp 10 and 11 are January and February of the next year. That
  // is why y gains one when m is 1 or 2.
  long long m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", y, m, d, secs / 3600,
                secs / 60 % 60, secs % 60);
  return buf;
}

// An ISO 8601 duration with hours not folded into days: 1.5 gives "PT36H00M0S" and -0.25 gives
// "-PT6H00M0S". Seconds are not padded. A fractional second above 1e-9 is appended from num(frac,
// 6) with its leading zero dropped, so 0.25 s adds ".25".
std::string iso_duration(double days) {
  bool negative = days < 0;
  double secs_total = std::fabs(days) * 86400;
  auto whole = static_cast<long long>(std::floor(secs_total));
  double frac = secs_total - static_cast<double>(whole);
  char buf[160];
  std::snprintf(buf, sizeof buf, "%sPT%lldH%02lldM%02lld", negative ? "-" : "", whole / 3600,
                whole / 60 % 60, whole % 60);
  std::string out(buf);
  if (frac > 1e-9) out += num(frac, 6).substr(1);
  return out + "S";
}

// Turns one border edge into ODF's "width kind colour" shorthand. A missing or "none" style gives
// "none", and a missing colour becomes #000000. For example, mediumDashed with colour c gives
// "1.76pt dashed c", and hair gives "0.26pt solid c".
std::string border_spec(const BorderEdge& e) {
  if (e.style.empty() || e.style == "none") return "none";
  std::string color = e.color.empty() ? "#000000" : e.color;
  std::string width = "0.74pt", kind = "solid";
  if (e.style == "medium" || e.style == "mediumDashed" || e.style == "mediumDashDot" ||
      e.style == "mediumDashDotDot")
    width = "1.76pt";
  else if (e.style == "thick")
    width = "2.49pt";
  else if (e.style == "hair")
    width = "0.26pt";
  else if (e.style == "double")
    width = "2.01pt", kind = "double";
  // Every style containing "ash" (dashed, dashDot, dashDotDot and their medium or slanted forms)
  // is drawn dashed. The second branch changes only dotted and leaves hair solid.
  if (e.style.find("ash") != std::string::npos)
    kind = "dashed";
  else if (e.style == "dotted" || e.style == "hair")
    kind = e.style == "dotted" ? "dotted" : kind;
  return width + " " + kind + " " + color;
}

// The cell's text as paragraphs, with the runs of spaces and the tabs ODF text must mark.
void paragraphs(std::string& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    // Each '\n' starts a new text:p, so a trailing newline yields a final empty paragraph.
    auto end = text.find('\n', start);
    auto line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += "<text:p>";
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '\t') {
        out += "<text:tab/>";
        ++i;
      } else if (line[i] == ' ') {
        // In a run of n spaces after other text, the first space stays literal and the rest become
        // one text:s mark. At a line's start every space is marked. So "a   b" gives "a <text:s
        // text:c=\"2\"/>b" and "  x" gives "<text:s text:c=\"2\"/>x".
        std::size_t j = i;
        while (j < line.size() && line[j] == ' ') ++j;
        std::size_t n = j - i;
        bool keep_first = i > 0;  // one space between words needs no mark
        if (keep_first) out += ' ', --n;
        if (n == 1)
          out += "<text:s/>";
        else if (n > 1)
          out += "<text:s text:c=\"" + std::to_string(n) + "\"/>";
        i = j;
      } else {
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        core::xml_escape(out, line.substr(i, j - i), false);
        i = j == i ? i + 1 : j;
      }
    }
    out += "</text:p>";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// "Sheet!$A$1:$B$2" (a name's plain reference) as ODF's cell range address.
std::string range_address(const std::string& value) {
  // Accepts only a result of the form "of:=[...]" whose sole ']' is its last character, and
  // returns the text between the brackets. A function, an operator or a second reference gives an
  // empty string, which callers take to mean "not a plain range". Seven characters is the shortest
  // accepted form, with one character inside the brackets.
  auto f = odf_formula(value);
  if (f.size() < 7 || f.compare(0, 5, "of:=[") != 0 || f.back() != ']' ||
      f.find(']') != f.size() - 1)
    return {};
  return f.substr(5, f.size() - 6);
}

// Builds the package's XML parts from one workbook and holds it by reference, so the workbook must
// outlive the Writer. finish() must receive the output of content(). styles() declares every font
// recorded so far, so calling it after content() also covers the fonts of the cell styles.
class Writer {
 public:
  explicit Writer(const Workbook& book) : book_(book) {}

  // Only worksheets become tables. Each table's style name uses the sheet's index in book_.sheets,
  // which matches the ta<i> styles collect_styles writes for every sheet. The column and row
  // styles made while writing tables are not yet in the returned text.
  std::string content() {
    collect_styles();
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content";
    out.append(kNs);
    out += "><office:font-face-decls>" + font_faces() +
           "</office:font-face-decls><office:automatic-styles>";
    out += automatic_;
    out += "</office:automatic-styles><office:body><office:spreadsheet>";
    for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
      if (book_.sheets[i].kind != "worksheet") continue;
      table(out, static_cast<std::int32_t>(i));
    }
    names(out);
    filters(out);
    out += "</office:spreadsheet></office:body></office:document-content>";
    return out;
  }

  // Declares a default cell style from the first font, when there is one, and an empty Default
  // style that every ce style names as its parent.
  std::string styles() {
    std::string base =
        book_.styles.fonts.empty() ? std::string() : font_properties(book_.styles.fonts[0]);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles";
    out.append(kNs);
    out += "><office:font-face-decls>" + font_faces() + "</office:font-face-decls><office:styles>";
    out +=
        "<style:default-style style:family=\"table-cell\"><style:text-properties" + base +
        "/></style:default-style><style:style style:name=\"Default\" style:family=\"table-cell\"/>";
    out += "</office:styles></office:document-styles>";
    return out;
  }

  // Per-worksheet view settings. A frozen pane becomes split mode 2 at the frozen column and row
  // counts, and the grid-line flag is carried over.
  std::string settings() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings"
        " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.2\">"
        "<office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
        "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
        "<config:config-item config:name=\"ViewId\" "
        "config:type=\"string\">view1</config:config-item>"
        "<config:config-item-map-named config:name=\"Tables\">";
    auto item = [](std::string_view name, std::string_view type, std::string_view value) {
      return "<config:config-item config:name=\"" + std::string(name) + "\" config:type=\"" +
             std::string(type) + "\">" + std::string(value) + "</config:config-item>";
    };
    std::string active;
    for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
      const auto& s = book_.sheets[i];
      if (s.kind != "worksheet") continue;
      // active first takes the first worksheet's name and is replaced by a later worksheet whose
      // index equals active_sheet. An active_sheet that points at a non-worksheet leaves the first
      // worksheet active.
      if (active.empty() || static_cast<std::int32_t>(i) == book_.active_sheet) active = s.name;
      out += "<config:config-item-map-entry config:name=\"" + esc(s.name) + "\">";
      auto cols = std::to_string(s.frozen_cols), rows = std::to_string(s.frozen_rows);
      out += item("HorizontalSplitMode", "short", s.frozen_cols > 0 ? "2" : "0");
      out += item("VerticalSplitMode", "short", s.frozen_rows > 0 ? "2" : "0");
      out += item("HorizontalSplitPosition", "int", cols);
      out += item("VerticalSplitPosition", "int", rows);
      out += item("ActiveSplitRange", "short", "2");
      out += item("PositionLeft", "int", "0");
      out += item("PositionRight", "int", cols);
      out += item("PositionTop", "int", "0");
      out += item("PositionBottom", "int", rows);
      out += item("ShowGrid", "boolean", s.grid_lines ? "true" : "false");
      out += "</config:config-item-map-entry>";
    }
    out +=
        "</config:config-item-map-named>" + item("ActiveTable", "string", esc(active, false)) +
        "</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>"
        "</office:settings></office:document-settings>";
    return out;
  }

 private:
  // A workbook's own format codes win over the built-in table. An id found in neither gives an
  // empty code.
  std::string code_of(std::int32_t num_fmt) const {
    if (auto it = book_.styles.num_fmts.find(num_fmt); it != book_.styles.num_fmts.end())
      return it->second;
    return builtin_code(num_fmt);
  }

  // Indices out of range, negatives included, fall back to a default Xf, so callers need no bounds
  // check.
  const Xf& xf(std::int32_t i) const {
    static const Xf kPlain;
    return i >= 0 && static_cast<std::size_t>(i) < book_.styles.xfs.size()
               ? book_.styles.xfs[static_cast<std::size_t>(i)]
               : kPlain;
  }

  // Text attributes for one font, returned as an attribute string that begins with a space. The
  // font name is also recorded in fonts_ so that font_faces() declares it. Any underline other
  // than none is solid, and it is double when the underline name contains "ouble".
  std::string font_properties(const Font& f) {
    std::string out;
    fonts_.insert(f.name);
    out += " style:font-name=\"" + esc(f.name) + "\" fo:font-size=\"" + num(f.size, 2) + "pt\"";
    if (f.bold) out += " fo:font-weight=\"bold\"";
    if (f.italic) out += " fo:font-style=\"italic\"";
    if (f.strike)
      out += " style:text-line-through-style=\"solid\" style:text-line-through-type=\"single\"";
    if (!f.underline.empty() && f.underline != "none") {
      out +=
          " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
          "style:text-underline-color=\"font-color\"";
      if (f.underline.find("ouble") != std::string::npos)
        out += " style:text-underline-type=\"double\"";
    }
    if (!f.color.empty()) out += " fo:color=\"" + esc(f.color) + "\"";
    return out;
  }

  // Declares each recorded font once, in sorted order because fonts_ is a set, with the family
  // name quoted inside the attribute.
  std::string font_faces() const {
    std::string out;
    for (const auto& f : fonts_)
      out += "<style:font-face style:name=\"" + esc(f) + "\" svg:font-family=\"" +
             esc("'" + f + "'") + "\"/>";
    return out;
  }

  // The automatic styles every table uses: cell styles with their data styles, column widths,
  // row heights and the tables' own (shown or hidden, tab colour).
  void collect_styles() {
    // Gathers every style index used by cells, column records and rows; a row style below zero
    // means the row has none.
    std::set<std::int32_t> used;
    for (const auto& s : book_.sheets) {
      for (const auto& c : s.cells) used.insert(c.style);
      for (const auto& c : s.cols) used.insert(c.style);
      for (const auto& r : s.rows)
        if (r.style >= 0) used.insert(r.style);
    }
    std::map<std::int32_t, std::string> data_styles;  // num_fmt id -> style name
    for (auto i : used) {
      // Style 0 and indices past the xf table get no ce style. cell_style() then returns empty for
      // them, and such cells fall back to Default.
      if (i <= 0 || static_cast<std::size_t>(i) >= book_.styles.xfs.size()) continue;
      const auto& x = xf(i);
      std::string data;
      // Each number format id becomes a data style once, shared by every ce style that uses it.
      // "-" records that odf_data_style produced nothing, so that code is not converted again and
      // no data-style-name is written.
      if (x.num_fmt != 0) {
        auto& name = data_styles[x.num_fmt];
        if (name.empty()) {
          name = "N" + std::to_string(x.num_fmt);
          auto element = odf_data_style(code_of(x.num_fmt), name);
          if (element.empty())
            name = "-";
          else
            automatic_ += element;
        }
        if (name != "-") data = name;
      }
      automatic_ += "<style:style style:name=\"ce" + std::to_string(i) +
                    "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
      if (!data.empty()) automatic_ += " style:data-style-name=\"" + data + "\"";
      automatic_ += "><style:table-cell-properties";
      // Negative fill, border and font indices become huge when cast to size_t, so the same bounds
      // test rejects them.
      if (static_cast<std::size_t>(x.fill) < book_.styles.fills.size()) {
        const auto& fill = book_.styles.fills[static_cast<std::size_t>(x.fill)];
        // gray125 and none draw nothing. A solid fill takes its foreground colour first and other
        // patterns their background first, each falling back to the other colour.
        if (!fill.pattern.empty() && fill.pattern != "none" && fill.pattern != "gray125") {
          auto color = fill.pattern == "solid" ? (fill.fg.empty() ? fill.bg : fill.fg)
                                               : (fill.bg.empty() ? fill.fg : fill.bg);
          if (!color.empty()) automatic_ += " fo:background-color=\"" + esc(color) + "\"";
        }
      }
      if (static_cast<std::size_t>(x.border) < book_.styles.borders.size()) {
        const auto& b = book_.styles.borders[static_cast<std::size_t>(x.border)];
        std::pair<const char*, const BorderEdge*> edges[] = {{"fo:border-left", &b.left},
                                                             {"fo:border-right", &b.right},
                                                             {"fo:border-top", &b.top},
                                                             {"fo:border-bottom", &b.bottom}};
        for (auto [attr, edge] : edges) {
          if (edge->style.empty()) continue;
          automatic_ += std::string(" ") + attr + "=\"" + esc(border_spec(*edge)) + "\"";
          if (edge->style == "double")
            automatic_ += std::string(" style:border-line-width-") + (attr + 10) +
                          "=\"0.035cm 0.035cm 0.035cm\"";
        }
      }
      if (!x.v_align.empty()) {
        // Excel's center maps to ODF's middle and top stays top. Every other value, including
        // justify and distributed, becomes bottom.
        auto v = x.v_align == "center" ? "middle" : x.v_align == "top" ? "top" : "bottom";
        automatic_ += std::string(" style:vertical-align=\"") + v + "\"";
      }
      if (x.wrap) automatic_ += " fo:wrap-option=\"wrap\"";
      if (x.shrink) automatic_ += " style:shrink-to-fit=\"true\"";
      // Angles 1..90 pass unchanged and 91..180 become 360 - (r - 90), so 135 gives 315 and 180
      // gives 270. An angle of 0, or one above 180, writes no rotation.
      if (x.rotation > 0 && x.rotation <= 180) {
        // Excel counts 91..180 as downward angles.
        auto deg = x.rotation > 90 ? 360 - (x.rotation - 90) : x.rotation;
        automatic_ += " style:rotation-angle=\"" + std::to_string(deg) + "\"";
      }
      // A fixed alignment needs text-align-source "fix" on the cell properties as well as
      // fo:text-align in the paragraph properties written next.
      if (!x.h_align.empty() && x.h_align != "general")
        automatic_ += " style:text-align-source=\"fix\"";
      automatic_ += "/>";
      if (!x.h_align.empty() && x.h_align != "general") {
        // right becomes end; center and centerContinuous become center; justify and distributed
        // become justify; left, fill and any other value become start.
        auto h = x.h_align == "center" || x.h_align == "centerContinuous" ? "center"
                 : x.h_align == "right"                                   ? "end"
                 : x.h_align == "justify" || x.h_align == "distributed"   ? "justify"
                                                                          : "start";
        automatic_ += std::string("<style:paragraph-properties fo:text-align=\"") + h + "\"";
        // Each indent level counts as three points, converted at 0.3528 mm a point, so indent 2
        // gives "2.12mm".
        if (x.indent > 0)
          automatic_ += " fo:margin-left=\"" + num(x.indent * 0.3528 * 3, 2) + "mm\"";
        automatic_ += "/>";
      }
      if (static_cast<std::size_t>(x.font) < book_.styles.fonts.size())
        automatic_ += "<style:text-properties" +
                      font_properties(book_.styles.fonts[static_cast<std::size_t>(x.font)]) + "/>";
      automatic_ += "</style:style>";
      // Only the styles written here enter styled_. shown_ keeps the value kind that write_cell
      // uses to pick office:value-type for numbers.
      styled_.insert(i);
      shown_[i] = x.num_fmt == 0 ? Shown::kNumber : shown_as(code_of(x.num_fmt));
    }
    // Every sheet gets a ta<i> style keyed by its index, worksheet or not. Only a state of exactly
    // "visible" is displayed.
    for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
      const auto& s = book_.sheets[i];
      automatic_ += "<style:style style:name=\"ta" + std::to_string(i) +
                    "\" style:family=\"table\"><style:table-properties table:display=\"" +
                    std::string(s.state == "visible" ? "true" : "false") + "\"";
      if (!s.tab_color.empty()) automatic_ += " tableooo:tab-color=\"" + esc(s.tab_color) + "\"";
      automatic_ += "/></style:style>";
    }
  }

  // Column styles are shared by width rounded to three decimals. Each name uses the map's size
  // after insertion, so the styles are co1, co2 and so on. A width of 8.43 characters gives
  // (8.43*7+5)/96, written as "0.6668in".
  std::string column_style(double width_chars) {
    auto key = num(width_chars, 3);
    auto& name = col_styles_[key];
    if (name.empty()) {
      name = "co" + std::to_string(col_styles_.size());
      // Characters of the default font's digit width (7 px) and its padding, at 96 px an inch.
      double inches = std::max(0.0, width_chars * 7 + 5) / 96;
      extra_ += "<style:style style:name=\"" + name +
                "\" style:family=\"table-column\"><style:table-column-properties "
                "fo:break-before=\"auto\" style:column-width=\"" +
                num(inches, 4) + "in\"/></style:style>";
    }
    return name;
  }

  // Row styles are shared by height rounded to two decimals, and that rounded text is also the
  // height written: 15 points gives style:row-height="15pt".
  std::string row_style(double points) {
    auto key = num(points, 2);
    auto& name = row_styles_[key];
    if (name.empty()) {
      name = "ro" + std::to_string(row_styles_.size());
      extra_ +=
          "<style:style style:name=\"" + name +
          "\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"" + key +
          "pt\" style:use-optimal-row-height=\"false\" fo:break-before=\"auto\"/></style:style>";
    }
    return name;
  }

  // Empty for any style that collect_styles did not write; callers then write no style attribute.
  std::string cell_style(std::int32_t s) const {
    return styled_.count(s) ? "ce" + std::to_string(s) : std::string();
  }

  void table(std::string& out, std::int32_t index) {
    // sheet_ must be set before any cell is written, since write_cell passes it to resolve_tables.
    sheet_ = index;
    const auto& s = book_.sheets[static_cast<std::size_t>(index)];
    std::string body;
    body += "<table:table table:name=\"" + esc(s.name) + "\" table:style-name=\"ta" +
            std::to_string(index) + "\"";
    for (const auto& n : book_.names) {
      // Each print-area name scoped to this sheet has its comma-separated parts converted and
      // joined by spaces. A part that is not one plain range is dropped.
      if (n.name == "_xlnm.Print_Area" && n.sheet == index) {
        std::string ranges;
        for (std::size_t start = 0; start <= n.value.size();) {
          auto comma = n.value.find(',', start);
          auto part =
              n.value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
          auto a = range_address(part);
          if (!a.empty()) ranges += (ranges.empty() ? "" : " ") + a;
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        if (!ranges.empty()) body += " table:print-ranges=\"" + esc(ranges) + "\"";
      }
    }
    body += ">";
    // Columns: every one up to the last used, in runs of the same width, visibility and style.
    std::int32_t last_col = 0;
    for (const auto& c : s.cells) last_col = std::max(last_col, c.col);
    for (const auto& m : s.merges) last_col = std::max(last_col, m.c2);
    for (const auto& c : s.cols)
      if (c.min < kMaxCols) last_col = std::max(last_col, std::min(c.max, kMaxCols - 1));
    // A sheet without a default width uses its base width plus 0.71.
    double default_width = s.default_col_width > 0 ? s.default_col_width : s.base_col_width + 0.71;
    struct ColInfo {
      double width;
      bool hidden;
      std::int32_t style;
      bool operator==(const ColInfo&) const = default;
    };
    std::vector<ColInfo> cols(static_cast<std::size_t>(last_col) + 1,
                              ColInfo{default_width, false, 0});
    // Later column records overwrite earlier ones where they overlap. A record width of zero or
    // less keeps the default width.
    for (const auto& c : s.cols)
      for (auto k = std::max(0, c.min); k <= std::min(c.max, last_col); ++k)
        cols[static_cast<std::size_t>(k)] = {c.width > 0 ? c.width : default_width, c.hidden,
                                             c.style};
    // Adjacent equal columns collapse into one element. For example, widths 10, 10 and 10 followed
    // by the default give two elements, the first with number-columns-repeated 3.
    for (std::size_t k = 0; k < cols.size();) {
      std::size_t j = k;
      while (j < cols.size() && cols[j] == cols[k]) ++j;
      body += "<table:table-column table:style-name=\"" + column_style(cols[k].width) + "\"";
      if (j - k > 1) body += " table:number-columns-repeated=\"" + std::to_string(j - k) + "\"";
      if (cols[k].hidden) body += " table:visibility=\"collapse\"";
      auto cs = cell_style(cols[k].style);
      if (!cs.empty()) body += " table:default-cell-style-name=\"" + cs + "\"";
      body += "/>";
      k = j;
    }
    // Rows: those with cells, sizes or merges; gaps as repeated empty rows.
    std::map<std::int32_t, const Row*> rows;
    // rows indexes the row records by row. by_row gets an entry for every row that must be
    // written, and std::map keeps those rows ascending so gaps can be counted.
    for (const auto& r : s.rows) rows[r.index] = &r;
    std::map<std::int32_t, std::vector<const Cell*>> by_row;
    for (const auto& c : s.cells) by_row[c.row].push_back(&c);
    // Merged areas: the first cell spans, the others are covered.
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>> spans;
    std::set<std::pair<std::int32_t, std::int32_t>> covered;
    for (const auto& m : s.merges) {
      spans[{m.r1, m.c1}] = {m.r2 - m.r1 + 1, m.c2 - m.c1 + 1};
      // A covered row gets an entry even without cells, so its covered cells are written. Each
      // merge writes at most 10000 rows of covered cells.
      for (auto r = m.r1; r <= m.r2 && r - m.r1 < 10000; ++r) {
        by_row[r];
        for (auto c = m.c1; c <= m.c2; ++c)
          if (r != m.r1 || c != m.c1) covered.insert({r, c});
      }
      // The anchor row is ensured separately, so it exists even when the rows loop does not run.
      by_row[m.r1];
    }
    for (const auto& [r, _] : rows) by_row[r];
    std::int32_t next = 0;
    for (auto& [r, cells] : by_row) {
      // Rows skipped between two written rows become one repeated empty row, which keeps later
      // rows at their index.
      if (r > next) body += empty_rows(r - next);
      auto row_it = rows.find(r);
      const Row* row = row_it == rows.end() ? nullptr : row_it->second;
      body += "<table:table-row";
      if (row && row->height > 0) body += " table:style-name=\"" + row_style(row->height) + "\"";
      if (row && row->hidden) body += " table:visibility=\"collapse\"";
      if (row && row->style >= 0 && !cell_style(row->style).empty())
        body += " table:default-cell-style-name=\"" + cell_style(row->style) + "\"";
      body += ">";
      // Within a row, cells, covered positions and merge anchors are merged by column. try_emplace
      // keeps an existing cell and adds a null entry where only the merge needs a cell element.
      std::map<std::int32_t, const Cell*> at;
      for (auto* c : cells) at[c->col] = c;
      for (auto it = covered.lower_bound({r, 0}); it != covered.end() && it->first == r; ++it)
        at.try_emplace(it->second, nullptr);
      for (auto it = spans.lower_bound({r, 0}); it != spans.end() && it->first.first == r; ++it)
        at.try_emplace(it->first.second, nullptr);
      std::int32_t col = 0;
      for (auto& [c, cell] : at) {
        // Columns between entries become empty cells, repeated when the gap is more than one.
        if (c > col)
          body += c - col > 1 ? "<table:table-cell table:number-columns-repeated=\"" +
                                    std::to_string(c - col) + "\"/>"
                              : std::string("<table:table-cell/>");
        bool is_covered = covered.count({r, c}) > 0;
        write_cell(body, cell, is_covered, spans, r, c);
        col = c + 1;
      }
      // A row record with no cells and no merge still needs one cell element.
      if (at.empty()) body += "<table:table-cell/>";
      body += "</table:table-row>";
      next = r + 1;
    }
    // A sheet with nothing to write still gets one row holding one cell.
    if (by_row.empty()) body += "<table:table-row><table:table-cell/></table:table-row>";
    body += "</table:table>";
    out += body;
  }

  // Writes n empty rows as one element. n is at least one, since the caller calls this only when r
  // exceeds next.
  static std::string empty_rows(std::int32_t n) {
    std::string out = "<table:table-row";
    if (n > 1) out += " table:number-rows-repeated=\"" + std::to_string(n) + "\"";
    return out + "><table:table-cell/></table:table-row>";
  }

  // Writes one cell element. A null cell stands for a merge anchor or a covered position and gets
  // only its tag and spans. A covered cell never carries spans.
  void write_cell(std::string& out, const Cell* cell, bool is_covered,
                  const std::map<std::pair<std::int32_t, std::int32_t>,
                                 std::pair<std::int32_t, std::int32_t>>& spans,
                  std::int32_t r, std::int32_t c) {
    const char* tag = is_covered ? "table:covered-table-cell" : "table:table-cell";
    out += "<";
    out += tag;
    if (cell) {
      auto cs = cell_style(cell->style);
      if (!cs.empty()) out += " table:style-name=\"" + cs + "\"";
    }
    if (auto sp = spans.find({r, c}); sp != spans.end() && !is_covered) {
      out += " table:number-columns-spanned=\"" + std::to_string(sp->second.second) +
             "\" table:number-rows-spanned=\"" + std::to_string(sp->second.first) + "\"";
    }
    if (!cell) {
      out += "/>";
      return;
    }
    if (!cell->formula.empty()) {
      // Structured table references are resolved for this sheet and cell before conversion to
      // OpenFormula. An array formula takes its matrix size from array_ref, so A1:B3 spans 2
      // columns and 3 rows; a reference that does not parse adds nothing.
      auto formula = resolve_tables(cell->formula, book_, sheet_, r, c);
      out += " table:formula=\"" + esc(odf_formula(formula)) + "\"";
      if (cell->array && !cell->array_ref.empty()) {
        CellRef a, b;
        if (parse_range_ref(cell->array_ref, a, b))
          out += " table:number-matrix-columns-spanned=\"" + std::to_string(b.col - a.col + 1) +
                 "\" table:number-matrix-rows-spanned=\"" + std::to_string(b.row - a.row + 1) +
                 "\"";
      }
    }
    std::string shown;
    switch (cell->type) {
      case CellType::kDate:
        // An ISO date as the file gave it ("2024-01-15T13:30:00").
        out += " office:value-type=\"date\" office:date-value=\"" + esc(cell->text) +
               "\" calcext:value-type=\"date\"";
        shown = cell->text;
        break;
      case CellType::kNumber: {
        // The value kind comes from the cell's style as collect_styles recorded it; an unwritten
        // style gives a float. The paragraph always shows the number in format_double form, not
        // through the format code.
        auto kind = shown_.count(cell->style) ? shown_[cell->style] : Shown::kNumber;
        if (kind == Shown::kDate) {
          out += " office:value-type=\"date\" office:date-value=\"" +
                 iso_date(cell->number, book_.date1904) + "\"";
          out += " calcext:value-type=\"date\"";
        } else if (kind == Shown::kTime) {
          out += " office:value-type=\"time\" office:time-value=\"" + iso_duration(cell->number) +
                 "\"";
          out += " calcext:value-type=\"time\"";
        } else {
          const char* type = kind == Shown::kPercent ? "percentage" : "float";
          out += std::string(" office:value-type=\"") + type + "\" office:value=\"" +
                 core::format_double(cell->number) + "\" calcext:value-type=\"" + type + "\"";
        }
        shown = core::format_double(cell->number);
        break;
      }
      case CellType::kBool:
        out += std::string(" office:value-type=\"boolean\" office:boolean-value=\"") +
               (cell->number != 0 ? "true" : "false") + "\" calcext:value-type=\"boolean\"";
        shown = cell->number != 0 ? "TRUE" : "FALSE";
        break;
      case CellType::kError:
        // Errors carry an empty string value and the calcext error type, with the error text as
        // the shown paragraph.
        out +=
            " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"";
        shown = cell->text;
        break;
      case CellType::kString:
        if (cell->number < 0 && cell->formula.empty()) break;  // a blank that only carries a format
        out += " office:value-type=\"string\" calcext:value-type=\"string\"";
        shown = cell->text;
        break;
    }
    out += ">";
    // Empty shown text writes no paragraph, so blank strings and format-only blanks give an empty
    // cell element.
    if (!shown.empty()) paragraphs(out, shown);
    out += "</";
    out += tag;
    out += ">";
  }

  // Only workbook-wide names outside the _xlnm. set are written. A plain single range becomes a
  // named-range whose base cell is its start. Anything else becomes a named-expression based at A1
  // of the first worksheet.
  void names(std::string& out) {
    std::string items;
    for (const auto& n : book_.names) {
      if (n.name.rfind("_xlnm.", 0) == 0 || n.sheet >= 0) continue;
      auto address = range_address(n.value);
      if (!address.empty()) {
        // With no colon, substr(0, npos) keeps the whole address, so a single-cell name is its own
        // base.
        auto colon = address.find(':');
        items += "<table:named-range table:name=\"" + esc(n.name) +
                 "\" table:base-cell-address=\"" + esc(address.substr(0, colon)) +
                 "\" table:cell-range-address=\"" + esc(address) + "\"/>";
      } else {
        auto first = std::find_if(book_.sheets.begin(), book_.sheets.end(),
                                  [](const Sheet& s) { return s.kind == "worksheet"; });
        std::string base = first == book_.sheets.end() ? "$Sheet1.$A$1"
                                                       : "$" + quoted_sheet(first->name) + ".$A$1";
        items += "<table:named-expression table:name=\"" + esc(n.name) +
                 "\" table:base-cell-address=\"" + esc(base) + "\" table:expression=\"" +
                 esc(odf_formula(n.value)) + "\"/>";
      }
    }
    if (!items.empty()) out += "<table:named-expressions>" + items + "</table:named-expressions>";
  }

  // Writes one unnamed database range with filter buttons for each worksheet whose auto filter has
  // r1 of 0 or more. The ranges are numbered from 0 in sheet order.
  void filters(std::string& out) {
    std::string items;
    int k = 0;
    for (const auto& s : book_.sheets) {
      if (s.auto_filter.r1 < 0 || s.kind != "worksheet") continue;
      auto q = quoted_sheet(s.name);
      items += "<table:database-range table:name=\"__Anonymous_Sheet_DB__" + std::to_string(k++) +
               "\" table:target-range-address=\"" +
               esc(q + "." + cell_name(s.auto_filter.r1, s.auto_filter.c1) + ":" + q + "." +
                   cell_name(s.auto_filter.r2, s.auto_filter.c2)) +
               "\" table:display-filter-buttons=\"true\"/>";
    }
    if (!items.empty()) out += "<table:database-ranges>" + items + "</table:database-ranges>";
  }

  // Names made only of letters, digits, '_' and non-ASCII bytes stay bare. Any other name, and an
  // empty one, is quoted with inner quotes doubled, so My sheet gives 'My sheet' and Q1's gives
  // 'Q1''s'.
  static std::string quoted_sheet(const std::string& name) {
    bool plain = !name.empty();
    for (char c : name)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
            static_cast<unsigned char>(c) >= 0x80))
        plain = false;
    if (plain) return name;
    std::string q = "'";
    for (char c : name) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  }

 public:
  // Column and row styles are made while the tables are written: they go in after.
  std::string finish(std::string content) {
    // content() always writes the closing automatic-styles tag, and extra_ goes in just before it.
    auto at = content.find("</office:automatic-styles>");
    content.insert(at, extra_);
    return content;
  }

 private:
  const Workbook& book_;
  // automatic_ holds the styles known before tables are written; extra_ holds those made while
  // table() runs.
  std::string automatic_, extra_;
  std::set<std::string> fonts_;
  std::set<std::int32_t> styled_;
  std::map<std::int32_t, Shown> shown_;
  // Keyed by the rounded size text, with the style name as the value.
  std::map<std::string, std::string> col_styles_, row_styles_;
  std::int32_t sheet_ = 0;  // the table being written
};

}  // namespace

core::Result<core::Bytes> write_ods(const Workbook& book, bool template_file) {
  // Refuses a workbook without worksheets, since every other sheet kind is skipped and the content
  // would hold no table.
  if (std::none_of(book.sheets.begin(), book.sheets.end(),
                   [](const Sheet& s) { return s.kind == "worksheet"; }))
    return core::fail("the workbook has no worksheet an OpenDocument spreadsheet can hold");
  Writer w(book);
  // finish runs on the content before styles() is called, so styles.xml declares every font the
  // cell styles used.
  auto content = w.finish(w.content());
  auto styles = w.styles();
  std::string mime = template_file ? "application/vnd.oasis.opendocument.spreadsheet-template"
                                   : "application/vnd.oasis.opendocument.spreadsheet";
  std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest"
      " xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
      "manifest:media-type=\"" +
      mime +
      "\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
      "manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>";
  std::string meta =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta"
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.2\">"
      "<office:meta><meta:generator>KAVU "
      "Suite</meta:generator></office:meta></office:document-meta>";
  core::ZipWriter zip;
  // The media type first and stored, so a reader can tell the package by its first bytes.
  zip.add("mimetype", core::as_bytes(mime), false);
  zip.add("content.xml", content);
  zip.add("styles.xml", styles);
  zip.add("meta.xml", meta);
  zip.add("settings.xml", w.settings());
  zip.add("META-INF/manifest.xml", manifest);
  return zip.finish();
}

}  // namespace kavu::sheet

namespace kavu::sheet {

// Applies edits to the model in place. New styles are appended to the xf table first, in order, so
// their indices follow the existing ones. Structure edits come next and cell edits last. A failure
// on a bad sheet or cell leaves the earlier edits applied.
core::Status apply_edits(Workbook& book, const std::vector<SheetEdit>& edits,
                         const PatchOptions& options) {
  for (const auto& ns : options.new_styles) {
    // A new style copies its base xf when that index exists, and a default one otherwise; only its
    // number format changes. A non-empty code registers a custom format under that id.
    Xf x = ns.base >= 0 && static_cast<std::size_t>(ns.base) < book.styles.xfs.size()
               ? book.styles.xfs[static_cast<std::size_t>(ns.base)]
               : Xf{};
    x.num_fmt = ns.num_fmt;
    if (!ns.code.empty()) book.styles.num_fmts[ns.num_fmt] = ns.code;
    book.styles.xfs.push_back(x);
  }
  for (const auto& se : options.structure) {
    KAVU_CHECK(apply_structure(book, se));
  }
  for (const auto& se : edits) {
    if (se.sheet < 0 || static_cast<std::size_t>(se.sheet) >= book.sheets.size())
      return core::fail("an edit names a sheet the workbook does not have");
    auto& cells = book.sheets[static_cast<std::size_t>(se.sheet)].cells;
    for (const auto& e : se.cells) {
      if (e.row < 0 || e.row >= kMaxRows || e.col < 0 || e.col >= kMaxCols)
        return core::fail("an edit lies outside the sheet");
      // cells must be sorted by row and then column, which lower_bound relies on. Inserting at the
      // found position keeps that order.
      auto it =
          std::lower_bound(cells.begin(), cells.end(), e, [](const Cell& c, const CellEdit& k) {
            return c.row != k.row ? c.row < k.row : c.col < k.col;
          });
      bool found = it != cells.end() && it->row == e.row && it->col == e.col;
      // A clear without a formula does nothing on an absent cell. With a style above 0 it leaves a
      // format-only blank (string type, number -1), which write_cell writes without a value.
      // Otherwise the cell is removed.
      if (e.kind == CellEdit::Kind::kClear && e.formula.empty()) {
        if (!found) continue;
        if (e.style > 0) {
          // A cleared cell keeps its format.
          *it = Cell{.row = e.row,
                     .col = e.col,
                     .style = e.style,
                     .type = CellType::kString,
                     .number = -1};
        } else {
          cells.erase(it);
        }
        continue;
      }
      Cell c;
      c.row = e.row;
      c.col = e.col;
      // An explicit style of 0 or more wins. Otherwise an existing cell keeps its style, and a new
      // cell gets 0.
      c.style = e.style >= 0 ? e.style : found ? it->style : 0;
      c.formula = e.formula;
      switch (e.kind) {
        case CellEdit::Kind::kNumber:
          c.type = CellType::kNumber, c.number = e.number;
          break;
        case CellEdit::Kind::kBool:
          c.type = CellType::kBool, c.number = e.number;
          break;
        case CellEdit::Kind::kError:
          c.type = CellType::kError, c.text = e.text;
          break;
        // kString, and a clear that carries a formula, become a string cell holding the edit's
        // text.
        default:
          c.type = CellType::kString, c.text = e.text;
          break;
      }
      if (found)
        *it = std::move(c);
      else
        cells.insert(it, std::move(c));
    }
  }
  return {};
}

// Opens the original file. ods and xlsb models take the edits directly. Other packages are patched
// as bytes, with main_type cleared and drop_vba set, and the patched file is read again. The
// report from the first read also collects the notes of the second.
core::Result<Workbook> edited_workbook(core::ByteView original, const std::vector<SheetEdit>& edits,
                                       const PatchOptions& options) {
  core::Report report;
  KAVU_TRY(Workbook opened, read_workbook(original, report));
  if (opened.prefix_note == "ods" || opened.prefix_note == "xlsb") {
    // Packages the patcher cannot write into: the edits go onto the model itself.
    KAVU_CHECK(apply_edits(opened, edits, options));
    return opened;
  }
  PatchOptions plain = options;
  plain.main_type.clear();
  plain.drop_vba = true;
  KAVU_TRY(core::Bytes patched, patch_workbook(original, edits, plain));
  return read_workbook(core::ByteView(patched.data(), patched.size()), report);
}

// Writes the edited model as a new ODF package; the original bytes are not changed.
core::Result<core::Bytes> export_ods(core::ByteView original, const std::vector<SheetEdit>& edits,
                                     const PatchOptions& options, bool template_file) {
  KAVU_TRY(Workbook book, edited_workbook(original, edits, options));
  return write_ods(book, template_file);
}

}  // namespace kavu::sheet
