// docx -> the editor's document model (JSON). Styles are resolved through their basedOn chains
// here; the view merges document defaults, paragraph style, character style and direct
// formatting. Every block and inline item carries `k`, the number of its element in
// word/document.xml (see ranges.hpp), which the writer uses to copy what was not edited.
#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/encoding.hpp"
#include "word/drawing.hpp"
#include "word/package.hpp"
#include "word/props.hpp"
#include "word/word.hpp"

namespace kavu::word {

using core::fail;
using core::Result;
using core::XmlNode;
using Type = JsonValue::Type;

namespace {

JsonValue obj() {
  JsonValue v;
  v.type = Type::kObject;
  return v;
}
JsonValue arr() {
  JsonValue v;
  v.type = Type::kArray;
  return v;
}
JsonValue str(std::string_view s) {
  JsonValue v;
  v.type = Type::kString;
  v.string = std::string(s);
  return v;
}
JsonValue num(double d) {
  JsonValue v;
  v.type = Type::kNumber;
  v.number = d;
  return v;
}
JsonValue flag(bool b) {
  JsonValue v;
  v.type = Type::kBool;
  v.boolean = b;
  return v;
}
double to_num(std::string_view s, double fallback = 0) {
  if (s.empty()) return fallback;
  std::string t(s);
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  return end && !*end ? d : fallback;
}

// Numbers each element of a tree in pre-order, as RangeIndex numbers their bytes.
void number_nodes(const XmlNode& n, std::unordered_map<const XmlNode*, int>& out, int& next) {
  out[&n] = next++;
  for (const auto& c : n.children) {
    if (!c.is_text()) number_nodes(c, out, next);
  }
}

ThemeFonts read_theme(const Package& pkg) {
  ThemeFonts f;
  auto path = pkg.related("theme");
  if (path.empty()) return f;
  auto xml = pkg.text(path);
  if (!xml) return f;
  auto root = core::parse_xml(*xml);
  if (!root) return f;
  std::function<const XmlNode*(const XmlNode&, std::string_view)> find =
      [&](const XmlNode& n, std::string_view local) -> const XmlNode* {
    for (const auto& c : n.children) {
      if (c.is_text()) continue;
      if (c.local == local) return &c;
      if (auto* d = find(c, local)) return d;
    }
    return nullptr;
  };
  auto fonts = [&](const XmlNode* scheme, std::string& latin, std::string& ea) {
    if (!scheme) return;
    if (auto* l = child_local(*scheme, "latin")) latin = std::string(attr_local(*l, "typeface"));
    if (auto* e = child_local(*scheme, "ea")) ea = std::string(attr_local(*e, "typeface"));
    // Korean text in an empty East Asian slot takes the script's font.
    for (const auto& c : scheme->children) {
      if (!c.is_text() && c.local == "font" && attr_local(c, "script") == "Hang" && ea.empty())
        ea = std::string(attr_local(c, "typeface"));
    }
  };
  fonts(find(*root, "majorFont"), f.major_latin, f.major_ea);
  fonts(find(*root, "minorFont"), f.minor_latin, f.minor_ea);
  return f;
}

struct Reader {
  const Package& pkg;
  core::Report& report;
  ThemeFonts theme;
  std::map<std::string, Target> rels;  // of the part being read
  std::string part;
  std::unordered_map<const XmlNode*, int> index;  // only for the main part
  std::set<std::string> media;
  int footnote_mark = 0;
  int endnote_mark = 0;

  int k(const XmlNode& n) const {
    auto it = index.find(&n);
    return it == index.end() ? -1 : it->second;
  }

  // Who made a tracked change and when (w:ins, w:del, w:rPrChange ...).
  static void change_by(const XmlNode& n, JsonValue& item) {
    auto author = attr_local(n, "author");
    auto date = attr_local(n, "date");
    if (!author.empty()) item.object["au"] = str(author);
    if (!date.empty()) item.object["dt"] = str(date);
  }

  // A formatting change on run or paragraph properties: who, when and the properties before.
  JsonValue format_change(PropKind kind, const XmlNode& change) {
    JsonValue fc = obj();
    change_by(change, fc);
    fc.object["old"] =
        read_props(kind, child_local(change, kind == PropKind::kRun ? "rPr" : "pPr"), theme);
    return fc;
  }

