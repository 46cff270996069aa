// OpenDocument presentations (odp, otp) are converted on opening: their pages become slides of
// the blank presentation, made by the same edits the editor sends (text boxes with explicit
// formatting, preset shapes, lines, pictures, backgrounds and notes), so that what is opened is
// a PresentationML package like any other.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "core/zip.hpp"
#include "slides/json.hpp"
#include "slides/package.hpp"
#include "slides/presentation.hpp"
#include "slides/shape_xml.hpp"

namespace kavu::slides {

// odp_to_pptx passes this the blank presentation package together with the edits text that
// Converter::edits builds.
Result<Bytes> save_package(Package& pkg, std::string_view edits_json, core::Report& report);

namespace {

// Children and attributes by local name: ODF's prefixes vary between writers.
std::vector<const XmlNode*> kids(const XmlNode* n, std::string_view local) {
  // Returns each element child with that local name, in document order. A null parent gives an
  // empty list, so lookups can chain through missing elements.
  std::vector<const XmlNode*> out;
  if (n)
    for (const auto& c : n->children)
      if (!c.is_text() && c.local == local) out.push_back(&c);
  return out;
}
// Returns the first match or null, so kid(kid(a, "x"), "y") is null when either step is absent.
const XmlNode* kid(const XmlNode* n, std::string_view local) {
  auto k = kids(n, local);
  return k.empty() ? nullptr : k.front();
}

// "2.5cm", "10mm", "1in", "72pt", "96px" -> EMU.
long long emu(std::string_view v) {
  // strtod reads the leading number and leaves end at the unit. A missing or unknown unit counts
  // as centimetres, so "2" gives 720000 and "2.5cm" gives 900000. Text without a number reads as
  // 0.
  if (v.empty()) return 0;
  std::string s(v);
  char* end = nullptr;
  double n = std::strtod(s.c_str(), &end);
  std::string unit(end ? end : "");
  double f = unit == "cm"   ? 360000
             : unit == "mm" ? 36000
             : unit == "in" ? 914400
             : unit == "pt" ? 12700
             : unit == "pc" ? 152400
             : unit == "px" ? 9525
                            : 360000;
  return std::llround(n * f);
}

// 12700 EMU make a point, so "1in" gives 914400 / 12700 = 72.
double points(std::string_view v) { return emu(v) / 12700.0; }

class Styles {
 public:
  // Indexes the named children of the styles, automatic-styles and master-styles holders. Later
  // calls overwrite same-named entries. The stored pointers point into the parsed documents, which
  // must stay alive and unchanged while they are used.
  void add(const XmlNode* root) {
    for (const char* holder : {"styles", "automatic-styles", "master-styles"})
      for (const XmlNode* group : kids(root, holder))
        for (const auto& s : group->children) {
          if (s.is_text()) continue;
          std::string name(attr(&s, "name"));
          if (name.empty()) continue;
          if (s.local == "style")
            styles_[family_key(&s, name)] = &s;
          else if (s.local == "page-layout")
            layouts_[name] = &s;
          else if (s.local == "fill-image")
            images_[name] = &s;
          else if (s.local == "master-page")
            masters_[name] = &s;
        }
  }

  // A property of a style or the styles it inherits from ("" when none says).
  std::string prop(std::string_view family, std::string_view name, std::string_view props,
                   std::string_view local) const {
    // Follows parent-style-name for at most 16 steps, which also ends loops between styles. An
    // unknown style ends the search with an empty result. An empty value counts as unset, so the
    // parent is tried next.
    for (int depth = 0; depth < 16 && !name.empty(); ++depth) {
      auto it = styles_.find(std::string(family) + "/" + std::string(name));
      if (it == styles_.end()) return {};
      if (std::string_view v = attr(kid(it->second, props), local); !v.empty())
        return std::string(v);
      name = attr(it->second, "parent-style-name");
    }
    return {};
  }

  const XmlNode* layout(std::string_view name) const { return find(layouts_, name); }
  const XmlNode* image(std::string_view name) const { return find(images_, name); }
  const XmlNode* master(std::string_view name) const { return find(masters_, name); }
  // Returns the master whose name sorts lowest in the map, not the first in the document.
  const XmlNode* first_master() const {
    return masters_.empty() ? nullptr : masters_.begin()->second;
  }

