// OpenDocument text (odt, ott): the body of content.xml with the paragraph and text styles of
// both content.xml and styles.xml (parents followed): headings, lists (numbered or bulleted by
// their list style), bold/italic/underline/strike/colour/size, tables with spanned cells,
// pictures stored in the package, spaces, tabs and line breaks; tracked deletions and insertions
// become Word's tracked changes. Note bodies stay out of the running text.
#include <algorithm>
#include <cctype>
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

// Namespace URIs that element and attribute checks compare against.
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view kStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// Matches both the namespace and the local name; an empty view means absent. attr_local below
// ignores the namespace and returns the first attribute with that local name.
std::string_view attr_ns(const XmlNode& n, std::string_view ns, std::string_view local) {
  for (const auto& a : n.attrs)
    if (a.local == local && a.ns == ns) return a.value;
  return {};
}
std::string_view attr_local(const XmlNode& n, std::string_view local) {
  for (const auto& a : n.attrs)
    if (a.local == local) return a.value;
  return {};
}

// Each has_ flag tells a property set to false apart from one left unset, so a child style can
// turn off a parent's bold. size is in half-points (11pt is 22); 0 means unset.
struct StyleInfo {
  std::string parent;
  bool has_b = false, b = false, has_i = false, i = false, has_u = false, u = false, has_s = false,
       s = false;
  std::string color, jc;
  int size = 0;
  int heading = 0;  // a paragraph style named as a heading
};

// Lengths as OpenDocument writes them ("2.5cm", "1in", "72pt") in CSS pixels.
double length_px(std::string_view v) {
  if (v.empty()) return 0;
  double n = std::atof(std::string(v).c_str());
  if (v.ends_with("cm")) return n * 96 / 2.54;
  if (v.ends_with("mm")) return n * 96 / 25.4;
  if (v.ends_with("in")) return n * 96;
  if (v.ends_with("pt")) return n * 96 / 72;
  if (v.ends_with("pc")) return n * 16;
  return n;
}

// Holds a reference to the package, so the ZipReader must outlive it. styles, list_numbered and
// changes must be filled before block() runs, since paragraph and list lookups and change markers
// read them.
struct Odt {
  const core::ZipReader& zip;
  DocBuilder doc;
  // Keys look like "paragraph:Standard" or "text:Emphasis".
  std::map<std::string, StyleInfo> styles;    // by family + ":" + name
  std::map<std::string, bool> list_numbered;  // list style name -> numbered first level
  struct Change {
    bool deletion = false;
    std::string author, date, text;
  };
  std::map<std::string, Change> changes;  // tracked changes by id

  // The id comes from text:id, else from any attribute named id. Only the first element inside
  // each region is read (the break); a deletion also gathers the text of its p and h children
  // joined by spaces, while an insertion keeps author and date only. A repeated id replaces the
  // earlier entry.
  void read_changes(const XmlNode& tracked) {
    for (const auto& region : tracked.children) {
      if (region.is_text() || region.local != "changed-region") continue;
      std::string id(attr_ns(region, kText, "id"));
      if (id.empty()) id = std::string(attr_local(region, "id"));
      for (const auto& kind : region.children) {
        if (kind.is_text()) continue;
        Change c;
        c.deletion = kind.local == "deletion";
        for (const auto& part : kind.children) {
          if (part.is_text()) continue;
          if (part.local == "change-info") {
            for (const auto& i : part.children) {
              if (i.is_text()) continue;
              if (i.local == "creator") c.author = i.inner_text();
              if (i.local == "date") c.date = i.inner_text();
            }
          } else if (c.deletion && (part.local == "p" || part.local == "h")) {
            if (!c.text.empty()) c.text += ' ';
            c.text += part.inner_text();
          }
        }
        changes[id] = std::move(c);
        break;
      }
    }
  }