  JsonValue section(const XmlNode& s) {
    JsonValue out = obj();
    if (auto* sz = child_local(s, "pgSz")) {
      out.object["w"] = num(to_num(attr_local(*sz, "w"), 11906));
      out.object["h"] = num(to_num(attr_local(*sz, "h"), 16838));
      if (attr_local(*sz, "orient") == "landscape") out.object["landscape"] = flag(true);
    }
    if (auto* m = child_local(s, "pgMar")) {
      const char* keys[][2] = {{"top", "mt"},  {"right", "mr"},  {"bottom", "mb"},
                               {"left", "ml"}, {"header", "mh"}, {"footer", "mf"}};
      for (auto& kv : keys) {
        auto v = attr_local(*m, kv[0]);
        if (!v.empty()) out.object[kv[1]] = num(to_num(v));
      }
    }
    if (auto* c = child_local(s, "cols")) {
      out.object["cols"] = num(to_num(attr_local(*c, "num"), 1));
      auto space = attr_local(*c, "space");
      if (!space.empty()) out.object["colSpace"] = num(to_num(space));
      auto sep = attr_local(*c, "sep");
      if (sep == "1" || sep == "true" || sep == "on") out.object["colSep"] = flag(true);
      // Unequal columns list each width and the space after it.
      if (attr_local(*c, "equalWidth") == "0" || attr_local(*c, "equalWidth") == "false") {
        JsonValue list = arr();
        for (const auto& col : c->children) {
          if (col.is_text() || col.local != "col") continue;
          JsonValue one = obj();
          one.object["w"] = num(to_num(attr_local(col, "w")));
          one.object["sp"] = num(to_num(attr_local(col, "space")));
          list.array.push_back(std::move(one));
        }
        if (!list.array.empty()) out.object["colList"] = std::move(list);
      }
    }
    if (auto* t = child_local(s, "type")) out.object["type"] = str(attr_local(*t, "val"));
    if (auto* t = child_local(s, "titlePg")) out.object["titlePg"] = flag(on_off(*t));
    JsonValue hdr = obj(), ftr = obj();
    for (const auto& c : s.children) {
      if (c.is_text() || (c.local != "headerReference" && c.local != "footerReference")) continue;
      auto it = rels.find(std::string(attr_local(c, "id")));
      if (it == rels.end()) continue;
      std::string type(attr_local(c, "type"));
      (c.local == "headerReference" ? hdr : ftr).object[type.empty() ? "default" : type] =
          str(it->second.path);
    }
    out.object["hdr"] = std::move(hdr);
    out.object["ftr"] = std::move(ftr);
    return out;
  }

  // Text shown for an element the editor keeps whole (a hyperlink, a field, an insertion);
  // with `deleted`, tracked deletions too (shown struck through), in document order.
  static void visible_text(const XmlNode& n, std::string& out, bool deleted = false) {
    for (const auto& c : n.children) {
      if (c.is_text()) continue;
      if (c.local == "t" || (deleted && c.local == "delText"))
        out += c.inner_text();
      else if (c.local == "tab")
        out += '\t';
      else if (c.local == "instrText" || c.local == "delText" || c.local == "rPr" ||
               c.local == "pPr")
        continue;
      else
        visible_text(c, out, deleted);
    }
  }

  void picture(const XmlNode& drawing, int kk, int rk, JsonValue& runs, const JsonValue& rpr) {
    // The first blip names the picture; the extent gives its size in EMU.
    std::string rid;
    double cx = 0, cy = 0;
    bool floating = false;
    JsonValue anchor, shape, box;
    std::function<void(const XmlNode&)> walk = [&](const XmlNode& n) {
      for (const auto& c : n.children) {
        if (c.is_text()) continue;
        if (c.local == "anchor" && !floating) {
          floating = true;
          anchor = read_anchor(c);
        }
        if (c.local == "wsp" && shape.is_null()) {
          shape = read_shape(c);
          if (auto* tb = child_local(c, "txbx")) {
            if (auto* content = child_local(*tb, "txbxContent")) box = blocks(*content, nullptr);
          }
        }
        if (c.local == "extent" && cx == 0) {
          cx = to_num(attr_local(c, "cx"));
          cy = to_num(attr_local(c, "cy"));
        }
        if ((c.local == "blip" || c.local == "imagedata") && rid.empty()) {
          rid = std::string(attr_local(c, "embed"));
          if (rid.empty()) rid = std::string(attr_local(c, "id"));
        }
        if (c.local == "shape" && cx == 0) {
          // VML: style="width:120pt;height:80pt"
          std::string style(attr_local(c, "style"));
          auto dim = [&](const char* key) {
            auto at = style.find(key);
            if (at == std::string::npos) return 0.0;
            double v = to_num(style.substr(at + std::strlen(key),
                                           style.find_first_of(";p", at) - at - std::strlen(key)));
            return v * 12700;  // points to EMU
          };
          cx = dim("width:");
          cy = dim("height:");
        }
        walk(c);
      }
    };
    walk(drawing);
    JsonValue item = obj();
    item.object["t"] = str("img");
    item.object["k"] = num(kk);
    item.object["rk"] = num(rk);
    item.object["cx"] = num(cx);
    item.object["cy"] = num(cy);
    if (floating) item.object["float"] = flag(true);
    if (!anchor.is_null()) item.object["anchor"] = std::move(anchor);
    if (!shape.is_null()) item.object["shape"] = std::move(shape);
    if (!box.is_null()) item.object["tx"] = std::move(box);
    auto it = rels.find(rid);
    if (it != rels.end() && !it->second.external && pkg.has(it->second.path)) {
      item.object["src"] = str(it->second.path);
      media.insert(it->second.path);
    } else if (!rid.empty()) {
      report.dropped("picture-missing", part, "a picture's part is missing");
    }
    if (!rpr.object.empty()) item.object["r"] = rpr;
    runs.array.push_back(std::move(item));
  }

