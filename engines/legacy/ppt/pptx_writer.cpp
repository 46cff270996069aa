#include "legacy/ppt/pptx_writer.h"

#include <array>
#include <map>

#include "core/encoding.hpp"
#include "legacy/doc/xml_text.h"

namespace kavu::legacy::ppt {

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
constexpr const char* kTypePml = "application/vnd.openxmlformats-officedocument.presentationml.";
constexpr const char* kClrMap =
    "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
    "accent2=\"accent2\" "
    "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
    "hlink=\"hlink\" "
    "folHlink=\"folHlink\"/>";
constexpr const char* kEmptyGroup =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" "
    "name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" "
    "cy=\"0\"/>"
    "</a:xfrm></p:grpSpPr>";

std::string solid(uint32_t rgb) {
  return "<a:solidFill><a:srgbClr val=\"" + hex6(rgb) + "\"/></a:solidFill>";
}

// Master units (576 per inch) to EMU, and to hundredths of a point.
int64_t emu(int64_t mu) { return mu * 3175 / 2; }

std::string spacing(const char* tag, int v) {
  if (v >= 0)
    return std::string("<a:") + tag + "><a:spcPct val=\"" + num(int64_t(v) * 1000) +
           "\"/></a:" + tag + ">";
  return std::string("<a:") + tag + "><a:spcPts val=\"" + num(int64_t(-v) * 1250 / 100) +
         "\"/></a:" + tag + ">";
}

// TextAutoNumberSchemeEnum ([MS-PPT] 2.13.32) in its order, as DrawingML names the schemes.
const char* auto_number_type(int scheme) {
  static const char* const kTypes[] = {
      "alphaLcPeriod",         "alphaUcPeriod",  "arabicParenR",      "arabicPeriod",
      "romanLcParenBoth",      "romanLcParenR",  "romanLcPeriod",     "romanUcPeriod",
      "alphaLcParenBoth",      "alphaLcParenR",  "alphaUcParenBoth",  "alphaUcParenR",
      "arabicParenBoth",       "arabicPlain",    "romanUcParenBoth",  "romanUcParenR",
      "ea1ChsPlain",           "ea1ChsPeriod",   "circleNumDbPlain",  "circleNumWdWhitePlain",
      "circleNumWdBlackPlain", "ea1ChtPlain",    "ea1ChtPeriod",      "arabic1Minus",
      "arabic2Minus",          "hebrew2Minus",   "ea1JpnKorPlain",    "ea1JpnKorPeriod",
      "arabicDbPlain",         "arabicDbPeriod", "thaiAlphaPeriod",   "thaiAlphaParenR",
      "thaiAlphaParenBoth",    "thaiNumPeriod",  "thaiNumParenR",     "thaiNumParenBoth",
      "hindiAlphaPeriod",      "hindiNumPeriod", "ea1JpnChsDbPeriod", "hindiNumParenR",
      "hindiAlpha1Period"};
  return scheme >= 0 && scheme < int(std::size(kTypes)) ? kTypes[scheme] : "arabicPeriod";
}

std::string ppr_inner(const ParaProps& p) {
  std::string x;
  if (p.line_spacing) x += spacing("lnSpc", *p.line_spacing);
  if (p.space_before) x += spacing("spcBef", *p.space_before);
  if (p.space_after) x += spacing("spcAft", *p.space_after);
  if (p.bullet.value_or(false)) {
    if (p.bullet_color)
      x += "<a:buClr><a:srgbClr val=\"" + hex6(*p.bullet_color) + "\"/></a:buClr>";
    if (p.bullet_size && *p.bullet_size > 0)
      x += "<a:buSzPct val=\"" + num(std::clamp(*p.bullet_size, 25, 400) * 1000) + "\"/>";
    if (p.bullet_font) x += "<a:buFont typeface=\"" + escaped(*p.bullet_font) + "\"/>";
    if (p.auto_number) {
      x += std::string("<a:buAutoNum type=\"") + auto_number_type(*p.auto_number) + "\"";
      if (p.auto_number_start && *p.auto_number_start > 1)
        x += " startAt=\"" + num(std::min(*p.auto_number_start, 32767)) + "\"";
      return x + "/>";
    }
    char16_t c = p.bullet_char.value_or(u'\x2022');
    if (c < 0x20) c = u'\x2022';
    x += "<a:buChar char=\"" + escaped(std::u16string(1, c)) + "\"/>";
  } else if (p.bullet) {
    x += "<a:buNone/>";
  }
  return x;
}

std::string ppr_attrs(const ParaProps& p) {
  std::string x;
  if (p.left_margin) x += " marL=\"" + num(emu(*p.left_margin)) + "\"";
  if (p.indent && p.left_margin)
    x += " indent=\"" + num(emu(int64_t(*p.indent) - *p.left_margin)) + "\"";
  if (p.align) {
    static const char* names[] = {"l", "ctr", "r", "just", "dist", "thaiDist", "justLow"};
    if (*p.align >= 0 && *p.align <= 6) x += std::string(" algn=\"") + names[*p.align] + "\"";
  }
  return x;
}

std::string rpr(const RunProps& r, const char* tag = "a:rPr", const std::string& link_rid = {}) {
  std::string x = std::string("<") + tag + " lang=\"en-US\"";
  if (r.size && *r.size > 0) x += " sz=\"" + num(std::clamp(*r.size, 1, 4000) * 100) + "\"";
  if (r.bold) x += std::string(" b=\"") + (*r.bold ? "1" : "0") + "\"";
  if (r.italic) x += std::string(" i=\"") + (*r.italic ? "1" : "0") + "\"";
  if (r.underline) x += std::string(" u=\"") + (*r.underline ? "sng" : "none") + "\"";
  if (r.position && *r.position != 0)
    x += " baseline=\"" + num(std::clamp(*r.position, -100, 100) * 1000) + "\"";
  x += " dirty=\"0\"";
  std::string inner;
  if (r.color) inner += solid(*r.color);
  if (r.font && !r.font->empty()) {
    std::string f = escaped(*r.font);
    inner += "<a:latin typeface=\"" + f + "\"/><a:ea typeface=\"" + f + "\"/><a:cs typeface=\"" +
             f + "\"/>";
  }
  if (!link_rid.empty()) inner += "<a:hlinkClick r:id=\"" + link_rid + "\"/>";
  if (inner.empty()) return x + "/>";
  return x + ">" + inner + "</" + tag + ">";
}

std::string level_style(const MasterStyle& s, int levels, const int* default_sizes) {
  std::string x;
  for (int l = 0; l < levels; ++l) {
    ParaProps p = s.para[l];
    RunProps r = s.run[l];
    if (!r.size) r.size = default_sizes[l];
    std::string tag = "a:lvl" + num(l + 1) + "pPr";
    x += "<" + tag + ppr_attrs(p) + ">" + ppr_inner(p) + rpr(r, "a:defRPr") + "</" + tag + ">";
  }
  return x;
}

class Writer {
 public:
  explicit Writer(const Presentation& p) : p_(p) {}