  // Reads named, automatic and list styles from one XML root; called for styles.xml and then
  // content.xml, so a later style with the same family and name replaces the earlier one.
  void read_styles(const XmlNode& root) {
    for (const auto& group : root.children) {
      if (group.is_text() || (group.local != "styles" && group.local != "automatic-styles"))
        continue;
      for (const auto& s : group.children) {
        if (s.is_text()) continue;
        if (s.local == "list-style") {
          for (const auto& lvl : s.children) {
            if (lvl.is_text()) continue;
            // A list counts as numbered when its level-1 entry, or the first entry without a
            // level, is a number style rather than a bullet or image style.
            if (attr_local(lvl, "level") == "1" || attr_local(lvl, "level").empty()) {
              list_numbered[std::string(attr_local(s, "name"))] =
                  lvl.local == "list-level-style-number";
              break;
            }
          }
          continue;
        }
        if (s.local != "style") continue;
        StyleInfo info;
        info.parent = std::string(attr_ns(s, kStyle, "parent-style-name"));
        std::string family(attr_ns(s, kStyle, "family"));
        std::string name(attr_ns(s, kStyle, "name"));
        std::string display(attr_ns(s, kStyle, "display-name"));
        if (display.empty()) display = name;
        for (auto& c : display) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Names are compared lowercased; "title" and "heading 1" to "heading 3" (or their "_20_"
        // spellings) give a level from the last character. default-outline-level covers other
        // styles only when the name gave none.
        if (display == "title") info.heading = 1;
        for (const char* h : {"heading 1", "heading_20_1", "heading 2", "heading_20_2", "heading 3",
                              "heading_20_3"}) {
          if (display == h) info.heading = display.back() - '0';
        }
        auto level = attr_ns(s, kStyle, "default-outline-level");
        if (!level.empty() && info.heading == 0)
          info.heading = std::atoi(std::string(level).c_str());
        for (const auto& p : s.children) {
          if (p.is_text()) continue;
          if (p.local == "text-properties") {
            auto w = attr_local(p, "font-weight");
            if (!w.empty())
              info.has_b = true, info.b = w == "bold" || w == "700" || w == "800" || w == "900";
            auto it = attr_local(p, "font-style");
            if (!it.empty()) info.has_i = true, info.i = it == "italic" || it == "oblique";
            auto u = attr_local(p, "text-underline-style");
            if (!u.empty()) info.has_u = true, info.u = u != "none";
            auto lt = attr_local(p, "text-line-through-style");
            if (!lt.empty()) info.has_s = true, info.s = lt != "none";
            auto c = attr_local(p, "color");
            if (c.size() == 7 && c[0] == '#') {
              info.color = std::string(c.substr(1));
              for (auto& ch : info.color)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
            auto sz = attr_local(p, "font-size");
            // Point sizes become half-points, rounded: "12pt" gives 24, "10.3pt" gives 21. Other
            // units leave size unset.
            if (sz.ends_with("pt"))
              info.size = static_cast<int>(std::atof(std::string(sz).c_str()) * 2 + 0.5);
          } else if (p.local == "paragraph-properties") {
            auto a = attr_local(p, "text-align");
            // "end" maps to right; "start", "left" and unknown values leave jc empty so a parent's
            // alignment can apply.
            if (a == "center")
              info.jc = "center";
            else if (a == "end" || a == "right")
              info.jc = "right";
            else if (a == "justify")
              info.jc = "both";
          }
        }
        styles[family + ":" + name] = std::move(info);
      }
    }
  }

  // A style's run properties over the given base, its parents first.
  void apply_run(const std::string& family, const std::string& name, RunStyle& r, int depth = 0) {
    auto it = styles.find(family + ":" + name);
    if (it == styles.end() || depth > 16) return;
    const auto& s = it->second;
    if (!s.parent.empty()) apply_run(family, s.parent, r, depth + 1);
    if (s.has_b) r.b = s.b;
    if (s.has_i) r.i = s.i;
    if (s.has_u) r.u = s.u;
    if (s.has_s) r.s = s.s;
    if (!s.color.empty()) r.color = s.color;
    if (s.size) r.size = s.size;
  }
  // Walks the paragraph style and its parents for the first non-empty alignment; heading_of below
  // does the same for heading levels.
  std::string jc_of(const std::string& name, int depth = 0) {
    auto it = styles.find("paragraph:" + name);
    if (it == styles.end() || depth > 16) return "";
    if (!it->second.jc.empty()) return it->second.jc;
    return it->second.parent.empty() ? "" : jc_of(it->second.parent, depth + 1);
  }
  int heading_of(const std::string& name, int depth = 0) {
    auto it = styles.find("paragraph:" + name);
    if (it == styles.end() || depth > 16) return 0;
    if (it->second.heading) return it->second.heading;
    return it->second.parent.empty() ? 0 : heading_of(it->second.parent, depth + 1);
  }

  // Emits a node's children into the open paragraph with the given run style, recursing through
  // spans and links.
  void inline_content(const XmlNode& n, const RunStyle& run) {
    for (const auto& c : n.children) {
      if (c.is_text()) {
        std::string t;
        // White space inside paragraphs collapses, as in the format.
        bool space = false;
        // Each run of white space becomes one space, kept at the start and end of the text node
        // too: "  a\n b " gives " a b ".
        for (char ch : c.text) {
          if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
            space = true;
            continue;
          }
          if (space) t += ' ';
          space = false;
          t += ch;
        }
        if (space) t += ' ';
        doc.text(t, run);
        continue;
      }
      if (c.ns == kText) {
        if (c.local == "span" || c.local == "a" || c.local == "meta" || c.local == "ruby-base") {
          RunStyle r = run;
          auto sn = attr_ns(c, kText, "style-name");
          // A span's own text style is laid over the inherited run, so nested spans accumulate.
          if (!sn.empty()) apply_run("text", std::string(sn), r);
          inline_content(c, r);
        } else if (c.local == "s") {
          // text:s stands for c spaces, at least 1 and at most 1000; a missing or non-numeric
          // count gives one.
          int count = std::max(1, std::atoi(std::string(attr_ns(c, kText, "c")).c_str()));
          doc.text(std::string(static_cast<std::size_t>(std::min(count, 1000)), ' '), run);
        } else if (c.local == "tab") {
          doc.text("\t", run);
        } else if (c.local == "line-break") {
          doc.line_break();
        } else if (c.local == "change" || c.local == "change-start" || c.local == "change-end") {
          // Tracked changes: deleted text shown where it was, insertions marked as such.
          auto it = changes.find(std::string(attr_ns(c, kText, "change-id")));
          // Markers whose id was not read from tracked-changes are ignored. A deletion is written
          // at its point marker; an insertion spans from its start marker to an end marker.
          if (it == changes.end()) continue;
          if (c.local == "change" && it->second.deletion)
            doc.deleted(it->second.text, it->second.author, it->second.date);
          else if (c.local == "change-start" && !it->second.deletion)
            doc.begin_insertion(it->second.author, it->second.date);
          else if (c.local == "change-end")
            doc.end_insertion();
        } else if (c.local == "note") {
          // Footnotes and endnotes, at their citation.
          if (auto* body = c.child(kText, "note-body")) {
            // The note body's blocks go into the builder's note, an endnote when note-class says
            // so; the citation text is written only when the note has no body.
            doc.begin_footnote(attr_ns(c, kText, "note-class") == "endnote");
            for (const auto& b : body->children)
              if (!b.is_text()) block(b);
            doc.end_footnote();
          } else if (auto* cit = c.child(kText, "note-citation")) {
            doc.text(cit->inner_text(), run);
          }
        } else if (c.local == "page-number" || c.local == "date" || c.local == "time" ||
                   c.local == "title" || c.local == "chapter" || c.local == "sequence" ||
                   c.local == "bookmark-ref" || c.local == "reference-ref" ||
                   c.local == "author-name" || c.local == "file-name" || c.local == "page-count") {
          // Fields contribute the text last stored for them in the file.
          doc.text(c.inner_text(), run);
        }
      } else if (c.ns == kDraw && c.local == "frame") {
        frame(c);
      }
    }
  }

  void frame(const XmlNode& f) {
    // The frame's own width and height size the picture. A leading "./" is stripped from the href
    // so it names the package entry, and the first image that reads from the package and is
    // recognised ends the frame.
    double w = length_px(attr_local(f, "width")), h = length_px(attr_local(f, "height"));
    for (const auto& c : f.children) {
      if (c.is_text() || c.ns != kDraw) continue;
      if (c.local == "image") {
        std::string href(attr_local(c, "href"));
        if (href.rfind("./", 0) == 0) href.erase(0, 2);
        auto data = zip.read(href);
        if (data && !picture_kind(*data).empty()) {
          doc.picture(*data, w, h);
          return;
        }
      } else if (c.local == "text-box") {
        // A text box's paragraphs follow as text of their own.
        for (const auto& p : c.children)
          if (!p.is_text()) inline_content(p, RunStyle{});
        return;
      }
    }
  }

  void paragraph(const XmlNode& p, ParaStyle style) {
    std::string sn(attr_ns(p, kText, "style-name"));
    RunStyle run;
    apply_run("paragraph", sn, run);
    // A heading level from the style chain applies only when the caller set neither heading nor
    // list, so list items never become headings through their style; text:h always uses its
    // outline level, 1 when missing or not positive.
    if (style.heading == 0 && style.list == 0) style.heading = heading_of(sn);
    if (p.local == "h") {
      int lvl = std::atoi(std::string(attr_ns(p, kText, "outline-level")).c_str());
      style.heading = lvl > 0 ? lvl : 1;
    }
    // Alignment always comes from the style chain, replacing any alignment the caller passed.
    style.jc = jc_of(sn);
    doc.begin_paragraph(style);
    inline_content(p, run);
    doc.end_paragraph();
  }

  void list(const XmlNode& l, int level, bool numbered) {
    auto sn = attr_ns(l, kText, "style-name");
    // A list's own style decides numbering; a nested list without a known style inherits its
    // parent's.
    if (!sn.empty()) {
      auto it = list_numbered.find(std::string(sn));
      if (it != list_numbered.end()) numbered = it->second;
    }
    for (const auto& item : l.children) {
      if (item.is_text() || (item.local != "list-item" && item.local != "list-header")) continue;
      for (const auto& c : item.children) {
        if (c.is_text()) continue;
        if (c.local == "p" || c.local == "h") {
          ParaStyle s;
          // Item paragraphs get list 2 when numbered and 1 when bulleted, at this list's level;
          // nested lists go one level deeper and anything else is handled as a block.
          s.list = numbered ? 2 : 1;
          s.level = level;
          paragraph(c, s);
        } else if (c.local == "list") {
          list(c, level + 1, numbered);
        } else {
          block(c);
        }
      }
    }
  }

  void table(const XmlNode& t) {
    doc.begin_table();
    // The generic lambda takes itself as a parameter so it can recurse into header rows and row
    // groups, flattening them into plain rows.
    auto rows = [&](const XmlNode& parent, auto& self) -> void {
      for (const auto& r : parent.children) {
        if (r.is_text()) continue;
        if (r.local == "table-header-rows" || r.local == "table-rows" ||
            r.local == "table-row-group") {
          self(r, self);
          continue;
        }
        if (r.local != "table-row") continue;
        doc.begin_row();
        for (const auto& c : r.children) {
          // Only table-cell elements start cells; covered cells are skipped, so spanned columns
          // are left to the span count.
          if (c.is_text() || c.local != "table-cell") continue;
          int span = std::max(
              1, std::atoi(std::string(attr_ns(c, kTable, "number-columns-spanned")).c_str()));
          doc.begin_cell(span);
          for (const auto& b : c.children)
            if (!b.is_text()) block(b);
          doc.end_cell();
        }
        doc.end_row();
      }
    };
    rows(t, rows);
    doc.end_table();
  }

  void block(const XmlNode& n) {
    // Sections and index containers are walked for their blocks; other text elements add nothing.
    if (n.ns == kText) {
      if (n.local == "p" || n.local == "h")
        paragraph(n, {});
      else if (n.local == "list")
        list(n, 0, false);
      else if (n.local == "section" || n.local == "index-body" || n.local == "table-of-content" ||
               n.local == "alphabetical-index" || n.local == "illustration-index" ||
               n.local == "table-index" || n.local == "user-index" || n.local == "object-index" ||
               n.local == "bibliography" || n.local == "index-title")
        for (const auto& c : n.children)
          if (!c.is_text()) block(c);
      // Tracked changes (with their deleted text), declarations and the like stay out.
    } else if (n.ns == kTable && n.local == "table") {
      table(n);
    } else if (n.ns == kDraw && n.local == "frame") {
      frame(n);
    }
  }
};

}  // namespace