  void run(const XmlNode& r, JsonValue& runs) {
    const XmlNode* rpr_node = child_local(r, "rPr");
    JsonValue rpr = read_props(PropKind::kRun, rpr_node, theme);
    int rk = rpr_node ? k(*rpr_node) : -1;
    const XmlNode* changed = rpr_node ? child_local(*rpr_node, "rPrChange") : nullptr;
    std::string pending;
    auto flush = [&] {
      if (pending.empty()) return;
      JsonValue item = obj();
      item.object["t"] = str("text");
      item.object["s"] = str(pending);
      if (!rpr.object.empty()) item.object["r"] = rpr;
      item.object["rk"] = num(rk);
      if (changed) item.object["fc"] = format_change(PropKind::kRun, *changed);
      runs.array.push_back(std::move(item));
      pending.clear();
    };
    auto atom = [&](const char* type, const XmlNode& c) {
      flush();
      JsonValue item = obj();
      item.object["t"] = str(type);
      item.object["k"] = num(k(c));
      item.object["rk"] = num(rk);
      if (!rpr.object.empty()) item.object["r"] = rpr;
      runs.array.push_back(std::move(item));
      return &runs.array.back();
    };
    for (const auto& c : r.children) {
      if (c.is_text()) continue;
      const std::string& l = c.local;
      if (l == "rPr") continue;
      if (l == "t" || l == "delText") {
        // Deleted text reads as text: it is what a rejected deletion gives back.
        pending += c.inner_text();
      } else if (l == "tab" || l == "ptab") {
        pending += '\t';
      } else if (l == "noBreakHyphen") {
        pending += "\u2011";
      } else if (l == "softHyphen") {
        pending += "\u00AD";
      } else if (l == "sym") {
        auto code = attr_local(c, "char");
        auto cp = static_cast<std::uint32_t>(std::strtoul(std::string(code).c_str(), nullptr, 16));
        if (cp >= 0xF000) cp -= 0xF000;  // symbol fonts map their glyphs into the private area
        std::string u;
        core::append_utf8(u, cp ? cp : 0xFFFD);
        pending += u;
      } else if (l == "br" || l == "cr") {
        auto type = attr_local(c, "type");
        if (type == "page" || type == "column") {
          atom("pb", c)->object["kind"] = str(type);
        } else {
          atom("br", c);
        }
      } else if (l == "drawing" || l == "pict" || l == "object") {
        flush();
        picture(c, k(c), rk, runs, rpr);
      } else if (l == "footnoteReference" || l == "endnoteReference") {
        auto* item = atom("note", c);
        item->object["kind"] = str(l == "footnoteReference" ? "fn" : "en");
        item->object["id"] = str(attr_local(c, "id"));
        item->object["n"] = num(l == "footnoteReference" ? ++footnote_mark : ++endnote_mark);
      } else if (l == "footnoteRef" || l == "endnoteRef") {
        atom("noteref", c);
      } else if (l == "AlternateContent") {
        // A picture or shape with its fallback: shown by what it holds, kept whole.
        flush();
        const XmlNode* choice = child_local(c, "Choice");
        picture(choice ? *choice : c, k(c), rk, runs, rpr);
      } else {
        // Field characters, field codes, deleted text and anything newer: kept, not shown.
        std::string shown;
        visible_text(c, shown);
        auto* item = atom("keep", c);
        item->object["kind"] = str(l);
        if (!shown.empty()) item->object["s"] = str(shown);
        if (l == "fldChar") item->object["fld"] = str(attr_local(c, "fldCharType"));
        if (l == "instrText") item->object["code"] = str(c.inner_text());
        if (l == "commentReference") item->object["id"] = str(attr_local(c, "id"));
      }
    }
    flush();
  }