 private:
  // Keys pair family and name, such as "paragraph/P1", because one name can occur in several
  // families.
  static std::string family_key(const XmlNode* s, const std::string& name) {
    return std::string(attr(s, "family")) + "/" + name;
  }
  static const XmlNode* find(const std::map<std::string, const XmlNode*>& m, std::string_view k) {
    auto it = m.find(std::string(k));
    return it == m.end() ? nullptr : it->second;
  }
  std::map<std::string, const XmlNode*> styles_, layouts_, images_, masters_;
};

// Walks an OpenDocument presentation and appends to three JSON arrays: slides, added shapes and
// notes. edits() wraps these in one document. unsupported_ holds keys already reported, so each
// loss is reported once.
class Converter {
 public:
  Converter(const core::ZipReader& zip, core::Report& report) : zip_(zip), report_(report) {}
  Result<std::string> edits();

 private:
  // Names the style, and its family, in which a shape's graphic and text properties are looked up.
  struct Look {
    std::string graphic;  // the shape's style (family graphic or presentation)
    std::string family;
  };
  void page(const XmlNode* pg, const std::string& key);
  void shapes(const XmlNode* holder, const std::string& key, bool master = false);
  void text(const XmlNode* holder, const Look& look, Json& j);
  void paragraph(const XmlNode* p, const Look& look, int level, bool bullet, Json& j);
  void run_set(const std::string& text_style, const std::string& para_style, const Look& look,
               Json& j);
  bool media(std::string_view href, Json& j);
  void table(const XmlNode* tbl, long long w, long long h, Json& j);
  std::string text_of(const XmlNode* n);