  PptxOutput run() {
    std::vector<Relationship> pres_rels;
    std::string masters, slides;
    uint32_t layout_id = 2147483648u + uint32_t(p_.masters.size());
    for (size_t m = 0; m < p_.masters.size(); ++m) {
      std::string n = num(int64_t(m) + 1);
      std::string rid =
          add_relationship(pres_rels, "slideMaster", "slideMasters/slideMaster" + n + ".xml");
      masters +=
          "<p:sldMasterId id=\"" + num(2147483648LL + int64_t(m)) + "\" r:id=\"" + rid + "\"/>";
      write_master(m, layout_id++);
    }
    std::string notes_master_rid;
    bool any_notes = std::any_of(p_.slides.begin(), p_.slides.end(),
                                 [](const Slide& s) { return s.notes.has_value(); });
    if (any_notes) {
      notes_master_rid =
          add_relationship(pres_rels, "notesMaster", "notesMasters/notesMaster1.xml");
      write_notes_master();
    }
    for (size_t i = 0; i < p_.slides.size(); ++i) {
      std::string n = num(int64_t(i) + 1);
      std::string rid = add_relationship(pres_rels, "slide", "slides/slide" + n + ".xml");
      slides += "<p:sldId id=\"" + num(256 + int64_t(i)) + "\" r:id=\"" + rid + "\"/>";
      write_slide(i);
    }
    add_relationship(pres_rels, "theme", "theme/theme1.xml");
    std::string pres = std::string(kXmlHead) + "<p:presentation" + kNs +
                       " saveSubsetFonts=\"1\"><p:sldMasterIdLst>" + masters +
                       "</p:sldMasterIdLst>";
    if (any_notes)
      pres += "<p:notesMasterIdLst><p:notesMasterId r:id=\"" + notes_master_rid +
              "\"/></p:notesMasterIdLst>";
    if (!slides.empty()) pres += "<p:sldIdLst>" + slides + "</p:sldIdLst>";
    pres += "<p:sldSz cx=\"" + num(p_.slide_cx) + "\" cy=\"" + num(p_.slide_cy) +
            "\"/><p:notesSz cx=\"" + num(p_.notes_cx) + "\" cy=\"" + num(p_.notes_cy) +
            "\"/></p:presentation>";
    add("ppt/presentation.xml", pres, std::string(kTypePml) + "presentation.main+xml");
    finish_package(out_.parts, types_, "ppt/presentation.xml", pres_rels);
    return std::move(out_);
  }