  JsonValue paragraph(const XmlNode& p, JsonValue* sections) {
    JsonValue out = obj();
    out.object["t"] = str("p");
    out.object["k"] = num(k(p));
    JsonValue runs = arr();
    for (const auto& c : p.children) {
      if (c.is_text()) continue;
      if (c.local == "pPr") {
        out.object["p"] = read_props(PropKind::kParagraph, &c, theme);
        out.object["pk"] = num(k(c));
        if (auto* mark = child_local(c, "rPr")) {
          out.object["mark"] = read_props(PropKind::kRun, mark, theme);
          // The paragraph mark itself inserted or deleted as a tracked change.
          for (const char* kind : {"ins", "del", "moveTo", "moveFrom"}) {
            if (auto* ch = child_local(*mark, kind)) {
              JsonValue pm = obj();
              bool gone = std::string_view(kind) == "del" || std::string_view(kind) == "moveFrom";
              pm.object["t"] = str(gone ? "del" : "ins");
              change_by(*ch, pm);
              out.object["pm"] = std::move(pm);
              break;
            }
          }
        }
        if (auto* ch = child_local(c, "pPrChange"))
          out.object["fc"] = format_change(PropKind::kParagraph, *ch);
        if (auto* s = child_local(c, "sectPr"); s && sections) {
          out.object["sect"] = num(static_cast<double>(sections->array.size()));
          sections->array.push_back(section(*s));
        }
      } else {
        inline_child(c, runs);
      }
    }
    out.object["c"] = std::move(runs);
    return out;
  }

  // One child of a paragraph (or of a tracked change inside one) as inline items.
  void inline_child(const XmlNode& c, JsonValue& runs) {
    const std::string& l = c.local;
    if (l == "r") {
      run(c, runs);
    } else if (l == "hyperlink" || l == "ins" || l == "del" || l == "fldSimple" ||
               l == "smartTag" || l == "sdt" || l == "customXml" || l == "moveTo" ||
               l == "moveFrom") {
      // Kept whole; shown with the text of its runs.
      std::string shown;
      visible_text(c, shown, l == "del" || l == "moveFrom");
      bool change = l == "ins" || l == "del" || l == "moveTo" || l == "moveFrom";
      JsonValue item = obj();
      item.object["t"] = str("keep");
      item.object["k"] = num(k(c));
      item.object["s"] = str(shown);
      item.object["kind"] = str(l);
      if (l == "fldSimple") item.object["code"] = str(attr_local(c, "instr"));
      if (l == "hyperlink") {
        auto it = rels.find(std::string(attr_local(c, "id")));
        if (it != rels.end()) item.object["href"] = str(it->second.path);
      }
      if (change) {
        // A tracked change: who and when, and what it holds, which replaces it when the
        // change is accepted (an insertion) or rejected (a deletion).
        change_by(c, item);
        JsonValue inner = arr();
        for (const auto& d : c.children) {
          if (!d.is_text()) inline_child(d, inner);
        }
        item.object["c"] = std::move(inner);
      }
      // The first run's formatting shows the kept text.
      std::function<const XmlNode*(const XmlNode&)> first_rpr =
          [&](const XmlNode& n) -> const XmlNode* {
        for (const auto& d : n.children) {
          if (d.is_text()) continue;
          if (d.local == "rPr" && n.local == "r") return &d;
          if (auto* f = first_rpr(d)) return f;
        }
        return nullptr;
      };
      if (auto* rp = first_rpr(c)) item.object["r"] = read_props(PropKind::kRun, rp, theme);
      runs.array.push_back(std::move(item));
    } else {
      // Bookmarks, comment ranges, proofing marks, equations: kept where they stand.
      JsonValue item = obj();
      item.object["t"] = str("keep");
      item.object["k"] = num(k(c));
      item.object["kind"] = str(l);
      std::string shown;
      if (l == "oMath" || l == "oMathPara") visible_text(c, shown);
      if (!shown.empty()) item.object["s"] = str(shown);
      if (l == "commentRangeStart" || l == "commentRangeEnd")
        item.object["id"] = str(attr_local(c, "id"));
      runs.array.push_back(std::move(item));
    }
  }

