/*
 * Turns a stream of builder calls into WordprocessingML and packs it into a docx based on the
 * blank template. Content accumulates as XML text in out_. Tables and asides (headers, footers,
 * notes) push the current out_ onto a stack, write into a fresh buffer, and splice the captured
 * XML back in when they close. Cell widths stay as placeholders until end_table knows the column
 * count, and list labels are recorded per list kind and level so they can later be rewritten into
 * the template's numbering. finish closes whatever is still open, copies the template's zip
 * entries with four of them replaced, and adds the pictures, header, footer and note parts.
 */
#include "word/import/builder.hpp"
#include "word/run_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

#include "core/xml.hpp"
#include "core/zip.hpp"
#include "word/word.hpp"

namespace kavu::word {

namespace {

// The template's text width (A4 less two 1-inch margins) in twips, and one pixel in EMU.
constexpr double kTextTwips = 9026;
constexpr double kEmuPerPx = 9525;

// Each flag adds its element, and bold and italic also set their complex-script twins. Size writes
// the same half-point value to both sz and szCs. A default style yields an empty string, so no
// empty w:rPr is written.
std::string run_props(const RunStyle& r) {
  std::string p;
  if (r.b) p += "<w:b/><w:bCs/>";
  if (r.i) p += "<w:i/><w:iCs/>";
  if (r.s) p += "<w:strike/>";
  if (!r.color.empty()) p += "<w:color w:val=\"" + r.color + "\"/>";
  if (r.size > 0) {
    auto v = std::to_string(r.size);
    p += "<w:sz w:val=\"" + v + "\"/><w:szCs w:val=\"" + v + "\"/>";
  }
  if (r.u) p += "<w:u w:val=\"single\"/>";
  return p.empty() ? p : "<w:rPr>" + p + "</w:rPr>";
}

// Reads four bytes at `at` as a big-endian unsigned value; the caller must check that they exist.
std::uint32_t be32(core::ByteView d, std::size_t at) {
  return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) |
         (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}

}  // namespace

core::Bytes decode_base64(std::string_view s) {
  // Characters outside the alphabet (line breaks, padding) are passed over; the URL-safe
  // alphabet is read too.
  core::Bytes out;
  // val gathers 6 bits per character, and bits counts how many bits remain beyond the next full
  // byte. Starting at -8 means the second character completes the first byte. Four characters give
  // three bytes: bits goes -2, then 4 (a byte is written, -4), then 2 (a byte, -6), then 0 (a
  // byte, -8). Leftover bits that never fill a byte are dropped.
  int val = 0, bits = -8;
  for (char c : s) {
    int d;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+' || c == '-')
      d = 62;
    else if (c == '/' || c == '_')
      d = 63;
    else
      continue;
    val = (val << 6) | d;
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<std::uint8_t>((val >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

// Anything without one of the three signatures, including data too short to hold one, gives the
// empty string, which callers treat as not a picture.
std::string picture_kind(core::ByteView d) {
  if (d.size() >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return "png";
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return "jpeg";
  if (d.size() >= 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F') return "gif";
  return "";
}

std::pair<int, int> picture_size(core::ByteView d) {
  auto kind = picture_kind(d);
  // PNG stores width and height as big-endian values at bytes 16 and 20. GIF stores them as
  // little-endian 16-bit values at bytes 6 and 8.
  if (kind == "png" && d.size() >= 24)
    return {static_cast<int>(be32(d, 16)), static_cast<int>(be32(d, 20))};
  if (kind == "gif" && d.size() >= 10) return {d[6] | (d[7] << 8), d[8] | (d[9] << 8)};
  if (kind == "jpeg") {
    // The first start-of-frame marker holds the size.
    std::size_t i = 2;
    // Each JPEG segment starts with 0xFF, a marker byte and a big-endian length that counts its
    // own two bytes but not the marker, so the next segment starts at i + 2 + len. The walk stops
    // at a byte that isn't 0xFF or when fewer than ten bytes remain.
    while (i + 9 < d.size()) {
      if (d[i] != 0xFF) break;
      std::uint8_t m = d[i + 1];
      std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
      // The frame markers are C0 to CF except C4, C8 and CC, which share the range. A frame header
      // stores height before width, hence the swapped order in the return.
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
        return {(d[i + 7] << 8) | d[i + 8], (d[i + 5] << 8) | d[i + 6]};
      i += 2 + len;
    }
  }
  // An unknown kind, truncated data or a JPEG with no frame marker gives {0, 0}, which picture()
  // treats as an unknown size.
  return {0, 0};
}

DocBuilder::DocBuilder() = default;

// A block inside a table goes into its open cell (opened when none is).
void DocBuilder::enter_cell() {
  if (tables_.empty()) return;
  auto& t = tables_.back();
  // Row and cell open lazily, so a paragraph or table placed right after begin_table still lands
  // inside a w:tc. cell_has_block tells end_cell that the cell already holds content.
  if (!t.row_open) begin_row();
  if (!t.cell_open) begin_cell();
  t.cell_has_block = true;
}

void DocBuilder::begin_paragraph(const ParaStyle& style) {
  // Paragraphs can't nest, so a new one first closes the open one.
  if (para_open_) end_paragraph();
  enter_cell();
  // The style is kept so begin_aside and end_aside can save and restore it along with para_open_.
  // paragraphs_ is what empty() checks.
  para_ = style;
  para_open_ = true;
  ++paragraphs_;
  out_ += "<w:p>";
  std::string ppr;
  // A heading wins over a list: a paragraph with both gets the heading style and no numbering.
  if (style.heading > 0) {
    // The template has three heading styles; deeper headings take the third.
    ppr += "<w:pStyle w:val=\"" + std::to_string(std::min(style.heading, 3)) + "\"/>";
  } else if (style.list > 0) {
    ppr += "<w:pStyle w:val=\"a4\"/>";
  }
  // Row 0 of labels_ is for bullets (list 1) and row 1 for any other list value. Levels are
  // clamped to 0..2 here even though ParaStyle allows up to 8. An empty label leaves the slot
  // open, so the first non-empty label is the one kept.
  if (style.list > 0 && style.heading == 0) {
    auto& seen = labels_[style.list == 1 ? 0 : 1][std::clamp(style.level, 0, 2)];
    if (seen.empty()) seen = style.label;
    ppr += "<w:numPr><w:ilvl w:val=\"" + std::to_string(std::clamp(style.level, 0, 2)) +
           "\"/><w:numId w:val=\"" + (style.list == 1 ? "1" : "2") + "\"/></w:numPr>";
  }
  if (!style.jc.empty()) ppr += "<w:jc w:val=\"" + style.jc + "\"/>";
  // w:pPr is written only when it has content, so a plain paragraph is just <w:p>.
  if (!ppr.empty()) out_ += "<w:pPr>" + ppr + "</w:pPr>";
}

void DocBuilder::end_paragraph() {
  if (!para_open_) return;
  out_ += "</w:p>";
  para_open_ = false;
}

void DocBuilder::text(std::string_view s, const RunStyle& run) {
  // Empty text writes nothing and opens no paragraph.
  if (s.empty()) return;
  if (!para_open_) begin_paragraph();
  // While an insertion is open, each run is wrapped in its own w:ins with the same stored
  // attributes, including the same id.
  if (inserting_) out_ += "<w:ins" + insertion_ + ">";
  out_ += "<w:r>" + run_props(run);
  append_run_text(out_, s);
  out_ += "</w:r>";
  if (inserting_) out_ += "</w:ins>";
}

// Each call takes the next id from revisions_, starting at 1, and deletions and insertions share
// that counter. A missing author becomes "Unknown", and a 19-character date with no 'Z' gets one
// appended.
std::string DocBuilder::revision_attrs(const std::string& author, const std::string& date) {
  std::string a = " w:id=\"" + std::to_string(++revisions_) + "\" w:author=\"";
  core::xml_escape(a, author.empty() ? std::string("Unknown") : author, true);
  a += "\"";
  if (!date.empty()) {
    a += " w:date=\"";
    core::xml_escape(
        a, date.find('Z') == std::string::npos && date.size() == 19 ? date + "Z" : date, true);
    a += "\"";
  }
  return a;
}

void DocBuilder::deleted(std::string_view s, const std::string& author, const std::string& date) {
  if (s.empty()) return;
  if (!para_open_) begin_paragraph();
  // A deletion gets its own w:del and is not affected by an open insertion.
  out_ += "<w:del" + revision_attrs(author, date) + "><w:r><w:delText xml:space=\"preserve\">";
  core::xml_escape(out_, s, false);
  out_ += "</w:delText></w:r></w:del>";
}

void DocBuilder::begin_insertion(const std::string& author, const std::string& date) {
  inserting_ = true;
  // The attributes are computed once here, so all runs of one insertion share them.
  insertion_ = revision_attrs(author, date);
}

// No closing tag is needed, because each run closes its own w:ins.
void DocBuilder::end_insertion() { inserting_ = false; }

void DocBuilder::line_break() {
  if (!para_open_) begin_paragraph();
  out_ += "<w:r><w:br/></w:r>";
}

void DocBuilder::picture(const core::Bytes& data, double w, double h) {
  auto kind = picture_kind(data);
  if (kind.empty()) return;
  auto [pw, ph] = picture_size(data);
  // A missing dimension comes from the pixel aspect ratio: a 400x300 picture asked for at w=200
  // gets h = 200*300/400 = 150. If the pixel size is unknown and one dimension is given, the
  // picture becomes square.
  if (w <= 0 && h <= 0) {
    w = pw;
    h = ph;
  } else if (w <= 0) {
    w = ph ? h * pw / ph : h;
  } else if (h <= 0) {
    h = pw ? w * ph / pw : w;
  }
  // Anything still not positive falls back to 96x96 pixels.
  if (w <= 0 || h <= 0) w = h = 96;
  // No wider than the text.
  double max_px = kTextTwips / 15;
  if (w > max_px) {
    h = h * max_px / w;
    w = max_px;
  }
  if (!para_open_) begin_paragraph();
  // n counts pictures from 1. It names media/imageN.ext, and it sets the docPr id and the rIdImgN
  // that finish writes for media_[n-1], so the order of media_ must stay as appended.
  std::size_t n = media_.size() + 1;
  std::string name = "media/image" + std::to_string(n) + "." + (kind == "jpeg" ? "jpeg" : kind);
  media_.emplace_back(name, data);
  // 9525 EMU per pixel, so the 601.7 px limit is 9026*635 = 5731510 EMU.
  auto cx = std::to_string(static_cast<long long>(std::llround(w * kEmuPerPx)));
  auto cy = std::to_string(static_cast<long long>(std::llround(h * kEmuPerPx)));
  auto id = std::to_string(n);
  out_ +=
      "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent "
      "cx=\"" +
      cx + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + id + "\" name=\"Picture " + id +
      "\"/><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      "<pic:pic "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/"
      "picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image" +
      id + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg" + id +
      "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
      "y=\"0\"/><a:ext cx=\"" +
      cx + "\" cy=\"" + cy +
      "\"/></a:xfrm><a:prstGeom "
      "prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></"
      "wp:inline></w:drawing></w:r>";
}

void DocBuilder::begin_table() {
  if (para_open_) end_paragraph();
  // enter_cell comes first so that a nested table opens the enclosing cell. The current output
  // then moves into saved, and the rows accumulate alone in out_ until end_table wraps them.
  enter_cell();
  Table t;
  t.saved = std::move(out_);
  out_.clear();
  tables_.push_back(std::move(t));
}

void DocBuilder::begin_row() {
  if (tables_.empty()) begin_table();
  auto& t = tables_.back();
  // Opening a row closes the previous one.
  if (t.row_open) end_row();
  out_ += "<w:tr>";
  t.row_open = true;
  t.row_cols = 0;
}

void DocBuilder::begin_cell(int span) {
  if (tables_.empty() || !tables_.back().row_open) begin_row();
  auto& t = tables_.back();
  if (t.cell_open) end_cell();
  if (para_open_) end_paragraph();
  // A span is clamped to 1..63 and written into the width placeholder as @Wn@.
  span = std::clamp(span, 1, 63);
  // Widths are set when the table ends and its column count is known.
  out_ += "<w:tc><w:tcPr><w:tcW w:w=\"@W" + std::to_string(span) + "@\" w:type=\"dxa\"/>";
  if (span > 1) out_ += "<w:gridSpan w:val=\"" + std::to_string(span) + "\"/>";
  out_ += "</w:tcPr>";
  t.cell_open = true;
  t.cell_has_block = false;
  // row_cols counts grid columns including spans; end_row takes the widest row as the table's
  // column count.
  t.row_cols += span;
}

void DocBuilder::end_cell() {
  if (tables_.empty() || !tables_.back().cell_open) return;
  if (para_open_) end_paragraph();
  auto& t = tables_.back();
  // A cell ends with a paragraph.
  if (!t.cell_has_block || out_.size() < 6 || out_.compare(out_.size() - 6, 6, "</w:p>") != 0)
    out_ += "<w:p/>";
  out_ += "</w:tc>";
  t.cell_open = false;
}

void DocBuilder::end_row() {
  if (tables_.empty() || !tables_.back().row_open) return;
  auto& t = tables_.back();
  if (t.cell_open) end_cell();
  // A row with no cells gets one empty cell and counts as one column.
  if (t.row_cols == 0) begin_cell(), end_cell();
  out_ += "</w:tr>";
  t.row_open = false;
  t.cols = std::max(t.cols, t.row_cols);
}

void DocBuilder::end_table() {
  if (tables_.empty()) return;
  if (tables_.back().row_open) end_row();
  // The table is moved out before out_ is restored to the output that preceded it.
  Table t = std::move(tables_.back());
  tables_.pop_back();
  std::string rows = std::move(out_);
  out_ = std::move(t.saved);
  // A table that never got a row is dropped: its XML is discarded and it isn't counted.
  if (t.cols == 0) return;
  // With 3 columns each is 9026/3 = 3008 twips after truncation, and a cell spanning 2 gets 6016.
  int col = static_cast<int>(kTextTwips / t.cols);
  // Each cell's width is its span of the equal columns.
  std::string filled;
  std::size_t at = 0;
  // Each @Wn@ placeholder becomes col*n, and the text between placeholders is copied unchanged.
  while (true) {
    auto mark = rows.find("@W", at);
    if (mark == std::string::npos) break;
    auto end = rows.find('@', mark + 2);
    filled.append(rows, at, mark - at);
    filled += std::to_string(col * std::stoi(rows.substr(mark + 2, end - mark - 2)));
    at = end + 1;
  }
  filled.append(rows, at, std::string::npos);
  out_ +=
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
      "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
      "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
      "w:color=\"auto\"/></w:tblBorders></w:tblPr><w:tblGrid>";
  // The grid has cols equal columns of width col.
  for (int i = 0; i < t.cols; ++i) out_ += "<w:gridCol w:w=\"" + std::to_string(col) + "\"/>";
  out_ += "</w:tblGrid>" + filled + "</w:tbl>";
  // tables_done_ feeds empty().
  ++tables_done_;
  if (!tables_.empty()) tables_.back().cell_has_block = false;  // a cell may not end with a table
}

void DocBuilder::begin_aside(int kind) {
  // The output, the open tables and the paragraph state are stacked in saved_, and a fresh empty
  // context begins, so aside content never mixes with the body. kind tells end_part and
  // end_footnote which aside is on top.
  saved_.push_back({std::move(out_), std::move(tables_), para_open_, para_, kind});
  out_.clear();
  tables_.clear();
  para_open_ = false;
  para_ = {};
}

std::string DocBuilder::end_aside() {
  // The aside's own paragraph and tables are closed before its XML is taken. The outer context is
  // then restored, including a paragraph that was open, so the body continues in that same
  // paragraph.
  if (para_open_) end_paragraph();
  while (!tables_.empty()) end_table();
  std::string part = std::move(out_);
  auto& s = saved_.back();
  out_ = std::move(s.out);
  tables_ = std::move(s.tables);
  para_open_ = s.para_open;
  para_ = s.para;
  saved_.pop_back();
  return part;
}

void DocBuilder::begin_part(Part part) { begin_aside(part == Part::kHeader ? 0 : 1); }

void DocBuilder::end_part() {
  // Nothing happens with no aside or with a note on top, so end_part can't close a footnote.
  if (saved_.empty() || saved_.back().kind > 1) return;
  int kind = saved_.back().kind;
  std::string part = end_aside();
  (kind == 0 ? header_ : footer_) += part;
}

void DocBuilder::begin_footnote(bool endnote) {
  // The reference mark goes into the current paragraph before the aside starts. Its id is the
  // note's position plus one, so ids start at 1, because finish uses -1 and 0 for the separators.
  if (!para_open_) begin_paragraph();
  auto& list = endnote ? endnotes_ : notes_;
  out_ += std::string("<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:") +
          (endnote ? "endnote" : "footnote") + "Reference w:id=\"" +
          std::to_string(list.size() + 1) + "\"/></w:r>";
  // The slot is reserved now so the written id stays fixed even if another note begins inside this
  // one; end_footnote fills it by index.
  list.emplace_back();
  begin_aside(endnote ? 3 : 2);
  saved_.back().note = list.size() - 1;
}

void DocBuilder::end_footnote() {
  // Returns unless a note aside is on top.
  if (saved_.empty() || saved_.back().kind < 2) return;
  bool endnote = saved_.back().kind == 3;
  std::size_t index = saved_.back().note;
  std::string note = end_aside();
  // The note's own mark opens its first paragraph.
  const std::string mark =
      std::string("<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:") +
      (endnote ? "endnote" : "footnote") + "Ref/></w:r>";
  // The mark goes right after the first <w:p> (5 characters) and after its w:pPr if there is one
  // (the closing tag is 8 characters), so the properties stay first. A note with no paragraph gets
  // one that holds only the mark.
  auto p = note.find("<w:p>");
  if (p == std::string::npos) {
    note = "<w:p>" + mark + "</w:p>" + note;
  } else {
    std::size_t at = p + 5;
    if (note.compare(at, 7, "<w:pPr>") == 0) at = note.find("</w:pPr>", at) + 8;
    note.insert(at, mark);
  }
  (endnote ? endnotes_ : notes_)[index] = std::move(note);
}

namespace {

// A numbered label ("1)", "(a)", "IV.") as a level's number format and level text; empty when
// the label holds no number.
std::pair<std::string, std::string> number_format(const std::string& label, int level) {
  // Leading brackets and spaces are skipped, and the alphanumeric run after them is the number;
  // the text before and after it surrounds %N. For example, "(a)" at level 0 gives lowerLetter
  // with "(%1)", and "IV." at level 1 gives upperRoman with "%2.". A lone c, d, l or m reads as a
  // letter, so "c)" is lowerLetter, while "i)" is lowerRoman.
  auto at = label.find_first_not_of("([{ ");
  // A label of only brackets or spaces, or one with no ASCII alphanumeric such as a bullet sign,
  // gives an empty result.
  if (at == std::string::npos) return {};
  auto end = at;
  while (end < label.size() && std::isalnum(static_cast<unsigned char>(label[end]))) ++end;
  std::string n = label.substr(at, end - at);
  if (n.empty()) return {};
  auto all = [&](const char* set) { return n.find_first_not_of(set) == std::string::npos; };
  std::string fmt;
  if (all("0123456789"))
    fmt = "decimal";
  else if (all("ivxlcdm") && (n != "c" && n != "d" && n != "l" && n != "m"))
    fmt = "lowerRoman";
  else if (all("IVXLCDM") && (n != "C" && n != "D" && n != "L" && n != "M"))
    fmt = "upperRoman";
  else if (all("abcdefghijklmnopqrstuvwxyz"))
    fmt = "lowerLetter";
  else if (all("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
    fmt = "upperLetter";
  else
    return {};
  return {fmt, label.substr(0, at) + "%" + std::to_string(level + 1) + label.substr(end)};
}

// Escapes &, < and " for a double-quoted attribute value.
std::string xml_attr(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

}  // namespace

// The template's list levels, each list kind's levels in the format of the first label the
// source gave them (abstract list 0 holds the bullets, 1 the numbers).
std::string DocBuilder::list_levels(std::string xml) const {
  for (int kind = 0; kind < 2; ++kind) {
    auto abs = xml.find("<w:abstractNum w:abstractNumId=\"" + std::to_string(kind) + "\"");
    if (abs == std::string::npos) continue;
    for (int level = 0; level < 3; ++level) {
      std::string label = labels_[kind][level];
      while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
      if (label.empty()) continue;
      // For bullets the label itself becomes the level text. For numbers the format must be
      // recognized, or the template's level is left as it was.
      std::string fmt = "bullet", text = label;
      if (kind == 1) {
        std::tie(fmt, text) = number_format(label, level);
        if (fmt.empty()) continue;
      }
      // The search starts at the abstractNum. numFmt and lvlText must both come before the level's
      // </w:lvl>; a position that isn't found is npos, which is larger than lvl_end, so that level
      // is skipped.
      auto lvl = xml.find("<w:lvl w:ilvl=\"" + std::to_string(level) + "\"", abs);
      auto lvl_end = xml.find("</w:lvl>", lvl);
      if (lvl == std::string::npos || lvl_end == std::string::npos) continue;
      auto f = xml.find("<w:numFmt ", lvl);
      auto t_end = xml.find("/>", xml.find("<w:lvlText ", lvl));
      if (f > lvl_end || t_end > lvl_end) continue;
      // Everything from <w:numFmt through the end of the <w:lvlText .../> element is replaced by
      // the two new elements.
      xml.replace(f, t_end + 2 - f,
                  "<w:numFmt w:val=\"" + fmt + "\"/><w:lvlText w:val=\"" + xml_attr(text) + "\"/>");
    }
  }
  return xml;
}

core::Bytes DocBuilder::finish() {
  while (!saved_.empty()) saved_.back().kind >= 2 ? end_footnote() : end_part();
  if (para_open_) end_paragraph();
  while (!tables_.empty()) end_table();
  // The new-document template gives every part; the body and the pictures are ours.
  auto blank = blank_docx();
  auto zip = core::ZipReader::open(blank).value();
  auto part = [&](std::string_view name) {
    auto b = zip.read(name).value();
    return std::string(b.begin(), b.end());
  };
  std::string doc = part("word/document.xml");
  // The +8 skips "<w:body>". Everything up to the first w:sectPr is replaced, and the section
  // properties are kept. A build with no output still gets one empty paragraph.
  auto body = doc.find("<w:body>") + 8;
  auto sect = doc.find("<w:sectPr", body);
  std::string content = out_.empty() ? "<w:p/>" : out_;
  doc = doc.substr(0, body) + content + doc.substr(sect);
  std::string rels = part("word/_rels/document.xml.rels");
  std::string types = part("[Content_Types].xml");
  std::string more_rels, more_types;
  // Default content types are added for jpeg and gif only when the template lacks one and some
  // picture uses that extension.
  for (const char* ext : {"jpeg", "gif"}) {
    if (types.find(std::string("Extension=\"") + ext + "\"") == std::string::npos &&
        std::any_of(media_.begin(), media_.end(),
                    [&](const auto& m) { return m.first.ends_with(std::string(".") + ext); }))
      more_types +=
          std::string("<Default Extension=\"") + ext + "\" ContentType=\"image/" + ext + "\"/>";
  }
  for (std::size_t i = 0; i < media_.size(); ++i) {
    more_rels +=
        "<Relationship Id=\"rIdImg" + std::to_string(i + 1) +
        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"" +
        media_[i].first + "\"/>";
  }
  // Headers, footers and footnotes: parts of their own, referenced from the section.
  const std::string ns =
      " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string rel_type =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string ct = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  std::vector<std::pair<std::string, std::string>> parts;
  std::string refs;
  // The header and the footer each become a single part, header1.xml or footer1.xml, with the ids
  // rIdParthdr and rIdPartftr. refs collects their references for the section.
  for (auto [content_of, word, el] :
       {std::tuple{&header_, "header", "hdr"}, std::tuple{&footer_, "footer", "ftr"}}) {
    if (content_of->empty()) continue;
    std::string name = std::string(word) + "1.xml";
    parts.emplace_back("word/" + name,
                       decl + "<w:" + el + ns + ">" + *content_of + "</w:" + el + ">");
    more_rels += "<Relationship Id=\"rIdPart" + std::string(el) + "\" Type=\"" + rel_type + word +
                 "\" Target=\"" + name + "\"/>";
    more_types +=
        "<Override PartName=\"/word/" + name + "\" ContentType=\"" + ct + word + "+xml\"/>";
    refs += "<w:" + std::string(word) + "Reference w:type=\"default\" r:id=\"rIdPart" + el + "\"/>";
  }
  // A notes part starts with the separator (-1) and the continuation separator (0), then the notes
  // with ids from 1 in list order, matching the ids that begin_footnote wrote.
  for (auto [list, word] : {std::pair{&notes_, "footnote"}, std::pair{&endnotes_, "endnote"}}) {
    if (list->empty()) continue;
    const std::string w = word;
    std::string notes =
        decl + "<w:" + w + "s" + ns + "><w:" + w +
        " w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:" + w + ">" +
        "<w:" + w +
        " w:type=\"continuationSeparator\" "
        "w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:" +
        w + ">";
    for (std::size_t i = 0; i < list->size(); ++i)
      notes +=
          "<w:" + w + " w:id=\"" + std::to_string(i + 1) + "\">" + (*list)[i] + "</w:" + w + ">";
    parts.emplace_back("word/" + w + "s.xml", notes + "</w:" + w + "s>");
    more_rels += "<Relationship Id=\"rId" + w + "s\" Type=\"" + rel_type + w + "s\" Target=\"" + w +
                 "s.xml\"/>";
    more_types +=
        "<Override PartName=\"/word/" + w + "s.xml\" ContentType=\"" + ct + w + "s+xml\"/>";
  }
  // The references go right after the opening tag of the first w:sectPr.
  if (!refs.empty()) {
    auto s = doc.find("<w:sectPr");
    doc.insert(doc.find('>', s) + 1, refs);
  }
  // Pictures in headers, footers and notes use the same relationships as the body's.
  std::string media_rels;
  for (std::size_t i = 0; i < media_.size(); ++i)
    media_rels += "<Relationship Id=\"rIdImg" + std::to_string(i + 1) + "\" Type=\"" + rel_type +
                  "image\" Target=\"" + media_[i].first + "\"/>";
  if (!media_rels.empty()) {
    // n is fixed before the loop so the .rels parts appended here aren't visited themselves.
    // substr(5) drops the "word/" prefix. Each part gets the full picture list, since its r:embed
    // ids are the same as the body's.
    for (std::size_t i = 0, n = parts.size(); i < n; ++i) {
      std::string name = parts[i].first.substr(5);
      parts.emplace_back(
          "word/_rels/" + name + ".rels",
          decl +
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
              media_rels + "</Relationships>");
    }
  }
  // New relationships and types go just before the closing tags.
  rels.insert(rels.rfind("</Relationships>"), more_rels);
  types.insert(types.rfind("</Types>"), more_types);
  std::string numbering = list_levels(part("word/numbering.xml"));
  core::ZipWriter w;
  // Template entries are copied in their order with four of them replaced; the media and new parts
  // follow them.
  for (const auto& e : zip.entries()) {
    if (e.name == "word/document.xml")
      w.add(e.name, doc);
    else if (e.name == "word/_rels/document.xml.rels")
      w.add(e.name, rels);
    else if (e.name == "[Content_Types].xml")
      w.add(e.name, types);
    else if (e.name == "word/numbering.xml")
      w.add(e.name, numbering);
    else
      w.add(e.name, zip.read(e).value());
  }
  // Pictures are stored under word/ because their relationship targets are relative to word/.
  for (const auto& [name, data] : media_) w.add("word/" + name, data, false);
  for (const auto& [name, text] : parts) w.add(name, text);
  return w.finish();
}

}  // namespace kavu::word