 private:
  void add(std::string name, std::string xml, const std::string& type) {
    add_part(out_.parts, types_, std::move(name), std::move(xml), type);
  }

  std::string theme_xml(const uint32_t* scheme, const std::u16string& font) {
    std::string f = font.empty() ? "Arial" : escaped(font);
    auto c = [&](const char* name, uint32_t rgb) {
      return std::string("<a:") + name + "><a:srgbClr val=\"" + hex6(rgb) + "\"/></a:" + name + ">";
    };
    // PowerPoint 97 schemes have eight colours; the six accents reuse the last three twice.
    std::string x =
        std::string(kXmlHead) +
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "name=\"Converted\">"
        "<a:themeElements><a:clrScheme name=\"Converted\">" +
        c("dk1", scheme[1]) + c("lt1", scheme[0]) + c("dk2", scheme[2]) + c("lt2", scheme[4]) +
        c("accent1", scheme[5]) + c("accent2", scheme[6]) + c("accent3", scheme[7]) +
        c("accent4", scheme[3]) + c("accent5", scheme[5]) + c("accent6", scheme[7]) +
        c("hlink", scheme[6]) + c("folHlink", scheme[7]) +
        "</a:clrScheme><a:fontScheme name=\"Converted\"><a:majorFont><a:latin typeface=\"" + f +
        "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin "
        "typeface=\"" +
        f +
        "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont></a:fontScheme>"
        "<a:fmtScheme name=\"Converted\"><a:fillStyleLst>";
    for (int i = 0; i < 3; ++i) x += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    x += "</a:fillStyleLst><a:lnStyleLst>";
    for (int w : {9525, 25400, 38100})
      x += "<a:ln w=\"" + num(w) +
           "\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>";
    x += "</a:lnStyleLst><a:effectStyleLst>";
    for (int i = 0; i < 3; ++i) x += "<a:effectStyle><a:effectLst/></a:effectStyle>";
    x += "</a:effectStyleLst><a:bgFillStyleLst>";
    for (int i = 0; i < 3; ++i) x += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    x += "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
    return x;
  }