  JsonValue table(const XmlNode& t, JsonValue* sections) {
    JsonValue out = obj();
    out.object["t"] = str("tbl");
    out.object["k"] = num(k(t));
    if (auto* pr = child_local(t, "tblPr")) {
      if (auto* s = child_local(*pr, "tblStyle")) out.object["style"] = str(attr_local(*s, "val"));
      if (auto* b = child_local(*pr, "tblBorders")) out.object["borders"] = flag(borders_on(*b));
      if (auto* jc = child_local(*pr, "jc")) out.object["jc"] = str(attr_local(*jc, "val"));
      if (auto* ind = child_local(*pr, "tblInd"))
        out.object["ind"] = num(to_num(attr_local(*ind, "w")));
    }
    JsonValue grid = arr();
    if (auto* g = child_local(t, "tblGrid")) {
      for (const auto& c : g->children) {
        if (!c.is_text() && c.local == "gridCol")
          grid.array.push_back(num(to_num(attr_local(c, "w"))));
      }
    }
    out.object["grid"] = std::move(grid);
    JsonValue rows = arr();
    for (const auto& r : t.children) {
      if (r.is_text() || r.local != "tr") continue;
      JsonValue row = obj();
      row.object["k"] = num(k(r));
      if (auto* pr = child_local(r, "trPr")) {
        if (auto* h = child_local(*pr, "tblHeader")) row.object["hdr"] = flag(on_off(*h));
        if (auto* h = child_local(*pr, "trHeight"))
          row.object["h"] = num(to_num(attr_local(*h, "val")));
        // The row inserted or deleted as a tracked change.
        for (const char* kind : {"ins", "del"}) {
          if (auto* ch = child_local(*pr, kind)) {
            JsonValue rc = obj();
            rc.object["t"] = str(kind);
            change_by(*ch, rc);
            row.object["rc"] = std::move(rc);
          }
        }
      }
      JsonValue cells = arr();
      for (const auto& c : r.children) {
        if (c.is_text()) continue;
        const XmlNode* tc = &c;
        if (c.local == "sdt" || c.local == "customXml") {
          // A content control around a cell: its cell is shown.
          const XmlNode* content = child_local(c, "sdtContent");
          tc = content ? child_local(*content, "tc") : child_local(c, "tc");
          if (!tc) continue;
        } else if (c.local != "tc") {
          continue;
        }
        JsonValue cell = obj();
        cell.object["k"] = num(k(*tc));
        if (auto* pr = child_local(*tc, "tcPr")) {
          if (auto* s = child_local(*pr, "gridSpan"))
            cell.object["span"] = num(to_num(attr_local(*s, "val"), 1));
          if (auto* v = child_local(*pr, "vMerge")) {
            auto val = attr_local(*v, "val");
            cell.object["vm"] = str(val.empty() ? "continue" : val);
          }
          if (auto* w = child_local(*pr, "tcW")) {
            if (attr_local(*w, "type") == "dxa")
              cell.object["w"] = num(to_num(attr_local(*w, "w")));
          }
          if (auto* s = child_local(*pr, "shd")) {
            auto fill = attr_local(*s, "fill");
            if (!fill.empty() && fill != "auto") cell.object["shd"] = str(fill);
          }
          if (auto* b = child_local(*pr, "tcBorders"))
            cell.object["borders"] = flag(borders_on(*b));
        }
        cell.object["c"] = blocks(*tc, sections);
        cells.array.push_back(std::move(cell));
      }
      row.object["c"] = std::move(cells);
      rows.array.push_back(std::move(row));
    }
    out.object["rows"] = std::move(rows);
    return out;
  }

  static bool borders_on(const XmlNode& b) {
    for (const auto& c : b.children) {
      if (c.is_text()) continue;
      auto v = attr_local(c, "val");
      if (!v.empty() && v != "nil" && v != "none") return true;
    }
    return false;
  }

