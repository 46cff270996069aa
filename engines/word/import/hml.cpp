// HML, the Korean word processor's XML form (HWPML): the sections' paragraphs with their
// character shapes (bold, italic, underline, strike-out, colour, size) and paragraph shapes
// (alignment, outline headings, bullets and numbering), tables with spanned cells, pictures
// stored in the document (Base64, deflated or not), line breaks and tabs, the header and
// footer of every page and footnotes. Hidden comments, fields' codes and drawing objects other
// than pictures stay out.
#include <cstdlib>
#include <map>
#include <string>

#include "core/xml.hpp"
#include "core/zip.hpp"
#include "word/import/builder.hpp"
#include "word/word.hpp"

namespace kavu::word {

namespace {

using core::XmlNode;

// Returns the first attribute with that local name; a missing attribute and an empty one both give
// an empty view.
std::string_view attr(const XmlNode& n, std::string_view local) {
  for (const auto& a : n.attrs)
    if (a.local == local) return a.value;
  return {};
}
// The whole value must parse as a base-10 integer, so "12pt" or an empty value gives the fallback.
int num(const XmlNode& n, std::string_view local, int fallback = 0) {
  auto v = attr(n, local);
  if (v.empty()) return fallback;
  char* end = nullptr;
  long x = std::strtol(std::string(v).c_str(), &end, 10);
  return end && !*end ? static_cast<int>(x) : fallback;
}
// Returns the first element child with that local name, skipping text nodes, or null when there is
// none.
const XmlNode* child(const XmlNode& n, std::string_view local) {
  for (const auto& c : n.children)
    if (!c.is_text() && c.local == local) return &c;
  return nullptr;
}

struct Para {
  std::string jc;
  int heading = 0, list = 0, level = 0;
};

// read_head and read_tail fill the lookup maps that paragraph() and picture() consult, so both
// must run before the body is read, as import_hml does. doc collects all output.
struct Hml {
  DocBuilder doc;
  std::map<int, RunStyle> chars;
  std::map<int, Para> paras;
  std::map<int, int> style_para;           // style -> paragraph shape
  std::map<std::string, core::Bytes> bin;  // BINDATA by id