  void write_master(size_t m, uint32_t layout_id) {
    const Master& master = p_.masters[m];
    std::string n = num(int64_t(m) + 1);
    std::string theme_name = "theme" + num(int64_t(m) + 1 + 1);  // theme1 is the presentation's
    if (m == 0) {
      add("ppt/theme/theme1.xml", theme_xml(master.scheme, p_.fonts.empty() ? u"" : p_.fonts[0]),
          "application/vnd.openxmlformats-officedocument.theme+xml");
    }
    add("ppt/theme/" + theme_name + ".xml",
        theme_xml(master.scheme, p_.fonts.empty() ? u"" : p_.fonts[0]),
        "application/vnd.openxmlformats-officedocument.theme+xml");
    std::vector<Relationship> rels;
    std::string layout_rid =
        add_relationship(rels, "slideLayout", "../slideLayouts/slideLayout" + n + ".xml");
    add_relationship(rels, "theme", "../theme/" + theme_name + ".xml");
    rels_ = &rels;
    ids_ = 1;
    where_ = "master " + n;
    std::string tree;
    for (const Shape& s : master.shapes) tree += shape_xml(s, true);
    static const int title_sizes[5] = {44, 44, 44, 44, 44};
    static const int body_sizes[5] = {32, 28, 24, 20, 20};
    static const int other_sizes[5] = {18, 18, 18, 18, 18};
    std::string x = std::string(kXmlHead) + "<p:sldMaster" + kNs + "><p:cSld>";
    if (master.background)
      x += "<p:bg><p:bgPr>" + solid(*master.background) + "<a:effectLst/></p:bgPr></p:bg>";
    x += std::string("<p:spTree>") + kEmptyGroup + tree + "</p:spTree></p:cSld>" + kClrMap +
         "<p:sldLayoutIdLst><p:sldLayoutId id=\"" + num(layout_id) + "\" r:id=\"" + layout_rid +
         "\"/></p:sldLayoutIdLst><p:txStyles><p:titleStyle>" +
         level_style(master.title, 1, title_sizes) + "</p:titleStyle><p:bodyStyle>" +
         level_style(master.body, 5, body_sizes) + "</p:bodyStyle><p:otherStyle>" +
         level_style(master.other, 5, other_sizes) + "</p:otherStyle></p:txStyles></p:sldMaster>";
    add("ppt/slideMasters/slideMaster" + n + ".xml", x, std::string(kTypePml) + "slideMaster+xml");
    add("ppt/slideMasters/_rels/slideMaster" + n + ".xml.rels", relationships_xml(rels), "");

    // The layout repeats the master's title and body placeholders so slides inherit their places.
    std::string layout_tree;
    ids_ = 1;
    std::vector<Relationship> layout_rels;
    add_relationship(layout_rels, "slideMaster", "../slideMasters/slideMaster" + n + ".xml");
    rels_ = &layout_rels;
    for (const Shape& s : master.shapes)
      if (s.placeholder && (s.placeholder->type == "title" || s.placeholder->type == "body")) {
        Shape empty = s;
        empty.text.reset();
        layout_tree += shape_xml(empty, true);
      }
    add("ppt/slideLayouts/slideLayout" + n + ".xml",
        std::string(kXmlHead) + "<p:sldLayout" + kNs +
            " preserve=\"1\"><p:cSld name=\"Converted\"><p:spTree>" + kEmptyGroup + layout_tree +
            "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>",
        std::string(kTypePml) + "slideLayout+xml");
    add("ppt/slideLayouts/_rels/slideLayout" + n + ".xml.rels", relationships_xml(layout_rels), "");
  }

  void write_notes_master() {
    std::vector<Relationship> rels;
    std::string theme = "theme" + num(int64_t(p_.masters.size()) + 2);
    add_relationship(rels, "theme", "../theme/" + theme + ".xml");
    add("ppt/theme/" + theme + ".xml",
        theme_xml(p_.masters[0].scheme, p_.fonts.empty() ? u"" : p_.fonts[0]),
        "application/vnd.openxmlformats-officedocument.theme+xml");
    add("ppt/notesMasters/notesMaster1.xml",
        std::string(kXmlHead) + "<p:notesMaster" + kNs + "><p:cSld><p:spTree>" + kEmptyGroup +
            "</p:spTree></p:cSld>" + kClrMap + "</p:notesMaster>",
        std::string(kTypePml) + "notesMaster+xml");
    add("ppt/notesMasters/_rels/notesMaster1.xml.rels", relationships_xml(rels), "");
  }