  JsonValue blocks(const XmlNode& container, JsonValue* sections) {
    JsonValue out = arr();
    for (const auto& c : container.children) {
      if (c.is_text()) continue;
      const std::string& l = c.local;
      if (l == "p") {
        out.array.push_back(paragraph(c, sections));
      } else if (l == "tbl") {
        out.array.push_back(table(c, sections));
      } else if (l == "sectPr" || l == "tcPr") {
        continue;
      } else if (l == "sdt" || l == "customXml" || l == "AlternateContent" || l == "ins" ||
                 l == "del") {
        // Content controls, custom XML and the like are kept whole; what they hold is shown.
        JsonValue item = obj();
        item.object["t"] = str("keep");
        item.object["k"] = num(k(c));
        item.object["kind"] = str(l);
        const XmlNode* inner = &c;
        if (auto* content = child_local(c, "sdtContent")) inner = content;
        if (l == "AlternateContent") {
          if (auto* f = child_local(c, "Fallback")) inner = f;
        }
        item.object["c"] = blocks(*inner, nullptr);
        out.array.push_back(std::move(item));
      } else if (container.local == "body" || container.local == "tc" ||
                 container.local == "sdtContent") {
        JsonValue item = obj();
        item.object["t"] = str("keep");
        item.object["k"] = num(k(c));
        item.object["kind"] = str(l);
        out.array.push_back(std::move(item));
      }
    }
    return out;
  }
};

JsonValue read_styles(const Package& pkg, const ThemeFonts& theme) {
  JsonValue out = obj();
  JsonValue para = obj(), chars = obj(), tables = obj();
  auto path = pkg.related("styles");
  if (path.empty()) path = "word/styles.xml";
  auto xml = pkg.text(path);
  if (!xml) return out;
  auto root = core::parse_xml(*xml);
  if (!root) return out;
  if (auto* dd = child_local(*root, "docDefaults")) {
    if (auto* r = child_local(*dd, "rPrDefault"))
      out.object["dr"] = read_props(PropKind::kRun, child_local(*r, "rPr"), theme);
    if (auto* p = child_local(*dd, "pPrDefault"))
      out.object["dp"] = read_props(PropKind::kParagraph, child_local(*p, "pPr"), theme);
  }
  struct Raw {
    std::string type, based, name, next;
    JsonValue ppr, rpr;
    bool borders = false;
  };
  std::map<std::string, Raw> raw;
  for (const auto& s : root->children) {
    if (s.is_text() || s.local != "style") continue;
    Raw r;
    r.type = std::string(attr_local(s, "type"));
    if (auto* b = child_local(s, "basedOn")) r.based = std::string(attr_local(*b, "val"));
    if (auto* n = child_local(s, "name")) r.name = std::string(attr_local(*n, "val"));
    if (auto* n = child_local(s, "next")) r.next = std::string(attr_local(*n, "val"));
    r.ppr = read_props(PropKind::kParagraph, child_local(s, "pPr"), theme);
    r.rpr = read_props(PropKind::kRun, child_local(s, "rPr"), theme);
    if (auto* tp = child_local(s, "tblPr")) {
      if (auto* b = child_local(*tp, "tblBorders")) r.borders = Reader::borders_on(*b);
    }
    std::string id(attr_local(s, "styleId"));
    if (r.type == "paragraph" && attr_local(s, "default") == "1") out.object["def"] = str(id);
    raw[id] = std::move(r);
  }
  for (const auto& [id, r] : raw) {
    // The chain from the root style down, at most 16 deep (loops end there).
    std::vector<const Raw*> chain{&r};
    for (int depth = 0; depth < 16 && !chain.back()->based.empty(); ++depth) {
      auto it = raw.find(chain.back()->based);
      if (it == raw.end() || it->second.type != r.type) break;
      chain.push_back(&it->second);
    }
    JsonValue s = obj(), ppr = obj(), rpr = obj();
    bool borders = false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      merge_props(ppr, (*it)->ppr);
      merge_props(rpr, (*it)->rpr);
      borders = borders || (*it)->borders;
    }
    ppr.object.erase("ps");
    s.object["name"] = str(r.name);
    if (!r.next.empty()) s.object["next"] = str(r.next);
    if (r.type == "paragraph") {
      s.object["p"] = std::move(ppr);
      s.object["r"] = std::move(rpr);
      para.object[id] = std::move(s);
    } else if (r.type == "character") {
      s.object["r"] = std::move(rpr);
      chars.object[id] = std::move(s);
    } else if (r.type == "table") {
      s.object["borders"] = flag(borders);
      tables.object[id] = std::move(s);
    }
  }
  out.object["p"] = std::move(para);
  out.object["c"] = std::move(chars);
  out.object["t"] = std::move(tables);
  return out;
}

// A level's picture bullet: the part of the picture its numPicBullet holds.
using PictureBullets = std::map<std::string, std::string>;

JsonValue read_level(const XmlNode& lvl, const ThemeFonts& theme, const PictureBullets& pics) {
  JsonValue l = obj();
  if (auto* b = child_local(lvl, "lvlPicBulletId")) {
    auto it = pics.find(std::string(attr_local(*b, "val")));
    if (it != pics.end()) l.object["pic"] = str(it->second);
  }
  if (auto* s = child_local(lvl, "start"))
    l.object["start"] = num(to_num(attr_local(*s, "val"), 1));
  if (auto* f = child_local(lvl, "numFmt")) l.object["fmt"] = str(attr_local(*f, "val"));
  if (auto* t = child_local(lvl, "lvlText")) l.object["text"] = str(attr_local(*t, "val"));
  if (auto* j = child_local(lvl, "lvlJc")) l.object["jc"] = str(attr_local(*j, "val"));
  if (auto* s = child_local(lvl, "suff")) l.object["suff"] = str(attr_local(*s, "val"));
  l.object["p"] = read_props(PropKind::kParagraph, child_local(lvl, "pPr"), theme);
  l.object["r"] = read_props(PropKind::kRun, child_local(lvl, "rPr"), theme);
  return l;
}

// `media` gains the pictures of picture bullets.
JsonValue read_numbering(const Package& pkg, const ThemeFonts& theme,
                         std::set<std::string>& media) {
  JsonValue out = obj();
  auto path = pkg.related("numbering");
  if (path.empty()) return out;
  auto xml = pkg.text(path);
  if (!xml) return out;
  auto root = core::parse_xml(*xml);
  if (!root) return out;
  PictureBullets pics;
  auto rels = pkg.rels(path);
  for (const auto& b : root->children) {
    if (b.is_text() || b.local != "numPicBullet") continue;
    // VML (v:imagedata r:id) or DrawingML (a:blip r:embed), whichever the bullet holds.
    std::function<std::string(const XmlNode&)> rid = [&](const XmlNode& n) -> std::string {
      if (n.local == "imagedata") return std::string(attr_local(n, "id"));
      if (n.local == "blip") return std::string(attr_local(n, "embed"));
      for (const auto& c : n.children) {
        if (c.is_text()) continue;
        if (auto r = rid(c); !r.empty()) return r;
      }
      return {};
    };
    auto it = rels.find(rid(b));
    if (it == rels.end() || it->second.external || !pkg.has(it->second.path)) continue;
    pics[std::string(attr_local(b, "numPicBulletId"))] = it->second.path;
    media.insert(it->second.path);
  }
  std::map<std::string, std::vector<JsonValue>> abstracts;
  for (const auto& a : root->children) {
    if (a.is_text() || a.local != "abstractNum") continue;
    std::vector<JsonValue> levels(9, obj());
    for (const auto& lvl : a.children) {
      if (lvl.is_text() || lvl.local != "lvl") continue;
      int i = static_cast<int>(to_num(attr_local(lvl, "ilvl")));
      if (i >= 0 && i < 9) levels[i] = read_level(lvl, theme, pics);
    }
    abstracts[std::string(attr_local(a, "abstractNumId"))] = std::move(levels);
  }
  for (const auto& n : root->children) {
    if (n.is_text() || n.local != "num") continue;
    auto* a = child_local(n, "abstractNumId");
    if (!a) continue;
    auto it = abstracts.find(std::string(attr_local(*a, "val")));
    if (it == abstracts.end()) continue;
    std::vector<JsonValue> levels = it->second;
    for (const auto& o : n.children) {
      if (o.is_text() || o.local != "lvlOverride") continue;
      int i = static_cast<int>(to_num(attr_local(o, "ilvl")));
      if (i < 0 || i >= 9) continue;
      if (auto* lvl = child_local(o, "lvl")) levels[i] = read_level(*lvl, theme, pics);
      if (auto* s = child_local(o, "startOverride"))
        levels[i].object["start"] = num(to_num(attr_local(*s, "val")));
    }
    JsonValue list = arr();
    for (auto& l : levels) list.array.push_back(std::move(l));
    JsonValue entry = obj();
    entry.object["a"] = str(attr_local(*a, "val"));
    entry.object["lv"] = std::move(list);
    out.object[std::string(attr_local(n, "numId"))] = std::move(entry);
  }
  return out;
}

}  // namespace