  void read_head(const XmlNode& head) {
    const XmlNode* map = child(head, "MAPPINGTABLE");
    if (!map) return;
    if (const XmlNode* list = child(*map, "CHARSHAPELIST")) {
      for (const auto& c : list->children) {
        if (c.is_text() || c.local != "CHARSHAPE") continue;
        RunStyle r;
        // Height in hundredths of a point; Word counts half-points.
        int h = num(c, "Height");
        // Rounds hundredths of a point to half-points: 1000 gives 20, 1050 gives 21 and 1100 gives
        // 22.
        if (h > 0) r.size = (h + 25) / 50;
        r.b = child(c, "BOLD") != nullptr;
        r.i = child(c, "ITALIC") != nullptr;
        if (auto* u = child(c, "UNDERLINE")) r.u = attr(*u, "Type") != "None";
        if (auto* s = child(c, "STRIKEOUT")) r.s = attr(*s, "Type") != "None";
        // Colours are 0x00BBGGRR.
        long colour = std::strtol(std::string(attr(c, "TextColor")).c_str(), nullptr, 10);
        if (colour > 0 && colour <= 0xFFFFFF) {
          char hex[7];
          std::snprintf(hex, sizeof hex, "%02X%02X%02X", int(colour & 0xFF),
                        int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
          r.color = hex;
        }
        if (r.size == 20) r.size = 0;  // the template's own size
        // A later shape with the same Id replaces the earlier one, and a missing Id counts as 0.
        chars[num(c, "Id")] = r;
      }
    }
    if (const XmlNode* list = child(*map, "PARASHAPELIST")) {
      for (const auto& p : list->children) {
        if (p.is_text() || p.local != "PARASHAPE") continue;
        Para s;
        auto align = attr(p, "Align");
        if (align == "Center")
          s.jc = "center";
        else if (align == "Right")
          s.jc = "right";
        else if (align == "Justify" || align == "Distribute" || align == "DistributeSpace")
          s.jc = "both";
        auto heading = attr(p, "Heading");
        int level = num(p, "Level");
        // Outline level 0 becomes heading 1, capped at 6 here; the builder then caps the heading
        // style at 3. Bullet and Number keep the raw level, which the builder clamps to 0..2.
        if (heading == "Outline")
          s.heading = std::min(6, level + 1);
        else if (heading == "Bullet")
          s.list = 1, s.level = level;
        else if (heading == "Number")
          s.list = 2, s.level = level;
        paras[num(p, "Id")] = s;
      }
    }
    if (const XmlNode* list = child(*map, "STYLELIST")) {
      for (const auto& s : list->children) {
        if (s.is_text() || s.local != "STYLE") continue;
        // Maps each style id to its paragraph shape, for P elements that name only a style.
        style_para[num(s, "Id")] = num(s, "ParaShape");
        // Styles named for outlines ("개요 1" ...) make headings.
        std::string name(attr(s, "Name"));
        if (name.rfind("개요 ", 0) == 0) {
          // atoi reads the number after the prefix, and 0 (no number) is ignored. The style makes
          // a heading only when its shape has no heading or list of its own. paras[] creates a
          // default entry for a shape missing from the list.
          int lvl = std::atoi(name.c_str() + std::string("개요 ").size());
          if (lvl > 0) {
            auto& p = paras[num(s, "ParaShape")];
            if (p.heading == 0 && p.list == 0) p.heading = std::min(6, lvl);
          }
        }
      }
    }
  }

  void read_tail(const XmlNode& tail) {
    const XmlNode* store = child(tail, "BINDATASTORAGE");
    if (!store) return;
    for (const auto& b : store->children) {
      if (b.is_text() || b.local != "BINDATA") continue;
      // decode_base64 skips the line breaks inside the element's text.
      core::Bytes data = decode_base64(b.inner_text());
      if (attr(b, "Compress") == "true") {
        // Compressed items are raw-inflated with a kMaxFile cap. If inflation fails, the decoded
        // bytes are kept and picture_kind later decides whether they are a picture.
        auto raw = core::inflate_raw(data, kMaxFile);
        if (raw) data = std::move(*raw);
      }
      // Keyed by the Id string, which an IMAGE's BinItem names.
      bin[std::string(attr(b, "Id"))] = std::move(data);
    }
  }

  void paragraph(const XmlNode& p) {
    Para shape;
    auto sp = attr(p, "ParaShape");
    // An explicit ParaShape wins; otherwise the style's shape is used, and an unknown style maps
    // to shape 0. A shape that isn't found leaves the default Para.
    int id = sp.empty() ? style_para[num(p, "Style")] : num(p, "ParaShape");
    if (auto it = paras.find(id); it != paras.end()) shape = it->second;
    ParaStyle style;
    style.jc = shape.jc;
    style.heading = shape.heading;
    style.list = shape.list;
    style.level = shape.level;
    // Opened at its first content: a paragraph that only holds a table is that table.
    bool any = false;
    auto open = [&] {
      if (!doc.in_paragraph()) doc.begin_paragraph(style);
      any = true;
    };
    // Only TEXT children carry content. The CharShape of each TEXT is looked up once and applies
    // to all its CHARs; an unknown shape gives the default run.
    for (const auto& t : p.children) {
      if (t.is_text() || t.local != "TEXT") continue;
      RunStyle run;
      if (auto it = chars.find(num(t, "CharShape")); it != chars.end()) run = it->second;
      for (const auto& c : t.children) {
        if (c.is_text()) continue;
        if (c.local == "CHAR") {
          // An empty CHAR opens no paragraph.
          if (c.children.empty()) continue;
          open();
          chars_of(c, run);
        } else if (c.local == "TABLE") {
          // A table first closes the paragraph so it isn't nested inside one. Text after it
          // reopens a paragraph with the same style.
          doc.end_paragraph();
          table(c);
          any = true;
        } else if (c.local == "PICTURE") {
          open();
          picture(c);
        } else if (c.local == "HEADER" || c.local == "FOOTER") {
          // Only the header and footer of every page (or both sides) are kept.
          auto pages = attr(c, "ApplyPageType");
          if (!pages.empty() && pages != "Both") continue;
          // The open paragraph is saved and restored around the part. Since a header doesn't set
          // any, a P holding only a header still ends as an empty paragraph.
          doc.begin_part(c.local == "HEADER" ? DocBuilder::Part::kHeader
                                             : DocBuilder::Part::kFooter);
          paralist(c);
          doc.end_part();
        } else if (c.local == "FOOTNOTE" || c.local == "ENDNOTE") {
          // The paragraph is opened first so the note's reference mark lands in a paragraph with
          // this P's style.
          open();
          doc.begin_footnote(c.local == "ENDNOTE");
          paralist(c);
          doc.end_footnote();
        }
      }
    }
    if (!any) open();  // an empty paragraph is a paragraph
    doc.end_paragraph();
  }

  // Characters with the controls that stand among them.
  void chars_of(const XmlNode& c, const RunStyle& run) {
    // Text is gathered into one run in the TEXT's style. LINEBREAK flushes it and then writes a
    // break, and other elements add nothing. Both hyphen spellings are accepted.
    std::string text;
    for (const auto& x : c.children) {
      if (x.is_text()) {
        text += x.text;
        continue;
      }
      if (x.local == "TAB")
        text += '\t';
      else if (x.local == "NBSPACE" || x.local == "FWSPACE")
        text += x.local == "NBSPACE" ? "\u00A0" : "\u3000";
      else if (x.local == "HYPEN" || x.local == "HYPHEN")
        text += '-';
      else if (x.local == "LINEBREAK") {
        doc.text(text, run);
        text.clear();
        doc.line_break();
      }
    }
    // doc.text ignores empty strings, so a CHAR that ends in a line break writes nothing more.
    doc.text(text, run);
  }

  // This recurses through paragraph(), so tables and notes inside cells, headers and notes are
  // handled too.
  void paralist(const XmlNode& holder) {
    for (const auto& l : holder.children) {
      if (l.is_text() || l.local != "PARALIST") continue;
      for (const auto& p : l.children)
        if (!p.is_text() && p.local == "P") paragraph(p);
    }
  }

  void table(const XmlNode& t) {
    // HWP leaves out cells covered by a merge; the rows keep their columns with empty ones.
    int cols = num(t, "ColCount", 1);
    // Marks the (row, column) positions that a cell above covers with a RowSpan greater than 1.
    std::map<std::pair<int, int>, bool> covered;
    doc.begin_table();
    int r = 0;
    for (const auto& row : t.children) {
      if (row.is_text() || row.local != "ROW") continue;
      doc.begin_row();
      int col = 0;
      // Moves col up to `upto`, writing an empty cell only at covered positions; other gaps are
      // skipped with no cell. For example, a row-0 cell at ColAddr 0 with RowSpan 2 marks (1,0),
      // and when row 1's first cell is at ColAddr 1, fill(1) writes one empty cell for column 0.
      auto fill = [&](int upto) {
        for (; col < upto; ++col) {
          if (!covered.count({r, col})) continue;
          doc.begin_cell();
          doc.end_cell();
        }
      };
      for (const auto& cell : row.children) {
        if (cell.is_text() || cell.local != "CELL") continue;
        // A missing ColAddr continues at the current column, and spans are at least 1.
        int at = num(cell, "ColAddr", col), span = std::max(1, num(cell, "ColSpan", 1));
        int rows = std::max(1, num(cell, "RowSpan", 1));
        fill(at);
        for (int dr = 1; dr < rows; ++dr)
          for (int dc = 0; dc < span; ++dc) covered[{r + dr, at + dc}] = true;
        // Only the column span reaches the builder; row spans become empty cells in the rows
        // below.
        doc.begin_cell(span);
        paralist(cell);
        doc.end_cell();
        col = at + span;
      }
      // Covered positions at the end of the row, up to ColCount, are filled as well.
      fill(cols);
      doc.end_row();
      ++r;
    }
    doc.end_table();
  }

  void picture(const XmlNode& pic) {
    double w = 0, h = 0;
    if (auto* shape = child(pic, "SHAPEOBJECT")) {
      if (auto* size = child(*shape, "SIZE")) {
        // HWP units are 1/7200 inch.
        w = num(*size, "Width") / 75.0;
        h = num(*size, "Height") / 75.0;
      }
    }
    const XmlNode* image = child(pic, "IMAGE");
    if (!image) return;
    auto it = bin.find(std::string(attr(*image, "BinItem")));
    // A missing item or unrecognized bytes skip the picture silently; the paragraph opened for it
    // stays.
    if (it == bin.end() || picture_kind(it->second).empty()) return;
    doc.picture(it->second, w, h);
  }
};

}  // namespace

core::Result<core::Bytes> import_hml(core::ByteView bytes) {
  // Parsing is capped at kMaxElements, and its failure message is passed on.
  auto root = core::parse_xml(core::xml_text(bytes), kMaxElements);
  if (!root) return core::fail("not an HML document: " + root.message());
  if (root->local != "HWPML")
    return core::fail("not an HML document (its root is " + root->local + ")");
  const XmlNode* body = child(*root, "BODY");
  if (!body) return core::fail("the HML document has no body");
  Hml hml;
  if (auto* head = child(*root, "HEAD")) hml.read_head(*head);
  if (auto* tail = child(*root, "TAIL")) hml.read_tail(*tail);
  // Only SECTION children of BODY are read, and only their direct P children.
  for (const auto& section : body->children) {
    if (section.is_text() || section.local != "SECTION") continue;
    for (const auto& p : section.children)
      if (!p.is_text() && p.local == "P") hml.paragraph(p);
  }
  return hml.doc.finish();
}

}  // namespace kavu::word