  void write_slide(size_t i) {
    const Slide& slide = p_.slides[i];
    std::string n = num(int64_t(i) + 1);
    std::vector<Relationship> rels;
    add_relationship(rels, "slideLayout",
                     "../slideLayouts/slideLayout" + num(slide.master + 1) + ".xml");
    rels_ = &rels;
    ids_ = 1;
    slide_number_ = int(i) + 1;
    where_ = "slide " + n;
    std::string tree;
    for (const Shape& s : slide.shapes) tree += shape_xml(s, false);
    if (slide.notes) {
      add_relationship(rels, "notesSlide", "../notesSlides/notesSlide" + n + ".xml");
      std::vector<Relationship> nrels;
      add_relationship(nrels, "notesMaster", "../notesMasters/notesMaster1.xml");
      add_relationship(nrels, "slide", "../slides/slide" + n + ".xml");
      Shape body;
      body.placeholder = Placeholder{"body", 1};
      body.text = slide.notes;
      body.no_fill = body.no_line = true;
      body.x = p_.notes_cx / 10, body.y = p_.notes_cy / 2;
      body.cx = p_.notes_cx * 8 / 10, body.cy = p_.notes_cy * 4 / 10;
      int saved = ids_;
      ids_ = 1;
      auto* saved_rels = rels_;
      rels_ = &nrels;
      std::string notes = shape_xml(body, false);
      rels_ = saved_rels;
      ids_ = saved;
      add("ppt/notesSlides/notesSlide" + n + ".xml",
          std::string(kXmlHead) + "<p:notes" + kNs + "><p:cSld><p:spTree>" + kEmptyGroup + notes +
              "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>",
          std::string(kTypePml) + "notesSlide+xml");
      add("ppt/notesSlides/_rels/notesSlide" + n + ".xml.rels", relationships_xml(nrels), "");
    }
    add("ppt/slides/slide" + n + ".xml",
        std::string(kXmlHead) + "<p:sld" + kNs + "><p:cSld><p:spTree>" + kEmptyGroup + tree +
            "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>",
        std::string(kTypePml) + "slide+xml");
    add("ppt/slides/_rels/slide" + n + ".xml.rels", relationships_xml(rels), "");
  }

  std::string xfrm(const Shape& s, bool group) {
    std::string x = "<a:xfrm";
    if (s.rotation) x += " rot=\"" + num(s.rotation) + "\"";
    if (s.flip_h) x += " flipH=\"1\"";
    if (s.flip_v) x += " flipV=\"1\"";
    x += "><a:off x=\"" + num(s.x) + "\" y=\"" + num(s.y) + "\"/><a:ext cx=\"" + num(s.cx) +
         "\" cy=\"" + num(s.cy) + "\"/>";
    if (group)
      x += "<a:chOff x=\"" + num(s.ch_x) + "\" y=\"" + num(s.ch_y) + "\"/><a:chExt cx=\"" +
           num(std::max<int64_t>(s.ch_cx, 0)) + "\" cy=\"" + num(std::max<int64_t>(s.ch_cy, 0)) +
           "\"/>";
    return x + "</a:xfrm>";
  }

  static std::string gradient_fill(const Gradient& g) {
    std::string x = "<a:gradFill rotWithShape=\"1\"><a:gsLst>";
    for (const auto& stop : g.stops)
      x += "<a:gs pos=\"" + num(stop.pos) + "\"><a:srgbClr val=\"" + hex6(stop.rgb) + "\"/></a:gs>";
    x += "</a:gsLst>";
    if (g.path)
      x += "<a:path path=\"rect\"><a:fillToRect l=\"" + num(g.to_l) + "\" t=\"" + num(g.to_t) +
           "\" r=\"" + num(g.to_r) + "\" b=\"" + num(g.to_b) + "\"/></a:path>";
    else
      x += "<a:lin ang=\"" + num(g.angle) + "\" scaled=\"0\"/>";
    return x + "</a:gradFill>";
  }

  static std::string fill_xml(const Shape& s) {
    if (s.gradient) return gradient_fill(*s.gradient);
    if (s.fill) return solid(*s.fill);
    return s.no_fill ? "<a:noFill/>" : "";
  }

  std::string fill_line(const Shape& s) {
    std::string x = fill_xml(s);
    if (s.line)
      x += "<a:ln w=\"" + num(s.line_width) + "\">" + solid(*s.line) + "</a:ln>";
    else if (s.no_line)
      x += "<a:ln><a:noFill/></a:ln>";
    return x;
  }