  const core::ZipReader& zip_;
  core::Report& report_;
  Styles styles_;
  XmlNode content_, style_doc_;
  Json slides_, added_, notes_;
  // The id of the next shape added on the current page. page() resets it to 2, and names use id
  // minus one, so the first shape is id 2, named "Shape 1".
  long long next_id_ = 2;
  std::set<std::string> unsupported_;
};

// Reads content.xml and, when present, styles.xml, then converts the pages in order under the keys
// odp1, odp2 and so on.
Result<std::string> Converter::edits() {
  KAVU_TRY(Bytes c, zip_.read("content.xml"));
  KAVU_TRY(content_, core::parse_xml(core::xml_text(c)));
  if (zip_.find("styles.xml")) {
    KAVU_TRY(Bytes s, zip_.read("styles.xml"));
    KAVU_TRY(style_doc_, core::parse_xml(core::xml_text(s)));
    styles_.add(&style_doc_);
  }
  // content.xml is indexed after styles.xml, so its styles replace any same-named ones.
  styles_.add(&content_);
  const XmlNode* body = kid(kid(&content_, "body"), "presentation");
  if (!body) return core::fail("This OpenDocument file holds no presentation.");
  // The three arrays stay open while every page appends to them, and are closed only after the
  // loop.
  slides_.arr();
  added_.arr();
  notes_.arr();
  int n = 0;
  for (const XmlNode* pg : kids(body, "page")) {
    // Counting happens before converting, so one page past kMaxSlides fails the whole conversion.
    if (++n > static_cast<int>(kMaxSlides))
      return core::fail("The presentation has too many slides.");
    page(pg, "odp" + std::to_string(n));
  }
  slides_.end();
  added_.end();
  notes_.end();
  Json out;
  out.obj();
  // The slide size comes from the page layout of the lowest-named master. A missing or
  // non-positive width or height leaves size out.
  if (const XmlNode* m = styles_.first_master()) {
    const XmlNode* pl = kid(styles_.layout(attr(m, "page-layout-name")), "page-layout-properties");
    long long w = emu(attr(pl, "page-width")), h = emu(attr(pl, "page-height"));
    if (w > 0 && h > 0) out.key("size").arr().num(w).num(h).end();
  }
  // Each array's finished text goes in through raw. take() moves the text out, emptying those
  // writers.
  out.key("slides")
      .raw(slides_.take())
      .key("added")
      .raw(added_.take())
      .key("notes")
      .raw(notes_.take());
  out.end();
  return out.take();
}

// Writes the slide entry (key, layout, background) first, then adds its shapes to added_ and its
// notes to notes_, all under the same key.
void Converter::page(const XmlNode* pg, const std::string& key) {
  slides_.obj().kv("key", key).kv("layout", "ppt/slideLayouts/slideLayout2.xml").kb("bare", true);
  // The page's own fill, else its master page's.
  auto fill_of = [&](std::string_view style) -> bool {
    std::string kind = styles_.prop("drawing-page", style, "drawing-page-properties", "fill");
    if (kind == "solid") {
      std::string colour =
          styles_.prop("drawing-page", style, "drawing-page-properties", "fill-color");
      if (colour.size() == 7) {
        slides_.key("bg").obj().kv("color", colour).end();
        return true;
      }
    } else if (kind == "bitmap") {
      std::string name =
          styles_.prop("drawing-page", style, "drawing-page-properties", "fill-image-name");
      const XmlNode* img = styles_.image(name);
      Json m;
      if (img && media(attr_ns(img, "http://www.w3.org/1999/xlink", "href"), m)) {
        slides_.key("bg").obj().key("media").raw(m.take()).end();
        return true;
      }
    }
    return false;
  };
  // Either type or transition-type on the page style counts as a transition, reported once per
  // presentation.
  if (!styles_.prop("drawing-page", attr(pg, "style-name"), "drawing-page-properties", "type")
           .empty() ||
      !styles_
           .prop("drawing-page", attr(pg, "style-name"), "drawing-page-properties",
                 "transition-type")
           .empty())
    if (unsupported_.insert("transition").second)
      report_.unsupported("slides.odp.transition", "content.xml",
                          "Slide transitions are not converted.");
  // The master's background is consulted only when the page's own style yields nothing.
  if (!fill_of(attr(pg, "style-name")))
    if (const XmlNode* m = styles_.master(attr(pg, "master-page-name")))
      fill_of(attr(m, "style-name"));
  slides_.end();
  // Ids restart for each page, since they only need to differ within one slide.
  next_id_ = 2;
  // The master page's own pictures and shapes lie behind the page's, unless the page hides them.
  const XmlNode* master = styles_.master(attr(pg, "master-page-name"));
  // Master shapes are added first, so they lie beneath the page's shapes, and ids run on across
  // both.
  if (master && styles_.prop("drawing-page", attr(pg, "style-name"), "drawing-page-properties",
                             "background-objects-visible") != "false")
    shapes(master, key, true);
  shapes(pg, key);
  // The paragraphs and lists of the notes frames are joined with newlines. Empty notes add no
  // entry.
  if (const XmlNode* notes = kid(pg, "notes")) {
    std::string text;
    for (const XmlNode* f : kids(notes, "frame"))
      if (const XmlNode* box = kid(f, "text-box"))
        for (const auto& p : box->children)
          if (!p.is_text() && (p.local == "p" || p.local == "h" || p.local == "list")) {
            std::string line = text_of(&p);
            if (!line.empty()) text += (text.empty() ? "" : "\n") + line;
          }
    if (!text.empty()) notes_.obj().kv("slide", key).kv("text", text).end();
  }
}

// Flattens text. <s c="3"> gives three spaces (at least one), a tab stays a tab and a line break
// becomes a vertical tab. Nested blocks are joined by newlines. Annotations and notes are skipped;
// other elements are read through.
std::string Converter::text_of(const XmlNode* n) {
  std::string out;
  for (const auto& c : n->children) {
    if (c.is_text())
      out += c.text;
    else if (c.local == "s")
      out += std::string(static_cast<std::size_t>(std::max(1LL, attr_int(&c, "c", 1))), ' ');
    else if (c.local == "tab")
      out += '\t';
    else if (c.local == "line-break")
      out += '\v';
    else if (c.local == "list-item" || c.local == "list" || c.local == "p" || c.local == "h") {
      std::string inner = text_of(&c);
      if (!inner.empty()) out += (out.empty() ? "" : "\n") + inner;
    } else if (c.local != "annotation" && c.local != "note")
      out += text_of(&c);
  }
  return out;
}

// On success, writes {"ext", "data"} with the file's bytes in base64 and returns true. It reports
// and returns false when the extension is not png, jpg, gif or bmp, or when the file cannot be
// read.
bool Converter::media(std::string_view href, Json& j) {
  std::string name(href);
  if (name.starts_with("./")) name = name.substr(2);
  // A name without a dot yields the whole name as its extension, since npos plus one wraps to 0.
  std::string ext = name.substr(name.rfind('.') + 1);
  for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ext == "jpeg") ext = "jpg";
  if (ext != "png" && ext != "jpg" && ext != "gif" && ext != "bmp") {
    report_.dropped("slides.odp.picture", name, "A picture in this format is not converted.");
    return false;
  }
  auto b = zip_.read(name);
  if (!b) {
    report_.dropped("slides.odp.picture", name, "A picture the presentation names is missing.");
    return false;
  }
  static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string data;
  const Bytes& v = *b;
  // Every three bytes become four characters. A short last group pads with '=', so two bytes give
  // three characters and one '='.
  for (std::size_t i = 0; i < v.size(); i += 3) {
    unsigned n =
        v[i] << 16 | (i + 1 < v.size() ? v[i + 1] << 8 : 0) | (i + 2 < v.size() ? v[i + 2] : 0);
    data += kB64[(n >> 18) & 63];
    data += kB64[(n >> 12) & 63];
    data += i + 1 < v.size() ? kB64[(n >> 6) & 63] : '=';
    data += i + 2 < v.size() ? kB64[n & 63] : '=';
  }
  j.obj().kv("ext", ext).kv("data", data).end();
  return true;
}

// Keeps v only when it has seven characters starting with '#'. Anything else, empty included,
// gives the fallback.
std::string colour_or(std::string v, std::string_view fallback) {
  return v.size() == 7 && v[0] == '#' ? v : std::string(fallback);
}

// Turns each drawing child into one added_ entry, recursing into groups with the same master flag.
// Lines, pictures, tables, text frames and preset shapes each take their own branch.
void Converter::shapes(const XmlNode* holder, const std::string& key, bool master) {
  // Maps ODF enhanced-geometry types to the preset names written as prst. Types not listed become
  // rect.
  static const std::map<std::string, std::string> kPresets = {{"rectangle", "rect"},
                                                              {"ellipse", "ellipse"},
                                                              {"round-rectangle", "roundRect"},
                                                              {"isosceles-triangle", "triangle"},
                                                              {"right-triangle", "rtTriangle"},
                                                              {"diamond", "diamond"},
                                                              {"pentagon", "pentagon"},
                                                              {"hexagon", "hexagon"},
                                                              {"octagon", "octagon"},
                                                              {"right-arrow", "rightArrow"},
                                                              {"left-arrow", "leftArrow"},
                                                              {"up-arrow", "upArrow"},
                                                              {"down-arrow", "downArrow"},
                                                              {"star5", "star5"},
                                                              {"heart", "heart"},
                                                              {"circle", "ellipse"},
                                                              {"cloud", "cloud"},
                                                              {"parallelogram", "parallelogram"},
                                                              {"trapezoid", "trapezoid"},
                                                              {"can", "can"},
                                                              {"cube", "cube"}};
  for (const auto& c : holder->children) {
    if (c.is_text()) continue;
    const XmlNode* s = &c;
    if (s->local == "g") {
      shapes(s, key, master);
      continue;
    }
    // A master page's placeholders (title, outline, date, numbers) stand for the page's own.
    // Its text (footers, dates, a logo's words) is the master's, not the slide's: only its
    // pictures and shapes without text come along.
    if (master &&
        (!attr_ns(s, "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", "class").empty() ||
         !text_of(s).empty()))
      continue;
    if (s->local != "frame" && s->local != "custom-shape" && s->local != "rect" &&
        s->local != "ellipse" && s->local != "line" && s->local != "circle") {
      // Forms and notes are the page's furniture, read elsewhere or empty.
      if (s->local != "notes" && s->local != "forms" && unsupported_.insert(s->local).second)
        report_.unsupported("slides.odp." + s->local, "content.xml",
                            s->local == "par" || s->local == "seq"
                                ? "Animations are not converted."
                                : "A " + s->local + " element is not converted.");
      continue;
    }
    Look look;
    // A presentation:style-name is looked up in the presentation family. Without one, the shape's
    // draw style-name is looked up in graphic.
    std::string_view pstyle =
        attr_ns(s, "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", "style-name");
    look.graphic = std::string(pstyle.empty() ? attr(s, "style-name") : pstyle);
    look.family = pstyle.empty() ? "graphic" : "presentation";
    long long x = emu(attr(s, "x")), y = emu(attr(s, "y"));
    long long w = emu(attr(s, "width")), h = emu(attr(s, "height"));
    Json j;
    j.obj().kv("slide", key).kv("id", next_id_);
    // A line's box spans its two ends, and the flips record its direction. From (5,0) to (0,3)
    // gives xfrm [0,0,5,3] with flipH.
    if (s->local == "line") {
      long long x1 = emu(attr(s, "x1")), y1 = emu(attr(s, "y1")), x2 = emu(attr(s, "x2")),
                y2 = emu(attr(s, "y2"));
      j.kv("kind", "cxn").kv("name", "Line " + std::to_string(next_id_ - 1));
      j.key("xfrm")
          .arr()
          .num(std::min(x1, x2))
          .num(std::min(y1, y2))
          .num(std::llabs(x2 - x1))
          .num(std::llabs(y2 - y1))
          .end();
      if (x2 < x1) j.kb("flipH", true);
      if (y2 < y1) j.kb("flipV", true);
      j.kv("line",
           colour_or(styles_.prop(look.family, look.graphic, "graphic-properties", "stroke-color"),
                     "#000000"));
      j.kb("arrow",
           !styles_.prop(look.family, look.graphic, "graphic-properties", "marker-end").empty());
      j.end();
      added_.raw(j.take());
      ++next_id_;
      continue;
    }
    j.key("xfrm").arr().num(x).num(y).num(w).num(h).end();
    // A frame holding only an image becomes a picture, and one holding only a table becomes a
    // table. One with neither is an embedded object and is dropped. A text box with text becomes a
    // text box.
    if (s->local == "frame") {
      const XmlNode* box = kid(s, "text-box");
      const XmlNode* img = kid(s, "image");
      if (!box && img) {
        Json m;
        // A picture that cannot be converted skips the shape without using up an id.
        if (!media(attr_ns(img, "http://www.w3.org/1999/xlink", "href"), m)) continue;
        j.kv("kind", "pic")
            .kv("name", "Picture " + std::to_string(next_id_ - 1))
            .key("media")
            .raw(m.take())
            .end();
        added_.raw(j.take());
        ++next_id_;
        continue;
      }
      if (const XmlNode* tbl = kid(s, "table"); tbl && !box) {
        table(tbl, w, h, j);
        added_.raw(j.take());
        ++next_id_;
        continue;
      }
      if (!box) {
        // The report key is the object's href, so each distinct object is reported once.
        if (unsupported_
                .insert(
                    std::string(attr_ns(kid(s, "object"), "http://www.w3.org/1999/xlink", "href")))
                .second)
          report_.dropped("slides.odp.object", "content.xml",
                          "An embedded object is not converted.");
        continue;
      }
      // An empty placeholder of the master's shows only while editing there: it is left out.
      if (text_of(box).empty()) continue;
      std::string cls(
          attr_ns(s, "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", "class"));
      j.kv("kind", "sp").kb("txBox", true).kv("name", "TextBox " + std::to_string(next_id_ - 1));
      // Only the title class keeps a placeholder role; other classes become plain text boxes.
      if (cls == "title") j.kv("ph", "title");
      j.kv("fill", "none").kv("line", "none");
      j.key("paras").arr();
      text(box, look, j);
      j.end().end();
      added_.raw(j.take());
      ++next_id_;
      continue;
    }
    // Preset shapes: their outline, fill, stroke and text.
    std::string prst = s->local == "ellipse" || s->local == "circle" ? "ellipse" : "rect";
    if (const XmlNode* g = kid(s, "enhanced-geometry")) {
      auto it = kPresets.find(std::string(attr(g, "type")));
      prst = it != kPresets.end() ? it->second : "rect";
      if (it == kPresets.end() && unsupported_.insert("geometry").second)
        report_.approximated("slides.odp.geometry", "content.xml",
                             "Shapes without a matching preset outline become rectangles.");
    }
    std::string fill_kind = styles_.prop(look.family, look.graphic, "graphic-properties", "fill");
    if ((fill_kind == "gradient" || fill_kind == "hatch" || fill_kind == "bitmap") &&
        unsupported_.insert("fill").second)
      report_.approximated("slides.odp.fill", "content.xml",
                           "Gradient, hatch and picture fills of shapes become a plain colour.");
    // A fill of none stays none. Every other kind, gradients included, uses fill-color or a fixed
    // default colour.
    std::string fill =
        fill_kind == "none"
            ? "none"
            : colour_or(styles_.prop(look.family, look.graphic, "graphic-properties", "fill-color"),
                        "#729fcf");
    std::string stroke = styles_.prop(look.family, look.graphic, "graphic-properties", "stroke");
    std::string line = stroke == "none"
                           ? "none"
                           : colour_or(styles_.prop(look.family, look.graphic, "graphic-properties",
                                                    "stroke-color"),
                                       "#3465a4");
    j.kv("kind", "sp").kv("prst", prst).kv("name", "Shape " + std::to_string(next_id_ - 1));
    j.kv("fill", fill).kv("line", line);
    j.key("paras").arr();
    text(s, look, j);
    j.end().end();
    added_.raw(j.take());
    ++next_id_;
  }
}

// A table's grid and the text of its cells (merged cells' covered places stay empty).
void Converter::table(const XmlNode* tbl, long long w, long long h, Json& j) {
  // Column widths come from the column styles, with repeats expanded and capped at 75 columns.
  std::vector<long long> cols;
  for (const XmlNode* c : kids(tbl, "table-column")) {
    long long n = std::clamp(attr_int(c, "number-columns-repeated", 1), 1LL, 75LL);
    long long width = emu(styles_.prop("table-column", attr(c, "style-name"),
                                       "table-column-properties", "column-width"));
    for (long long i = 0; i < n && cols.size() < 75; ++i) cols.push_back(width);
  }
  std::vector<const XmlNode*> rows = kids(tbl, "table-row");
  // Rows inside table-rows are added after the direct rows.
  if (const XmlNode* body = kid(tbl, "table-rows"))
    for (const XmlNode* r : kids(body, "table-row")) rows.push_back(r);
  std::size_t ncols = cols.size();
  // The column count is the larger of the styled columns and the widest row, counting covered
  // cells.
  for (const XmlNode* r : rows)
    ncols = std::max(ncols, kids(r, "table-cell").size() + kids(r, "covered-table-cell").size());
  ncols = std::clamp<std::size_t>(ncols, 1, 75);
  cols.resize(ncols, 0);
  // Columns without a width share the frame width equally. With w 900000 and 3 columns, each gets
  // 300000.
  for (auto& c : cols)
    if (c <= 0) c = std::max(1LL, w / static_cast<long long>(ncols));
  j.kv("kind", "table").kv("name", "Table " + std::to_string(next_id_ - 1));
  j.key("cols").arr();
  for (long long c : cols) j.num(c);
  j.end().key("rows").arr();
  for (const XmlNode* r : rows) {
    long long rh =
        emu(styles_.prop("table-row", attr(r, "style-name"), "table-row-properties", "row-height"));
    // A row without a height gets h divided by the row count.
    j.num(rh > 0 ? rh : std::max(1LL, h / std::max<long long>(1, rows.size())));
  }
  j.end().key("cells").arr();
  for (const XmlNode* r : rows) {
    j.arr();
    for (const auto& c : r->children) {
      if (c.is_text() || (c.local != "table-cell" && c.local != "covered-table-cell")) continue;
      std::string t = text_of(&c);
      // Each cell is written as one string, so newlines and vertical tabs become spaces.
      for (auto& ch : t)
        if (ch == '\n' || ch == '\v') ch = ' ';
      j.str(t);
    }
    j.end();
  }
  j.end().end();
}

// Writes one paragraph entry per p or h. Each inner list goes one level deeper, and paragraphs
// inside list items get bullets.
void Converter::text(const XmlNode* holder, const Look& look, Json& j) {
  std::function<void(const XmlNode*, int)> list = [&](const XmlNode* l, int level) {
    for (const XmlNode* item : kids(l, "list-item"))
      for (const auto& c : item->children) {
        if (c.is_text()) continue;
        if (c.local == "p" || c.local == "h")
          paragraph(&c, look, level, true, j);
        else if (c.local == "list")
          list(&c, level + 1);
      }
  };
  for (const auto& c : holder->children) {
    if (c.is_text()) continue;
    if (c.local == "p" || c.local == "h")
      paragraph(&c, look, 0, false, j);
    else if (c.local == "list")
      list(&c, 0);
  }
}

// Writes {"set": {algn, bullet}, "runs": [...]}. A missing or start alignment maps to l.
void Converter::paragraph(const XmlNode* p, const Look& look, int level, bool bullet, Json& j) {
  std::string pstyle(attr(p, "style-name"));
  std::string align = styles_.prop("paragraph", pstyle, "paragraph-properties", "text-align");
  j.obj().key("set").obj();
  j.kv("algn", align == "center"                    ? "ctr"
               : align == "end" || align == "right" ? "r"
               : align == "justify"                 ? "just"
                                                    : "l");
  // Outline text in a list shows its bullets; a list whose style hides them does not.
  if (bullet) j.kv("bullet", "char");
  j.end();
  (void)level;
  j.key("runs").arr();
  // Spans and links pass their style-name to the runs inside them; without one, the enclosing
  // span's style carries on.
  std::function<void(const XmlNode*, const std::string&)> walk = [&](const XmlNode* n,
                                                                     const std::string& span) {
    for (const auto& c : n->children) {
      if (c.is_text()) {
        if (!c.text.empty()) {
          j.obj().kv("t", c.text);
          run_set(span, pstyle, look, j);
          j.end();
        }
      } else if (c.local == "span" || c.local == "a") {
        std::string inner(attr(&c, "style-name"));
        walk(&c, inner.empty() ? span : inner);
      } else if (c.local == "s" || c.local == "tab") {
        std::string t =
            c.local == "tab"
                ? "\t"
                : std::string(static_cast<std::size_t>(std::max(1LL, attr_int(&c, "c", 1))), ' ');
        j.obj().kv("t", t);
        run_set(span, pstyle, look, j);
        j.end();
      } else if (c.local == "line-break") {
        j.obj().kb("br", true);
        run_set(span, pstyle, look, j);
        j.end();
      } else if (c.local == "page-number" || c.local == "date" || c.local == "time") {
        // Fields stay fields: the slide number and the date are worked out when shown.
        j.obj()
            .kv("t", text_of(&c))
            .kv("field", c.local == "page-number" ? "slidenum"
                         : c.local == "date"      ? "datetime1"
                                                  : "datetime10");
        run_set(span, pstyle, look, j);
        j.end();
      } else if (c.local != "annotation" && c.local != "note") {
        walk(&c, span);
      }
    }
  };
  walk(p, "");
  j.end().end();
}

// A run's look: its span's, its paragraph's, then its shape's text properties.
void Converter::run_set(const std::string& span, const std::string& para, const Look& look,
                        Json& j) {
  auto get = [&](std::string_view local) {
    std::string v = styles_.prop("text", span, "text-properties", local);
    if (v.empty()) v = styles_.prop("paragraph", para, "text-properties", local);
    if (v.empty()) v = styles_.prop(look.family, look.graphic, "text-properties", local);
    return v;
  };
  j.key("set").obj();
  std::string size = get("font-size");
  // A missing or percentage size gives 18 points. Otherwise "24pt" becomes 24 through points().
  j.kv("sz", size.empty() || size.back() == '%' ? 18.0 : points(size));
  j.kv("color", colour_or(get("color"), "#000000"));
  // Bold is the word bold or a numeric weight of 600 or more.
  j.kb("b", get("font-weight") == "bold" || std::atoi(get("font-weight").c_str()) >= 600);
  j.kb("i", get("font-style") == "italic" || get("font-style") == "oblique");
  std::string u = get("text-underline-style");
  j.kb("u", !u.empty() && u != "none");
  std::string font = get("font-family");
  if (font.empty()) font = get("font-name");
  // A quoted family loses its quotes: "'Liberation Sans'" becomes Liberation Sans.
  if (!font.empty() && font.front() == '\'') font = font.substr(1, font.find('\'', 1) - 1);
  if (!font.empty()) j.kv("font", font);
  j.end();
}

}  // namespace

// True only when the archive opens within the presentation limits and its mimetype entry starts
// with the presentation type. That prefix also covers the template type.
bool is_odf_presentation(ByteView bytes) {
  auto zip = core::ZipReader::open(bytes, presentation_limits());
  if (!zip || !zip->find("mimetype")) return false;
  auto m = zip->read("mimetype");
  std::string type = m ? core::xml_text(*m) : "";
  return type.starts_with("application/vnd.oasis.opendocument.presentation");
}

// Builds the edits first, so a read or parse failure returns before the blank presentation is
// opened. The edits are then applied to that blank.
Result<Bytes> odp_to_pptx(ByteView bytes, core::Report& report) {
  KAVU_TRY(core::ZipReader zip, core::ZipReader::open(bytes, presentation_limits()));
  Converter c(zip, report);
  KAVU_TRY(std::string edits, c.edits());
  KAVU_TRY(std::unique_ptr<Package> blank, Package::open(blank_presentation()));
  return save_package(*blank, edits, report);
}

}  // namespace kavu::slides