Result<Opened> open_docx(core::ByteView bytes) {
  if (bytes.size() > kMaxFile)
    return fail("Word 문서 엔진이 파일 하나를 256 MiB까지만 읽을 수 있습니다");
  KAVU_TRY(Package pkg, Package::open(bytes));
  Opened opened;
  Reader r{
      pkg, opened.report, read_theme(pkg), pkg.rels(pkg.main_part()), pkg.main_part(), {}, {}, 0,
      0};
  KAVU_TRY(std::string xml, pkg.text(pkg.main_part()));
  auto root = core::parse_xml(xml, kMaxElements);
  if (!root) return fail("word/document.xml: " + root.message());
  int next = 0;
  number_nodes(*root, r.index, next);
  const XmlNode* body = child_local(*root, "body");
  if (!body) return fail("word/document.xml has no body");

  JsonValue model = obj();
  JsonValue sections = arr();
  model.object["body"] = r.blocks(*body, &sections);
  if (auto* s = child_local(*body, "sectPr"))
    sections.array.push_back(r.section(*s));
  else
    sections.array.push_back(obj());
  model.object["sections"] = std::move(sections);
  model.object["styles"] = read_styles(pkg, r.theme);
  {
    // Text whose defaults name no font is set in Times New Roman, as Word sets it.
    auto& dr = model.object["styles"].object["dr"];
    dr.type = JsonValue::Type::kObject;
    if (!dr.has("fa")) dr.object["fa"] = str("Times New Roman");
  }
  model.object["numbering"] = read_numbering(pkg, r.theme, r.media);

  // Headers and footers, read like the body with element numbers of their own part.
  Reader side{pkg, opened.report, r.theme, {}, {}, {}, {}, 0, 0};
  JsonValue parts = obj();
  for (const auto& s : model["sections"].array) {
    for (const char* kind : {"hdr", "ftr"}) {
      for (const auto& [type, path] : s[kind].object) {
        if (parts.has(path.string)) continue;
        auto text = pkg.text(path.string);
        if (!text) continue;
        auto part_root = core::parse_xml(*text, kMaxElements);
        if (!part_root) {
          opened.report.damaged("part-unreadable", path.string, part_root.message());
          continue;
        }
        side.rels = pkg.rels(path.string);
        side.part = path.string;
        side.index.clear();
        int numbered = 0;
        number_nodes(*part_root, side.index, numbered);
        parts.object[path.string] = side.blocks(*part_root, nullptr);
        side.index.clear();
      }
    }
  }
  model.object["parts"] = std::move(parts);

  // Footnotes and endnotes by id.
  JsonValue notes = obj();
  for (auto [type, key, el] :
       {std::tuple{"footnotes", "fn", "footnote"}, std::tuple{"endnotes", "en", "endnote"}}) {
    auto path = pkg.related(type);
    if (path.empty()) continue;
    auto text = pkg.text(path);
    if (!text) continue;
    auto note_root = core::parse_xml(*text, kMaxElements);
    if (!note_root) continue;
    side.rels = pkg.rels(path);
    side.part = path;
    JsonValue list = obj();
    for (const auto& n : note_root->children) {
      if (n.is_text() || n.local != el) continue;
      auto t = attr_local(n, "type");
      if (t == "separator" || t == "continuationSeparator" || t == "continuationNotice") continue;
      list.object[std::string(attr_local(n, "id"))] = side.blocks(n, nullptr);
    }
    notes.object[key] = std::move(list);
  }
  model.object["notes"] = std::move(notes);

  // Comments, in the order of their part, with replies linked through commentsExtended (the
  // paraId of a comment's last paragraph names it there).
  JsonValue comments = arr();
  if (auto path = pkg.related("comments"); !path.empty()) {
    auto text = pkg.text(path);
    auto croot = core::parse_xml(text ? *text : std::string(), kMaxElements);
    if (text && croot) {
      std::map<std::string, std::pair<std::string, bool>> extended;  // paraId -> parent, done
      if (auto ext = pkg.related("commentsExtended"); !ext.empty()) {
        if (auto etext = pkg.text(ext)) {
          if (auto eroot = core::parse_xml(*etext)) {
            for (const auto& e : eroot->children) {
              if (e.is_text() || e.local != "commentEx") continue;
              auto done = attr_local(e, "done");
              extended[std::string(attr_local(e, "paraId"))] = {
                  std::string(attr_local(e, "paraIdParent")), done == "1" || done == "true"};
            }
          }
        }
      }
      side.rels = pkg.rels(path);
      side.part = path;
      std::map<std::string, std::string> by_para;  // paraId -> comment id
      for (const auto& c : croot->children) {
        if (c.is_text() || c.local != "comment") continue;
        JsonValue item = obj();
        std::string id(attr_local(c, "id"));
        item.object["id"] = str(id);
        Reader::change_by(c, item);
        auto initials = attr_local(c, "initials");
        if (!initials.empty()) item.object["ini"] = str(initials);
        item.object["c"] = side.blocks(c, nullptr);
        std::string_view para;
        for (const auto& d : c.children) {
          if (!d.is_text() && d.local == "p") para = attr_local(d, "paraId");
        }
        if (!para.empty()) {
          by_para[std::string(para)] = id;
          if (auto it = extended.find(std::string(para)); it != extended.end()) {
            if (it->second.second) item.object["done"] = flag(true);
            item.object["pp"] = str(it->second.first);
          }
        }
        comments.array.push_back(std::move(item));
      }
      for (auto& c : comments.array) {
        if (!c.has("pp")) continue;
        auto it = by_para.find(c["pp"].string);
        if (it != by_para.end() && it->second != c["id"].string)
          c.object["parent"] = str(it->second);
        c.object.erase("pp");
      }
    }
  }
  model.object["comments"] = std::move(comments);

  if (auto settings = pkg.related("settings"); !settings.empty()) {
    if (auto text = pkg.text(settings)) {
      if (auto s = core::parse_xml(*text)) {
        if (auto* e = child_local(*s, "evenAndOddHeaders"))
          model.object["evenOdd"] = flag(on_off(*e));
        if (auto* d = child_local(*s, "defaultTabStop"))
          model.object["defTab"] = num(to_num(attr_local(*d, "val"), 720));
      }
    }
  }

  for (const auto& m : r.media) opened.media.emplace_back(m, core::Bytes());
  for (const auto& m : side.media) {
    if (!r.media.count(m)) opened.media.emplace_back(m, core::Bytes());
  }
  for (auto& [path, data] : opened.media) {
    auto b = pkg.bytes(path);
    if (b) data = std::move(b.value());
  }
  opened.model = model.dump();
  return opened;
}

}  // namespace kavu::word