  std::string picture_rel(int index) {
    auto it = media_.find(index);
    std::string target;
    if (it == media_.end()) {
      const auto& pic = *p_.pictures[size_t(index)];
      target = "media/image" + num(int64_t(media_.size()) + 1) + "." + pic.extension;
      add_default_type(types_, pic.extension, pic.content_type);
      out_.parts.push_back({"ppt/" + target, std::string(pic.bytes.begin(), pic.bytes.end())});
      media_[index] = target;
    } else {
      target = it->second;
    }
    for (const auto& r : *rels_)
      if (r.target == "../" + target) return r.id;
    return add_relationship(*rels_, "image", "../" + target);
  }

  std::string shape_xml(const Shape& s, bool master) {
    std::string id = num(++ids_);
    std::string name = s.name.empty() ? "Shape " + id : escaped(s.name);
    if (s.kind == Shape::Kind::kGroup && s.table)
      if (auto table = table_xml(s, id, name)) return *table;
    if (s.kind == Shape::Kind::kGroup) {
      std::string x = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"" + id + "\" name=\"" + name +
                      "\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" + xfrm(s, true) +
                      "</p:grpSpPr>";
      for (const Shape& c : s.children) x += shape_xml(c, master);
      return x + "</p:grpSp>";
    }
    std::string ph;
    if (s.placeholder) {
      ph = "<p:ph type=\"" + s.placeholder->type + "\"";
      if (s.placeholder->type != "title" && s.placeholder->type != "ctrTitle")
        ph += " idx=\"" + num(s.placeholder->type == "body" ? 1 : 10 + int64_t(ids_)) + "\"";
      ph += "/>";
    }
    if (s.kind == Shape::Kind::kPicture && s.picture >= 0) {
      std::string x =
          "<p:pic><p:nvPicPr><p:cNvPr id=\"" + id + "\" name=\"" + name +
          "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr>" + ph +
          "</p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + picture_rel(s.picture) +
          "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(s, false) +
          "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + fill_line(s) + "</p:spPr></p:pic>";
      return x;
    }
    std::string x = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + id + "\" name=\"" + name + "\"/><p:cNvSpPr" +
                    (s.text && !s.placeholder ? " txBox=\"1\"" : "") + "/><p:nvPr>" + ph +
                    "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm(s, false) + "<a:prstGeom prst=\"" +
                    s.geometry + "\"><a:avLst/></a:prstGeom>" + fill_line(s) + "</p:spPr>";
    if (s.text || s.placeholder) x += text_xml(s.text ? *s.text : TextBody{}, master);
    return x + "</p:sp>";
  }