// Order matters: styles.xml is read before content.xml so automatic styles replace same-named
// ones, and tracked changes are read before the body so change markers can find them. An
// unreadable styles.xml is passed over without failing the import.
core::Result<core::Bytes> import_odt(core::ByteView bytes) {
  core::ZipLimits limits;
  limits.max_file = kMaxFile;
  auto zip = core::ZipReader::open(bytes, limits);
  if (!zip) return core::fail("not an OpenDocument package: " + zip.message());
  auto content = zip->read("content.xml");
  if (!content) return core::fail("the OpenDocument package has no readable content.xml");
  auto root = core::parse_xml(core::xml_text(*content), kMaxElements);
  if (!root) return core::fail("content.xml: " + root.message());
  Odt odt{*zip};
  if (auto st = zip->read("styles.xml")) {
    if (auto sroot = core::parse_xml(core::xml_text(*st), kMaxElements)) odt.read_styles(*sroot);
  }
  odt.read_styles(*root);
  // The first master page's header and footer (for every page).
  if (auto st = zip->read("styles.xml")) {
    if (auto sroot = core::parse_xml(core::xml_text(*st), kMaxElements)) {
      const XmlNode* masters = sroot->child(kOffice, "master-styles");
      for (const auto& m : masters ? masters->children : std::vector<XmlNode>{}) {
        if (m.is_text() || m.local != "master-page") continue;
        const XmlNode* hdr = m.child(kStyle, "header");
        const XmlNode* ftr = m.child(kStyle, "footer");
        if (!hdr && !ftr) continue;
        for (auto [part, kind] : {std::pair{hdr, DocBuilder::Part::kHeader},
                                  std::pair{ftr, DocBuilder::Part::kFooter}}) {
          // A header or footer with display="false" is left out.
          if (!part || attr_local(*part, "display") == "false") continue;
          odt.doc.begin_part(kind);
          for (const auto& b : part->children)
            if (!b.is_text()) odt.block(b);
          odt.doc.end_part();
        }
        // Only the first master page that has a header or footer is used.
        break;
      }
    }
  }
  const XmlNode* body = root->child(kOffice, "body");
  const XmlNode* text = body ? body->child(kOffice, "text") : nullptr;
  // Packages whose body is not office:text, such as a spreadsheet, fail here.
  if (!text) return core::fail("content.xml has no text body (not a text document)");
  if (const XmlNode* tracked = text->child(kText, "tracked-changes")) odt.read_changes(*tracked);
  for (const auto& c : text->children)
    if (!c.is_text()) odt.block(c);
  return odt.doc.finish();
}

}  // namespace kavu::word