  // The grid of a table comes from its cells' edges; a cell covering several grid cells spans
  // them. Answers nullopt when the cells make no grid, and the group is written as it is.
  std::optional<std::string> table_xml(const Shape& g, const std::string& id,
                                       const std::string& name) {
    std::vector<const Shape*> cells;
    for (const Shape& c : g.children)
      if (c.kind == Shape::Kind::kShape) cells.push_back(&c);
    std::vector<int64_t> xs, ys;
    for (const Shape* c : cells) {
      xs.insert(xs.end(), {c->x, c->x + c->cx});
      ys.insert(ys.end(), {c->y, c->y + c->cy});
    }
    // Edges closer than a point are one edge.
    auto snap = [](std::vector<int64_t>& e) {
      std::sort(e.begin(), e.end());
      std::vector<int64_t> out;
      for (int64_t v : e)
        if (out.empty() || v - out.back() >= kSnapEmu) out.push_back(v);
      e = std::move(out);
    };
    snap(xs);
    snap(ys);
    size_t cols = xs.size() - (xs.empty() ? 0 : 1), rows = ys.size() - (ys.empty() ? 0 : 1);
    if (cols == 0 || rows == 0 || cols * rows > 4096) return std::nullopt;
    auto index = [](const std::vector<int64_t>& e, int64_t v) {
      size_t best = 0;
      for (size_t i = 1; i < e.size(); ++i)
        if (std::abs(e[i] - v) < std::abs(e[best] - v)) best = i;
      return best;
    };
    struct Span {
      size_t r0, c0, r1, c1;
    };
    std::vector<Span> spans(cells.size());
    std::vector<int> owner(rows * cols, -1);
    for (size_t k = 0; k < cells.size(); ++k) {
      const Shape& c = *cells[k];
      Span sp{index(ys, c.y), index(xs, c.x), index(ys, c.y + c.cy), index(xs, c.x + c.cx)};
      spans[k] = sp;
      for (size_t r = sp.r0; r < sp.r1; ++r)
        for (size_t col = sp.c0; col < sp.c1; ++col)
          if (owner[r * cols + col] < 0) owner[r * cols + col] = int(k);
    }
    // Level and upright lines along the grid are the borders of the cells on either side.
    enum Side { kLeft, kRight, kTop, kBottom };
    std::vector<std::array<const Shape*, 4>> borders(cells.size());
    auto set_border = [&](size_t r, size_t c, Side side, const Shape& line) {
      if (r >= rows || c >= cols || owner[r * cols + c] < 0) return;
      size_t k = size_t(owner[r * cols + c]);
      const Span& sp = spans[k];
      bool outer = side == kLeft    ? sp.c0 == c
                   : side == kRight ? sp.c1 == c + 1
                   : side == kTop   ? sp.r0 == r
                                    : sp.r1 == r + 1;
      if (outer) borders[k][side] = &line;
    };
    for (const Shape& line : g.children) {
      if (line.kind != Shape::Kind::kLine || !line.line) continue;
      if (line.cy < kSnapEmu) {
        size_t r = index(ys, line.y);
        for (size_t c = index(xs, line.x); c < index(xs, line.x + line.cx); ++c) {
          set_border(r, c, kTop, line);
          if (r > 0) set_border(r - 1, c, kBottom, line);
        }
      } else if (line.cx < kSnapEmu) {
        size_t c = index(xs, line.x);
        for (size_t r = index(ys, line.y); r < index(ys, line.y + line.cy); ++r) {
          set_border(r, c, kLeft, line);
          if (c > 0) set_border(r, c - 1, kRight, line);
        }
      }
    }
    // Cells are in the group's own space; the frame is in its parent's.
    auto scale = [](int64_t v, int64_t to, int64_t from) { return from > 0 ? v * to / from : v; };
    std::string x =
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + id + "\" name=\"" + name +
        "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/>"
        "</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" +
        num(g.x) + "\" y=\"" + num(g.y) + "\"/><a:ext cx=\"" + num(g.cx) + "\" cy=\"" + num(g.cy) +
        "\"/></p:xfrm><a:graphic><a:graphicData "
        "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
        "<a:tblPr/><a:tblGrid>";
    for (size_t c = 0; c < cols; ++c)
      x += "<a:gridCol w=\"" + num(scale(xs[c + 1] - xs[c], g.cx, g.ch_cx)) + "\"/>";
    x += "</a:tblGrid>";
    for (size_t r = 0; r < rows; ++r) {
      x += "<a:tr h=\"" + num(scale(ys[r + 1] - ys[r], g.cy, g.ch_cy)) + "\">";
      for (size_t c = 0; c < cols; ++c) {
        int k = owner[r * cols + c];
        if (k < 0) {
          x += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody><a:tcPr/></a:tc>";
          continue;
        }
        const Span& sp = spans[size_t(k)];
        const Shape& cell = *cells[size_t(k)];
        x += "<a:tc";
        if (sp.r0 == r && sp.c0 == c) {
          if (sp.c1 - sp.c0 > 1) x += " gridSpan=\"" + num(int64_t(sp.c1 - sp.c0)) + "\"";
          if (sp.r1 - sp.r0 > 1) x += " rowSpan=\"" + num(int64_t(sp.r1 - sp.r0)) + "\"";
        } else {
          x += sp.c0 != c ? " hMerge=\"1\"" : "";
          x += sp.r0 != r ? " vMerge=\"1\"" : "";
        }
        std::string body = text_xml(cell.text ? *cell.text : TextBody{}, false);
        // The same text body, in the table's namespace.
        x += "><a:txBody>" + body.substr(10, body.size() - 21) + "</a:txBody><a:tcPr>";
        static const char* const kBorderTags[] = {"a:lnL", "a:lnR", "a:lnT", "a:lnB"};
        for (size_t side = 0; side < 4; ++side)
          if (const Shape* line = borders[size_t(k)][side])
            x += std::string("<") + kBorderTags[side] + " w=\"" +
                 num(line->line_width ? line->line_width : 9525) + "\">" + solid(*line->line) +
                 "</" + kBorderTags[side] + ">";
        x += fill_xml(cell) + "</a:tcPr></a:tc>";
      }
      x += "</a:tr>";
    }
    return x + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  }

  std::string text_xml(const TextBody& body, bool master) {
    std::string x = "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"/><a:lstStyle/>";
    if (body.paras.empty()) x += "<a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>";
    for (const TextPara& p : body.paras) {
      x += "<a:p>";
      std::string attrs = ppr_attrs(p.props);
      if (p.level > 0) attrs = " lvl=\"" + num(p.level) + "\"" + attrs;
      std::string inner = ppr_inner(p.props);
      if (!attrs.empty() || !inner.empty())
        x += "<a:pPr" + attrs + (inner.empty() ? "/>" : ">" + inner + "</a:pPr>");
      RunProps last;
      for (const TextRun& r : p.runs) {
        last = r.props;
        if (r.field != FieldKind::kNone) {
          x += field_xml(r, master);
          continue;
        }
        if (r.text == u"\v") {
          x += "<a:br>" + rpr(r.props) + "</a:br>";
          continue;
        }
        std::string link;
        if (!r.hyperlink.empty() && rels_)
          link = add_relationship(*rels_, kRelHyperlink, core::utf16_to_utf8(r.hyperlink), true);
        x += "<a:r>" + rpr(r.props, "a:rPr", link) + "<a:t>" + escaped(r.text) + "</a:t></a:r>";
      }
      x += rpr(last, "a:endParaRPr") + "</a:p>";
    }
    return x + "</p:txBody>";
  }

  // DateTimeFormatEnum ([MS-PPT] 2.13.8) has one short-date form more than the datetime1..13
  // field types; from index 3 on both lists run in step. The field keeps the file's own "*"
  // as its text: readers work the date out when they show it.
  static int date_type(int format) { return std::clamp(format <= 2 ? format + 1 : format, 1, 13); }

  std::string field_xml(const TextRun& r, bool master) {
    std::string serial = num(++field_ids_);
    std::string guid = "{5C1A0B2E-0000-4000-8000-" +
                       std::string(12 - std::min<size_t>(12, serial.size()), '0') + serial + "}";
    switch (r.field) {
      case FieldKind::kSlideNumber:
        return "<a:fld id=\"" + guid + "\" type=\"slidenum\">" + rpr(r.props) + "<a:t>" +
               (master ? std::string("&lt;#&gt;") : num(slide_number_)) + "</a:t></a:fld>";
      case FieldKind::kDate:
        return "<a:fld id=\"" + guid + "\" type=\"datetime" + num(date_type(r.date_format)) +
               "\">" + rpr(r.props) + "<a:t>" +
               (p_.user_date.empty() ? std::string("*") : escaped(p_.user_date)) + "</a:t></a:fld>";
      case FieldKind::kFooter:
        return "<a:r>" + rpr(r.props) + "<a:t>" + escaped(p_.footer) + "</a:t></a:r>";
      case FieldKind::kHeader:
        return "<a:r>" + rpr(r.props) + "<a:t>" + escaped(p_.header) + "</a:t></a:r>";
      default:
        return {};
    }
  }

  const Presentation& p_;
  PptxOutput out_;
  core::ContentTypes types_{{{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                             {"xml", "application/xml"}},
                            {}};
  std::map<int, std::string> media_;
  std::vector<Relationship>* rels_ = nullptr;
  std::string where_;
  int ids_ = 1, slide_number_ = 0, field_ids_ = 0;
};

}  // namespace

PptxOutput write_pptx(const Presentation& p) { return Writer(p).run(); }

}  // namespace kavu::legacy::ppt
