#include "legacy/doc/docx_writer.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/encoding.hpp"
#include "legacy/doc/doc_sprm.h"
#include "legacy/doc/le_bytes.h"
#include "legacy/doc/xml_text.h"

namespace kavu::legacy::doc {

namespace {

namespace oa = officeart;

// BrcType ([MS-DOC] 2.9.18) as WordprocessingML names the line; hairlines are single lines.
const char* border_style(uint8_t type) {
  static const char* const kStyles[] = {"none",
                                        "single",
                                        "thick",
                                        "double",
                                        nullptr,
                                        "single",
                                        "dotted",
                                        "dashed",
                                        "dotDash",
                                        "dotDotDash",
                                        "triple",
                                        "thinThickSmallGap",
                                        "thickThinSmallGap",
                                        "thinThickThinSmallGap",
                                        "thinThickMediumGap",
                                        "thickThinMediumGap",
                                        "thinThickThinMediumGap",
                                        "thinThickLargeGap",
                                        "thickThinLargeGap",
                                        "thinThickThinLargeGap",
                                        "wave",
                                        "doubleWave",
                                        "dashSmallGap",
                                        "dashDotStroked",
                                        "threeDEmboss",
                                        "threeDEngrave",
                                        "outset",
                                        "inset"};
  const char* style = type < std::size(kStyles) ? kStyles[type] : nullptr;
  return style ? style : "single";
}

std::string cell_borders(const std::array<Border, 4>& brc) {
  static const char* const kSides[] = {"top", "left", "bottom", "right"};
  std::string x = "<w:tcBorders>";
  for (size_t k = 0; k < 4; ++k) {
    const Border& b = brc[k];
    x += std::string("<w:") + kSides[k] + " w:val=\"" + border_style(b.type) + "\"";
    if (b.type) {
      x += " w:sz=\"" + num(std::clamp<int>(b.width, 2, 96)) + "\" w:space=\"0\"";
      auto rgb = b.ico ? ico_color(b.ico) : std::nullopt;
      x += " w:color=\"" + (rgb ? hex6(*rgb) : std::string("auto")) + "\"";
    }
    x += "/>";
  }
  return x + "</w:tcBorders>";
}

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"";
constexpr int64_t kEmuPerTwip = 635;
constexpr uint16_t kPropTxid = 0x0080;  // lTxid ([MS-ODRAW] 2.3.21.1)

const char* underline_name(int kul) {
  switch (kul) {
    case 0:
      return "none";
    case 2:
      return "words";
    case 3:
      return "double";
    case 4:
      return "dotted";
    case 6:
      return "thick";
    case 7:
      return "dash";
    case 9:
      return "dotDash";
    case 10:
      return "dotDotDash";
    case 11:
      return "wave";
    case 20:
      return "dottedHeavy";
    case 23:
      return "dashedHeavy";
    case 25:
      return "dashDotHeavy";
    case 26:
      return "dashDotDotHeavy";
    case 27:
      return "wavyHeavy";
    case 39:
      return "dashLong";
    case 43:
      return "wavyDouble";
    case 55:
      return "dashLongHeavy";
    default:
      return "single";
  }
}

const char* highlight_name(int ico) {
  static const char* names[] = {nullptr,    "black",     "blue",        "cyan",    "green",
                                "magenta",  "red",       "yellow",      "white",   "darkBlue",
                                "darkCyan", "darkGreen", "darkMagenta", "darkRed", "darkYellow",
                                "darkGray", "lightGray"};
  return (ico > 0 && ico <= 16) ? names[ico] : nullptr;
}

const char* number_format(int nfc) {
  switch (nfc) {
    case 0:
      return "decimal";
    case 1:
      return "upperRoman";
    case 2:
      return "lowerRoman";
    case 3:
      return "upperLetter";
    case 4:
      return "lowerLetter";
    case 5:
      return "ordinal";
    case 6:
      return "cardinalText";
    case 7:
      return "ordinalText";
    case 22:
      return "decimalZero";
    case 23:
      return "bullet";
    case 255:
      return "none";
    default:
      return "decimal";
  }
}

const char* jc_name(int jc) {
  switch (jc) {
    case 1:
      return "center";
    case 2:
      return "right";
    case 3:
      return "both";
    case 4:
    case 5:
      return "distribute";
    default:
      return "left";
  }
}

struct Field {
  uint32_t begin = 0, sep = UINT32_MAX, end = 0;
  int parent = -1;
  enum Mode { kSimple, kHyperlink, kComplex } mode = kSimple;
  std::u16string instr;
};

class Writer {
 public:
  Writer(const Document& d, const Streams& s, const oa::Inflate& inflate)
      : d_(d), s_(s), inflate_(inflate) {}

  DocxOutput run() {
    prepare_styles();
    scan_fields();
    chps_.resize(d_.runs.size());
    read_drawings();

    std::string body;
    rels_ = &doc_rels_;
    story_ = Kind::kMain;
    size_t first = first_paragraph(d_.main.begin);
    size_t last = first_paragraph(d_.main.end);
    section_ = 0;
    emit_blocks(body, first, last, 0);
    body += sect_pr(d_.sections.empty() ? Sep{} : d_.sections.back().sep,
                    d_.sections.empty() ? 0 : d_.sections.size() - 1);

    std::string doc = std::string(kXmlHead) + "<w:document" + kNamespaces + "><w:body>" + body +
                      "</w:body></w:document>";
    add("word/document.xml", std::move(doc),
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    add_relationship(doc_rels_, "styles", "styles.xml");
    add("word/styles.xml", styles_xml(),
        "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    add_relationship(doc_rels_, "settings", "settings.xml");
    add("word/settings.xml",
        std::string(kXmlHead) + "<w:settings" + kNamespaces + "><w:defaultTabStop w:val=\"720\"/>" +
            (even_headers_ ? "<w:evenAndOddHeaders/>" : "") + "</w:settings>",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
    add_relationship(doc_rels_, "fontTable", "fontTable.xml");
    add("word/fontTable.xml", fonts_xml(),
        "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml");
    if (!d_.lists.empty()) {
      add_relationship(doc_rels_, "numbering", "numbering.xml");
      add("word/numbering.xml", numbering_xml(),
          "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
    }
    write_notes(d_.footnote_list, "footnote", "footnotes", Kind::kFootnote);
    write_notes(d_.endnote_list, "endnote", "endnotes", Kind::kEndnote);
    write_comments();
    // The last entry of the text box story only ends it; any other box not placed is lost text.
    size_t unplaced = 0;
    for (size_t i = 0; i < d_.textbox_list.size(); ++i)
      if (!placed_textboxes_.count(i) &&
          d_.textbox_list[i].text_end - d_.textbox_list[i].text_begin > 1)
        ++unplaced;
    if (unplaced)
      out_.dropped.push_back(
          {"doc.textbox", "text boxes",
           num(int64_t(unplaced)) + " text boxes had no shape to show them in and were left out."});

    finish_package(out_.parts, types_, "word/document.xml", doc_rels_);
    return std::move(out_);
  }

 private:
  enum class Kind { kMain, kFootnote, kEndnote, kHeader, kComment, kTextBox };

  void add(std::string name, std::string xml, const std::string& type) {
    add_part(out_.parts, types_, std::move(name), std::move(xml), type);
  }

  // ---- styles ----

  void prepare_styles() {
    std::set<std::string> used;
    style_ids_.resize(d_.styles.size());
    for (size_t i = 0; i < d_.styles.size(); ++i) {
      const Style& s = d_.styles[i];
      if (!s.present) continue;
      std::string id;
      if (s.sti == 0)
        id = "Normal";
      else if (s.sti >= 1 && s.sti <= 9)
        id = "Heading" + num(s.sti);
      else if (s.sti == 65)
        id = "DefaultParagraphFont";
      else
        for (char16_t c : s.name)
          if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            id += char(c);
      if (id.empty()) id = "Style" + num(int64_t(i));
      std::string base = id;
      for (int k = 1; used.count(id); ++k) id = base + num(k);
      used.insert(id);
      style_ids_[i] = id;
    }
  }

  std::string style_id(size_t istd) const {
    return istd < style_ids_.size() ? style_ids_[istd] : std::string();
  }

  // The character properties a style gives, through its base chain.
  Chp style_chp(size_t istd, int depth = 0) const {
    Chp c;
    if (istd >= d_.styles.size() || !d_.styles[istd].present || depth > 16) return c;
    const Style& s = d_.styles[istd];
    if (s.base != 0x0FFF && s.base != istd) c = style_chp(s.base, depth + 1);
    apply_chp(c, s.chpx);
    return c;
  }

  std::string styles_xml() {
    std::string x =
        std::string(kXmlHead) + "<w:styles" + kNamespaces + "><w:docDefaults><w:rPrDefault><w:rPr>";
    if (d_.default_font < d_.fonts.size()) {
      std::string f = escaped(d_.fonts[d_.default_font].name);
      x += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\"/>";
    }
    x += "<w:sz w:val=\"20\"/><w:szCs "
         "w:val=\"20\"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>";
    for (size_t i = 0; i < d_.styles.size(); ++i) {
      const Style& s = d_.styles[i];
      if (!s.present || s.kind == 4) continue;
      const char* type = s.kind == 2 ? "character" : s.kind == 3 ? "table" : "paragraph";
      x += std::string("<w:style w:type=\"") + type + "\" w:styleId=\"" + style_ids_[i] + "\"";
      if (i == 0 || (s.kind == 2 && s.sti == 65)) x += " w:default=\"1\"";
      x += "><w:name w:val=\"" + escaped(s.name) + "\"/>";
      if (s.base != 0x0FFF && s.base < d_.styles.size() && d_.styles[s.base].present &&
          d_.styles[s.base].kind == s.kind && s.base != i)
        x += "<w:basedOn w:val=\"" + style_ids_[s.base] + "\"/>";
      if (s.kind == 1 && s.next < d_.styles.size() && d_.styles[s.next].present &&
          d_.styles[s.next].kind == 1)
        x += "<w:next w:val=\"" + style_ids_[s.next] + "\"/>";
      if (s.kind == 1 && s.sti >= 1 && s.sti <= 9) x += "<w:qFormat/>";
      if (s.kind == 1) {
        Pap pap;
        apply_pap(pap, s.papx);
        x += ppr_xml(pap, false, nullptr);
      }
      if (s.kind != 3) {
        Chp c;
        apply_chp(c, s.chpx);
        x += rpr_xml(c, Chp{});
      }
      x += "</w:style>";
    }
    return x + "</w:styles>";
  }

  std::string fonts_xml() {
    std::string x = std::string(kXmlHead) + "<w:fonts" + kNamespaces + ">";
    std::set<std::u16string> seen;
    for (const Font& f : d_.fonts) {
      if (f.name.empty() || !seen.insert(f.name).second) continue;
      x += "<w:font w:name=\"" + escaped(f.name) + "\">";
      if (!f.alt.empty()) x += "<w:altName w:val=\"" + escaped(f.alt) + "\"/>";
      static const char* fam[] = {"auto", "roman", "swiss", "modern", "script", "decorative"};
      x += std::string("<w:family w:val=\"") + (f.family < 6 ? fam[f.family] : "auto") + "\"/>";
      x += "</w:font>";
    }
    return x + "</w:fonts>";
  }

  // ---- lists ----

  std::string numbering_xml() {
    std::string x = std::string(kXmlHead) + "<w:numbering" + kNamespaces + ">";
    for (size_t i = 0; i < d_.lists.size(); ++i) {
      const List& l = d_.lists[i];
      x += "<w:abstractNum w:abstractNumId=\"" + num(int64_t(i)) + "\"><w:multiLevelType w:val=\"" +
           (l.simple ? "singleLevel" : "hybridMultilevel") + "\"/>";
      for (size_t k = 0; k < l.levels.size(); ++k) {
        const Level& lv = l.levels[k];
        x += "<w:lvl w:ilvl=\"" + num(int64_t(k)) + "\"><w:start w:val=\"" + num(lv.start) +
             "\"/><w:numFmt w:val=\"" + number_format(lv.nfc) + "\"/>";
        if (lv.legal) x += "<w:isLgl/>";
        static const char* follow[] = {"tab", "space", "nothing"};
        if (lv.follow <= 2 && lv.follow != 0)
          x += std::string("<w:suff w:val=\"") + follow[lv.follow] + "\"/>";
        std::string text;
        for (char16_t c : lv.text) {
          if (c < 9)
            text += "%" + num(c + 1);
          else
            text += escaped(std::u16string_view(&c, 1));
        }
        x += "<w:lvlText w:val=\"" + text + "\"/><w:lvlJc w:val=\"" + jc_name(lv.jc) + "\"/>";
        Pap pap;
        apply_pap(pap, lv.papx);
        pap.tabs.clear();
        x += ppr_xml(pap, false, nullptr);
        Chp c;
        apply_chp(c, lv.chpx);
        x += rpr_xml(c, Chp{});
        x += "</w:lvl>";
      }
      x += "</w:abstractNum>";
    }
    for (size_t i = 0; i < d_.overrides.size(); ++i) {
      const ListOverride& o = d_.overrides[i];
      auto it = std::find_if(d_.lists.begin(), d_.lists.end(),
                             [&](const List& l) { return l.lsid == o.lsid; });
      if (it == d_.lists.end()) continue;
      x += "<w:num w:numId=\"" + num(int64_t(i) + 1) + "\"><w:abstractNumId w:val=\"" +
           num(it - d_.lists.begin()) + "\"/>";
      for (auto [lvl, start] : o.start_at)
        x += "<w:lvlOverride w:ilvl=\"" + num(lvl) + "\"><w:startOverride w:val=\"" + num(start) +
             "\"/></w:lvlOverride>";
      x += "</w:num>";
      valid_num_ids_.insert(int(i) + 1);
    }
    return x + "</w:numbering>";
  }

  bool list_ok(int ilfo) const {
    if (ilfo < 1 || size_t(ilfo) > d_.overrides.size()) return false;
    int32_t lsid = d_.overrides[size_t(ilfo) - 1].lsid;
    return std::any_of(d_.lists.begin(), d_.lists.end(),
                       [&](const List& l) { return l.lsid == lsid; });
  }

  // ---- properties ----

  std::string ppr_xml(const Pap& p, bool with_style, const std::string* sect) {
    std::string x;
    if (with_style && p.istd < style_ids_.size() && !style_ids_[p.istd].empty() && p.istd != 0)
      x += "<w:pStyle w:val=\"" + style_ids_[p.istd] + "\"/>";
    if (p.keep_next) x += *p.keep_next ? "<w:keepNext/>" : "<w:keepNext w:val=\"0\"/>";
    if (p.keep) x += *p.keep ? "<w:keepLines/>" : "<w:keepLines w:val=\"0\"/>";
    if (p.page_break_before)
      x += *p.page_break_before ? "<w:pageBreakBefore/>" : "<w:pageBreakBefore w:val=\"0\"/>";
    if (p.ilfo) {
      if (*p.ilfo == 0)
        x += "<w:numPr><w:numId w:val=\"0\"/></w:numPr>";
      else if (list_ok(*p.ilfo))
        x += "<w:numPr><w:ilvl w:val=\"" + num(std::clamp(p.ilvl.value_or(0), 0, 8)) +
             "\"/><w:numId w:val=\"" + num(*p.ilfo) + "\"/></w:numPr>";
    }
    if (!p.tabs.empty() || !p.tab_clears.empty()) {
      x += "<w:tabs>";
      static const char* jcs[] = {"left", "center", "right", "decimal",
                                  "bar",  "left",   "left",  "left"};
      static const char* leaders[] = {"none",  "dot",       "hyphen", "underscore",
                                      "heavy", "middleDot", "none",   "none"};
      std::set<int> placed;
      for (const Tab& t : p.tabs) {
        if (!placed.insert(t.pos).second) continue;
        x += std::string("<w:tab w:val=\"") + jcs[t.jc & 7] + "\"";
        if (t.leader) x += std::string(" w:leader=\"") + leaders[t.leader & 7] + "\"";
        x += " w:pos=\"" + num(t.pos) + "\"/>";
      }
      for (int pos : p.tab_clears)
        if (placed.insert(pos).second) x += "<w:tab w:val=\"clear\" w:pos=\"" + num(pos) + "\"/>";
      x += "</w:tabs>";
    }
    if (p.space_before || p.space_after || p.line) {
      x += "<w:spacing";
      if (p.space_before) x += " w:before=\"" + num(*p.space_before) + "\"";
      if (p.space_after) x += " w:after=\"" + num(*p.space_after) + "\"";
      if (p.line && *p.line != 0) {
        if (p.line_rule_mult.value_or(1))
          x += " w:line=\"" + num(std::abs(*p.line)) + "\" w:lineRule=\"auto\"";
        else if (*p.line < 0)
          x += " w:line=\"" + num(-*p.line) + "\" w:lineRule=\"exact\"";
        else
          x += " w:line=\"" + num(*p.line) + "\" w:lineRule=\"atLeast\"";
      }
      x += "/>";
    }
    if (p.ind_left || p.ind_right || p.ind_first) {
      x += "<w:ind";
      if (p.ind_left) x += " w:left=\"" + num(*p.ind_left) + "\"";
      if (p.ind_right) x += " w:right=\"" + num(*p.ind_right) + "\"";
      if (p.ind_first) {
        if (*p.ind_first < 0)
          x += " w:hanging=\"" + num(-*p.ind_first) + "\"";
        else
          x += " w:firstLine=\"" + num(*p.ind_first) + "\"";
      }
      x += "/>";
    }
    if (p.jc) x += std::string("<w:jc w:val=\"") + jc_name(*p.jc) + "\"/>";
    if (p.outline && *p.outline < 9) x += "<w:outlineLvl w:val=\"" + num(*p.outline) + "\"/>";
    if (sect) x += *sect;
    return x.empty() ? std::string() : "<w:pPr>" + x + "</w:pPr>";
  }

  std::string font_name(std::optional<uint16_t> ftc) const {
    if (!ftc || *ftc >= d_.fonts.size()) return {};
    return escaped(d_.fonts[*ftc].name);
  }

  // `style` is what the paragraph and character styles give, to resolve toggles.
  std::string rpr_xml(const Chp& c, const Chp& style) {
    std::string x;
    if (c.char_style && *c.char_style < style_ids_.size() && !style_ids_[*c.char_style].empty() &&
        d_.styles[*c.char_style].kind == 2 && d_.styles[*c.char_style].sti != 65)
      x += "<w:rStyle w:val=\"" + style_ids_[*c.char_style] + "\"/>";
    std::string fa = font_name(c.font_ascii), fe = font_name(c.font_east_asia),
                fo = font_name(c.font_other);
    if (!fa.empty() || !fe.empty() || !fo.empty()) {
      x += "<w:rFonts";
      if (!fa.empty()) x += " w:ascii=\"" + fa + "\" w:hAnsi=\"" + fa + "\"";
      if (!fe.empty()) x += " w:eastAsia=\"" + fe + "\"";
      if (!fo.empty()) x += " w:cs=\"" + fo + "\"";
      x += "/>";
    }
    auto flag = [&](const char* name, std::optional<bool> v) {
      if (v) x += std::string("<w:") + name + (*v ? "/>" : " w:val=\"0\"/>");
    };
    std::optional<bool> bold = c.bold, italic = c.italic;
    if (c.bold_toggle == 0x81) bold = !style.bold.value_or(false);
    if (c.italic_toggle == 0x81) italic = !style.italic.value_or(false);
    flag("b", bold);
    flag("bCs", bold);
    flag("i", italic);
    flag("iCs", italic);
    flag("caps", c.caps);
    flag("smallCaps", c.small_caps);
    flag("strike", c.strike);
    flag("dstrike", c.dstrike);
    flag("outline", c.outline);
    flag("shadow", c.shadow);
    flag("vanish", c.vanish);
    if (c.color) x += "<w:color w:val=\"" + hex6(*c.color) + "\"/>";
    if (c.half_points && *c.half_points > 0)
      x += "<w:sz w:val=\"" + num(*c.half_points) + "\"/><w:szCs w:val=\"" + num(*c.half_points) +
           "\"/>";
    if (c.highlight) {
      const char* h = highlight_name(*c.highlight);
      x += std::string("<w:highlight w:val=\"") + (h ? h : "none") + "\"/>";
    }
    if (c.underline) x += std::string("<w:u w:val=\"") + underline_name(*c.underline) + "\"/>";
    if (c.vert && *c.vert <= 2) {
      static const char* va[] = {"baseline", "superscript", "subscript"};
      x += std::string("<w:vertAlign w:val=\"") + va[*c.vert] + "\"/>";
    }
    return x.empty() ? std::string() : "<w:rPr>" + x + "</w:rPr>";
  }

  // ---- fields ----

  void scan_fields() {
    std::vector<int> stack;
    for (uint32_t cp = 0; cp < d_.text.size(); ++cp) {
      char16_t c = d_.text[cp];
      if (c == 0x13) {
        Field f;
        f.begin = cp;
        f.parent = stack.empty() ? -1 : stack.back();
        fields_.push_back(f);
        stack.push_back(int(fields_.size()) - 1);
      } else if (c == 0x14 && !stack.empty()) {
        if (fields_[size_t(stack.back())].sep == UINT32_MAX) fields_[size_t(stack.back())].sep = cp;
      } else if (c == 0x15 && !stack.empty()) {
        fields_[size_t(stack.back())].end = cp;
        stack.pop_back();
      } else if (c == u'\r' || c == 7) {
        // A field never runs past its story; paragraph marks may lie inside it.
      }
      if (std::any_of(story_ends().begin(), story_ends().end(),
                      [&](uint32_t e) { return cp + 1 == e; })) {
        for (int i : stack) fields_[size_t(i)].end = UINT32_MAX;  // unterminated: dropped
        stack.clear();
      }
    }
    std::vector<bool> has_child_in_instr(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
      Field& f = fields_[i];
      if (f.end == 0) f.end = UINT32_MAX;
      if (f.parent >= 0 && f.begin < fields_[size_t(f.parent)].sep)
        has_child_in_instr[size_t(f.parent)] = true;
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
      Field& f = fields_[i];
      if (f.end == UINT32_MAX) continue;
      uint32_t instr_end = std::min(f.sep, f.end);
      for (uint32_t cp = f.begin + 1; cp < instr_end; ++cp)
        if (d_.text[cp] >= 0x20 || d_.text[cp] == 9) f.instr.push_back(d_.text[cp]);
      bool same_para = para_index(f.begin) == para_index(f.end);
      bool parent_complex = f.parent >= 0 && fields_[size_t(f.parent)].mode == Field::kComplex;
      bool inside_parent_instr = f.parent >= 0 && f.begin < fields_[size_t(f.parent)].sep;
      if (!same_para || parent_complex || inside_parent_instr || has_child_in_instr[i])
        f.mode = Field::kComplex;
      else if (field_keyword(f.instr) == u"HYPERLINK")
        f.mode = Field::kHyperlink;
      field_at_.emplace(f.begin, i);
      field_at_.emplace(f.end, i);
      if (f.sep != UINT32_MAX) field_at_.emplace(f.sep, i);
    }
  }

  const std::vector<uint32_t>& story_ends() {
    if (ends_.empty())
      for (const Story* s : {&d_.main, &d_.footnotes, &d_.headers, &d_.comments, &d_.endnotes,
                             &d_.textboxes, &d_.header_textboxes})
        ends_.push_back(s->end);
    return ends_;
  }

  static std::u16string field_keyword(const std::u16string& instr) {
    size_t b = instr.find_first_not_of(u' ');
    if (b == std::u16string::npos) return {};
    size_t e = instr.find(u' ', b);
    std::u16string k = instr.substr(b, e == std::u16string::npos ? std::u16string::npos : e - b);
    for (auto& c : k)
      if (c >= 'a' && c <= 'z') c = char16_t(c - 32);
    return k;
  }

  // HYPERLINK "target" \l "anchor" ([MS-DOC] 2.9.95 field instructions).
  static void hyperlink_target(const std::u16string& instr, std::u16string& url,
                               std::u16string& anchor) {
    std::vector<std::u16string> tokens;
    size_t i = instr.find(u"HYPERLINK");
    if (i == std::u16string::npos)
      i = 0;
    else
      i += 9;
    while (i < instr.size()) {
      if (instr[i] == u' ') {
        ++i;
        continue;
      }
      std::u16string t;
      if (instr[i] == u'"') {
        size_t e = instr.find(u'"', i + 1);
        if (e == std::u16string::npos) e = instr.size();
        t = instr.substr(i + 1, e - i - 1);
        i = e + 1;
      } else {
        size_t e = instr.find(u' ', i);
        if (e == std::u16string::npos) e = instr.size();
        t = instr.substr(i, e - i);
        i = e;
      }
      tokens.push_back(t);
    }
    for (size_t k = 0; k < tokens.size(); ++k) {
      if (tokens[k] == u"\\l" && k + 1 < tokens.size())
        anchor = tokens[++k];
      else if (tokens[k].size() == 2 && tokens[k][0] == u'\\')
        ++k;  // a switch with an argument
      else if (url.empty() && !tokens[k].empty() && tokens[k][0] != u'\\')
        url = tokens[k];
    }
  }

  // ---- drawings (floating pictures anchored by 0x08) ----

  // Where a shape stands (SPA, [MS-DOC] 2.9.253): twips from what bx and by in `flags` name.
  struct Anchor {
    uint32_t spid = 0;
    int32_t left = 0, top = 0;
    int64_t width = 0, height = 0;
    uint16_t flags = 0;
  };

  void read_drawings() {
    LeBytes w(s_.word);
    LeBytes table((w.u16(0x0A) & 0x0200) ? s_.table1 : s_.table0);
    auto part = [&](size_t index) -> std::span<const uint8_t> {
      size_t csw = w.u16(32);
      size_t cslw = w.u16(34 + csw * 2);
      size_t fc_at = 34 + csw * 2 + 2 + cslw * 4;
      if (index >= w.u16(fc_at)) return {};
      uint32_t fc = w.u32(fc_at + 2 + index * 8), lcb = w.u32(fc_at + 2 + index * 8 + 4);
      if (lcb == 0 || !table.has(fc, lcb)) return {};
      return table.sub(fc, lcb);
    };
    if (d_.word6) return;
    LeBytes spa(part(40));
    std::span<const uint8_t> dgg = part(50);
    if (dgg.empty()) return;
    size_t n = spa.size() >= 4 ? (spa.size() - 4) / 30 : 0;
    std::map<uint32_t, size_t> pib_of_spid;
    std::map<uint32_t, uint32_t> txid_of_spid;
    // OfficeArtContent: the DggContainer with the BLIP store, then the drawings' containers.
    std::vector<oa::Record> store;
    oa::for_each_record(dgg, [&](const oa::Record& r) {
      if (r.type == 0xF000)
        if (auto bs = oa::find_record(r.body, 0xF001, 2))
          oa::for_each_record(bs->body, [&](const oa::Record& f) { store.push_back(f); });
    });
    std::function<void(std::span<const uint8_t>, int)> walk = [&](std::span<const uint8_t> b,
                                                                  int depth) {
      if (depth > 8) return;
      oa::for_each_record(b, [&](const oa::Record& r) {
        if (r.type == 0xF004) {
          auto fsp = oa::find_record(r.body, 0xF00A, 1);
          auto opt = oa::find_record(r.body, 0xF00B, 1);
          if (fsp && opt && fsp->body.size() >= 4) {
            oa::Properties props;
            oa::read_properties(*opt, props);
            uint32_t spid = LeBytes(fsp->body).u32(0);
            if (auto pib = props.get(oa::kPropPib)) pib_of_spid[spid] = *pib;
            if (auto txid = props.get(kPropTxid)) txid_of_spid[spid] = *txid;
            looks_[spid] = shape_look(props);
          }
        } else if (r.container()) {
          walk(r.body, depth + 1);
        }
      });
    };
    // Word prefixes each drawing with a one-byte dgglbl, so scan past the DggContainer bytewise.
    size_t after = 0;
    if (auto first = oa::read_record(dgg, 0)) after = 8 + first->length;
    for (size_t off = after; off + 9 <= dgg.size();) {
      auto r = oa::read_record(dgg, off + 1);
      if (!r || r->type != 0xF002) break;
      walk(r->body, 0);
      off += 1 + 8 + r->length;
    }
    for (size_t i = 0; i < n; ++i) {
      uint32_t cp = spa.u32(i * 4);
      size_t at = (n + 1) * 4 + i * 26;
      uint32_t spid = spa.u32(at);
      int64_t wdt = int64_t(spa.i32(at + 12)) - spa.i32(at + 4);
      int64_t hgt = int64_t(spa.i32(at + 16)) - spa.i32(at + 8);
      anchors_[cp] = {spid,
                      spa.i32(at + 4),
                      spa.i32(at + 8),
                      std::clamp<int64_t>(wdt, 1, 31680),
                      std::clamp<int64_t>(hgt, 1, 31680),
                      spa.u16(at + 20)};
      auto it = pib_of_spid.find(spid);
      if (it == pib_of_spid.end() || it->second == 0 || it->second > store.size()) continue;
      auto blip = oa::blip_of_fbse(store[it->second - 1], s_.word);
      if (!blip) continue;
      if (auto pic = oa::picture_from_blip(*blip, inflate_))
        floating_[cp] = {std::move(*pic), std::clamp<int64_t>(wdt, 1, 31680) * kEmuPerTwip,
                         std::clamp<int64_t>(hgt, 1, 31680) * kEmuPerTwip};
    }
    // Shapes in headers: PlcSpaHdr's CPs count from the start of the header story.
    LeBytes spa_hdr(part(41));
    size_t nh = spa_hdr.size() >= 4 ? (spa_hdr.size() - 4) / 30 : 0;
    for (size_t i = 0; i < nh; ++i) {
      size_t at = (nh + 1) * 4 + i * 26;
      uint64_t cp = uint64_t(d_.headers.begin) + spa_hdr.u32(i * 4);
      if (cp >= d_.headers.end) continue;
      anchors_[uint32_t(cp)] = {
          spa_hdr.u32(at),
          spa_hdr.i32(at + 4),
          spa_hdr.i32(at + 8),
          std::clamp<int64_t>(int64_t(spa_hdr.i32(at + 12)) - spa_hdr.i32(at + 4), 1, 31680),
          std::clamp<int64_t>(int64_t(spa_hdr.i32(at + 16)) - spa_hdr.i32(at + 8), 1, 31680),
          spa_hdr.u16(at + 20)};
    }
    // FTXBXS.lid names the shape; lTxid (text box number in its high word) is the fallback.
    for (size_t i = 0; i < d_.textbox_list.size(); ++i)
      textbox_of_spid_.emplace(uint32_t(d_.textbox_list[i].lid), i);
    size_t main_boxes =
        size_t(std::count_if(d_.textbox_list.begin(), d_.textbox_list.end(),
                             [&](const TextBox& t) { return t.text_begin < d_.textboxes.end; }));
    for (auto [spid, txid] : txid_of_spid)
      if ((txid >> 16) >= 1 && (txid >> 16) <= main_boxes)
        textbox_of_spid_.emplace(spid, (txid >> 16) - 1);
  }

  // Fill and outline of a shape ([MS-ODRAW] 2.3.7, 2.3.8): white and black unless the file says
  // otherwise; a colour from a scheme or the system is left at that default.
  struct Look {
    std::optional<uint32_t> fill = 0xFFFFFF, line = 0x000000;
    uint32_t line_width = 9525;  // EMUs
  };

  static Look shape_look(const oa::Properties& props) {
    Look look;
    auto rgb = [](std::optional<uint32_t> ref, uint32_t fallback) -> uint32_t {
      if (!ref || (*ref >> 24) != 0) return fallback;
      return ((*ref & 0xFF) << 16) | (*ref & 0xFF00) | ((*ref >> 16) & 0xFF);
    };
    uint32_t fill_bools = props.get(oa::kPropFillBools).value_or(0);
    if ((fill_bools & 0x100000) && !(fill_bools & 0x10))
      look.fill.reset();
    else
      look.fill = rgb(props.get(oa::kPropFillColor), 0xFFFFFF);
    uint32_t line_bools = props.get(oa::kPropLineBools).value_or(0);
    if ((line_bools & 0x80000) && !(line_bools & 0x8))
      look.line.reset();
    else
      look.line = rgb(props.get(oa::kPropLineColor), 0x000000);
    look.line_width = std::min<uint32_t>(props.get(oa::kPropLineWidth).value_or(9525), 20 * 12700);
    return look;
  }

  // A text box as a floating shape anchored at its 0x08, its text from the text box story.
  std::string textbox_xml(const Anchor& a, size_t box) {
    static const char* const kFromH[] = {"margin", "page", "column", "column"};
    static const char* const kFromV[] = {"margin", "page", "paragraph", "paragraph"};
    int bx = (a.flags >> 1) & 3, by = (a.flags >> 3) & 3, wr = (a.flags >> 5) & 0xF;
    bool below = (a.flags >> 14) & 1;
    std::string id = num(++drawing_ids_);
    std::string cx = num(a.width * kEmuPerTwip), cy = num(a.height * kEmuPerTwip);
    std::string wrap = wr == 1   ? "<wp:wrapTopAndBottom/>"
                       : wr == 3 ? "<wp:wrapNone/>"
                                 : "<wp:wrapSquare wrapText=\"bothSides\"/>";
    std::string x =
        "<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" "
        "simplePos=\"0\" relativeHeight=\"" +
        id + "\" behindDoc=\"" + (below ? "1" : "0") +
        "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
        "<wp:positionH relativeFrom=\"" +
        kFromH[bx] + "\"><wp:posOffset>" + num(int64_t(a.left) * kEmuPerTwip) +
        "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"" + kFromV[by] +
        "\"><wp:posOffset>" + num(int64_t(a.top) * kEmuPerTwip) +
        "</wp:posOffset></wp:positionV><wp:extent cx=\"" + cx + "\" cy=\"" + cy +
        "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>" + wrap + "<wp:docPr id=\"" + id +
        "\" name=\"Text Box " + id +
        "\"/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
        "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
        "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
        cx + "\" cy=\"" + cy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
    auto found = looks_.find(a.spid);
    Look look = found == looks_.end() ? Look{} : found->second;
    x += look.fill ? "<a:solidFill><a:srgbClr val=\"" + hex6(*look.fill) + "\"/></a:solidFill>"
                   : std::string("<a:noFill/>");
    x += look.line
             ? "<a:ln w=\"" + num(int64_t(look.line_width)) + "\"><a:solidFill><a:srgbClr val=\"" +
                   hex6(*look.line) + "\"/></a:solidFill></a:ln>"
             : std::string("<a:ln><a:noFill/></a:ln>");
    x += "</wps:spPr><wps:txbx><w:txbxContent>";
    // The box's paragraphs are a story of their own inside the paragraph that anchors it.
    const TextBox& t = d_.textbox_list[box];
    // Each box's text ends with one more paragraph mark that belongs to no paragraph of it.
    uint32_t end = t.text_end;
    if (end - t.text_begin >= 2 && d_.text[end - 1] == u'\r' && d_.text[end - 2] == u'\r') --end;
    Kind saved_story = story_;
    auto saved_fields = std::move(complex_stack_);
    complex_stack_.clear();
    story_ = Kind::kTextBox;
    std::string content;
    emit_blocks(content, first_paragraph(t.text_begin), first_paragraph(end), 0);
    story_ = saved_story;
    complex_stack_ = std::move(saved_fields);
    x += content.empty() ? "<w:p/>" : content;
    x += "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"horz\" wrap=\"square\" "
         "lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" anchor=\"t\"><a:noAutofit/>"
         "</wps:bodyPr></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>";
    placed_textboxes_.insert(box);
    return x;
  }

  struct Placed {
    oa::Picture pic;
    int64_t cx = 0, cy = 0;
  };

  std::optional<Placed> inline_picture(const Chp& c) {
    if (!c.pic_location) return std::nullopt;
    LeBytes data(s_.data);
    size_t at = *c.pic_location;
    uint32_t lcb = data.u32(at);
    uint16_t cb_header = data.u16(at + 4);
    if (!data.ok() || cb_header < 0x44 || lcb < cb_header) return std::nullopt;
    LeBytes picf(data.clamp(at, lcb));
    int16_t mm = picf.i16(6);
    int64_t dxa = picf.i16(28), dya = picf.i16(30);
    int64_t mx = picf.u16(32), my = picf.u16(34);
    size_t off = cb_header;
    if (mm == 0x66) off += 1 + picf.u8(off);
    auto rest = picf.clamp(off, picf.size());
    std::optional<oa::Record> blip;
    oa::for_each_record(rest, [&](const oa::Record& r) {
      if (blip) return;
      if (r.type == 0xF007)
        blip = oa::blip_of_fbse(r, s_.data);
      else if (r.type >= 0xF018 && r.type <= 0xF117)
        blip = r;
    });
    if (!blip) return std::nullopt;
    auto pic = oa::picture_from_blip(*blip, inflate_);
    if (!pic) return std::nullopt;
    if (mx == 0) mx = 1000;
    if (my == 0) my = 1000;
    int64_t cx = std::clamp<int64_t>(dxa * mx / 1000, 1, 31680) * kEmuPerTwip;
    int64_t cy = std::clamp<int64_t>(dya * my / 1000, 1, 31680) * kEmuPerTwip;
    return Placed{std::move(*pic), cx, cy};
  }

  std::string drawing_xml(const Placed& p) {
    std::string name = "media/image" + num(++media_count_) + "." + p.pic.extension;
    add_default_type(types_, p.pic.extension, p.pic.content_type);
    out_.parts.push_back({"word/" + name, std::string(p.pic.bytes.begin(), p.pic.bytes.end())});
    std::string rid = add_relationship(*rels_, "image", name);
    std::string id = num(++drawing_ids_);
    std::string cx = num(p.cx), cy = num(p.cy);
    return "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent "
           "cx=\"" +
           cx + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + id + "\" name=\"Picture " + id +
           "\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
           id + "\" name=\"Picture " + id +
           "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + rid +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off "
           "x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"" +
           cx + "\" cy=\"" + cy +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing>";
  }

  // ---- paragraphs and tables ----

  size_t first_paragraph(uint32_t cp) const {
    return size_t(std::lower_bound(d_.paragraphs.begin(), d_.paragraphs.end(), cp,
                                   [](const Paragraph& p, uint32_t v) { return p.begin < v; }) -
                  d_.paragraphs.begin());
  }

  size_t para_index(uint32_t cp) const {
    auto it = std::upper_bound(d_.paragraphs.begin(), d_.paragraphs.end(), cp,
                               [](uint32_t v, const Paragraph& p) { return v < p.end; });
    return size_t(it - d_.paragraphs.begin());
  }

  int depth_of(size_t i) const { return d_.paragraphs[i].pap.itap; }

  void emit_blocks(std::string& x, size_t b, size_t e, int depth) {
    size_t i = b;
    while (i < e) {
      if (depth_of(i) > depth) {
        size_t j = i;
        while (j < e && depth_of(j) > depth) ++j;
        emit_table(x, i, j, depth + 1);
        i = j;
      } else {
        emit_paragraph(x, d_.paragraphs[i]);
        ++i;
      }
    }
  }

  bool cell_end(size_t i, int depth) const {
    const Paragraph& p = d_.paragraphs[i];
    if (p.pap.itap != depth) return false;
    if (depth == 1) return d_.text[p.end - 1] == 7 && !p.pap.ttp;
    return p.pap.inner_cell && !p.pap.inner_ttp;
  }
  bool row_end(size_t i, int depth) const {
    const Paragraph& p = d_.paragraphs[i];
    if (p.pap.itap != depth) return false;
    return depth == 1 ? p.pap.ttp : p.pap.inner_ttp;
  }

  void emit_table(std::string& x, size_t b, size_t e, int depth) {
    struct Row {
      std::vector<std::pair<size_t, size_t>> cells;
      const RowDef* def = nullptr;
    };
    std::vector<Row> rows;
    Row row;
    size_t cell_begin = b;
    for (size_t i = b; i < e; ++i) {
      if (row_end(i, depth)) {
        if (cell_begin < i) row.cells.push_back({cell_begin, i});  // content without a cell mark
        if (d_.paragraphs[i].pap.row) row.def = &*d_.paragraphs[i].pap.row;
        rows.push_back(std::move(row));
        row = Row{};
        cell_begin = i + 1;
      } else if (cell_end(i, depth)) {
        row.cells.push_back({cell_begin, i + 1});
        cell_begin = i + 1;
      }
    }
    if (cell_begin < e) row.cells.push_back({cell_begin, e});
    if (!row.cells.empty()) rows.push_back(std::move(row));
    std::erase_if(rows, [](const Row& r) { return r.cells.empty(); });
    if (rows.empty()) return;

    std::vector<int> grid;
    for (const Row& r : rows)
      if (r.def)
        for (int c : r.def->centers) grid.push_back(c);
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    if (grid.size() < 2) {
      size_t most = 0;
      for (const Row& r : rows) most = std::max(most, r.cells.size());
      grid.clear();
      for (size_t k = 0; k <= most; ++k) grid.push_back(int(k) * 2000);
    }
    x += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLayout w:type=\"fixed\"/>"
         "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
    for (size_t k = 0; k + 1 < grid.size(); ++k)
      x += "<w:gridCol w:w=\"" + num(grid[k + 1] - grid[k]) + "\"/>";
    x += "</w:tblGrid>";
    auto grid_index = [&](int pos) {
      return size_t(std::lower_bound(grid.begin(), grid.end(), pos) - grid.begin());
    };
    for (const Row& r : rows) {
      x += "<w:tr>";
      if (r.def && (r.def->height || r.def->header)) {
        x += "<w:trPr>";
        if (r.def->header) x += "<w:tblHeader/>";
        if (r.def->height && *r.def->height != 0)
          x += "<w:trHeight w:val=\"" + num(std::abs(*r.def->height)) + "\" w:hRule=\"" +
               (*r.def->height < 0 ? "exact" : "atLeast") + "\"/>";
        x += "</w:trPr>";
      }
      for (size_t c = 0; c < r.cells.size(); ++c) {
        bool has_def = r.def && c + 1 < r.def->centers.size();
        if (has_def && c < r.def->merged.size() && r.def->merged[c] == 2) continue;
        int span = 1, width = 2000;
        if (has_def) {
          size_t last = c + 1;
          while (last < r.def->merged.size() && r.def->merged[last] == 2 &&
                 last + 1 < r.def->centers.size())
            ++last;
          int left = r.def->centers[c], right = r.def->centers[last];
          width = std::max(right - left, 0);
          span = std::max<int>(int(grid_index(right)) - int(grid_index(left)), 1);
        }
        x += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(width) + "\" w:type=\"dxa\"/>";
        if (span > 1) x += "<w:gridSpan w:val=\"" + num(span) + "\"/>";
        if (has_def && c < r.def->vmerged.size() && r.def->vmerged[c])
          x += r.def->vmerged[c] == 1 ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
        if (has_def && c < r.def->borders.size() && r.def->borders[c])
          x += cell_borders(*r.def->borders[c]);
        x += "</w:tcPr>";
        size_t before = x.size();
        emit_blocks(x, r.cells[c].first, r.cells[c].second, depth);
        // A cell must end with a paragraph, also after a nested table.
        if (x.size() == before || x.compare(x.size() - 8, 8, "</w:tbl>") == 0) x += "<w:p/>";
        x += "</w:tc>";
      }
      x += "</w:tr>";
    }
    x += "</w:tbl>";
    if (pending_sect_) {
      x += "<w:p><w:pPr>" + *pending_sect_ + "</w:pPr></w:p>";
      pending_sect_.reset();
    }
  }

  std::string header_refs(size_t section) {
    std::string x;
    static const char* kinds[] = {"even", "default", "even", "default", "first", "first"};
    for (size_t k = 0; k < 6; ++k) {
      size_t idx = 6 + section * 6 + k;
      if (idx + 1 >= d_.header_cps.size()) break;
      uint32_t b = d_.headers.begin + d_.header_cps[idx],
               e = d_.headers.begin + d_.header_cps[idx + 1];
      if (e <= b || e > d_.headers.end) continue;
      bool footer = k == 2 || k == 3 || k == 5;
      if (k == 0 || k == 2) even_headers_ = true;
      std::string part = std::string(footer ? "footer" : "header") + num(++header_count_) + ".xml";
      std::string rid = add_relationship(doc_rels_, footer ? "footer" : "header", part);
      std::vector<Relationship> rels;
      std::string content;
      auto* saved = rels_;
      Kind saved_story = story_;
      rels_ = &rels;
      story_ = Kind::kHeader;
      emit_blocks(content, first_paragraph(b), first_paragraph(e), 0);
      rels_ = saved;
      story_ = saved_story;
      if (content.empty()) content = "<w:p/>";
      const char* root = footer ? "w:ftr" : "w:hdr";
      add("word/" + part,
          std::string(kXmlHead) + "<" + root + kNamespaces + ">" + content + "</" + root + ">",
          std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") +
              (footer ? "footer+xml" : "header+xml"));
      if (!rels.empty()) add("word/_rels/" + part + ".rels", relationships_xml(rels), "");
      x += std::string("<w:") + (footer ? "footerReference" : "headerReference") + " w:type=\"" +
           kinds[k] + "\" r:id=\"" + rid + "\"/>";
    }
    return x;
  }

  std::string sect_pr(const Sep& s, size_t section) {
    std::string x = "<w:sectPr>" + header_refs(section);
    static const char* kinds[] = {"continuous", "nextColumn", "nextPage", "evenPage", "oddPage"};
    if (s.break_kind >= 0 && s.break_kind <= 4 && s.break_kind != 2)
      x += std::string("<w:type w:val=\"") + kinds[s.break_kind] + "\"/>";
    x += "<w:pgSz w:w=\"" + num(s.page_w) + "\" w:h=\"" + num(s.page_h) + "\"" +
         (s.landscape ? " w:orient=\"landscape\"" : "") + "/>";
    x += "<w:pgMar w:top=\"" + num(s.top) + "\" w:right=\"" + num(s.right) + "\" w:bottom=\"" +
         num(s.bottom) + "\" w:left=\"" + num(s.left) + "\" w:header=\"" + num(s.header) +
         "\" w:footer=\"" + num(s.footer) + "\" w:gutter=\"" + num(s.gutter) + "\"/>";
    x += "<w:cols w:space=\"" + num(s.column_space) + "\"" +
         (s.columns > 1 ? " w:num=\"" + num(s.columns) + "\"" : std::string()) + "/>";
    if (s.title_page) x += "<w:titlePg/>";
    return x + "</w:sectPr>";
  }

  const Chp& chp_of(size_t run) {
    if (!chps_[run]) {
      Chp c;
      apply_chp(c, d_.runs[run].grpprl);
      chps_[run] = std::move(c);
    }
    return *chps_[run];
  }

  size_t run_index(uint32_t cp) const {
    auto it = std::upper_bound(d_.runs.begin(), d_.runs.end(), cp,
                               [](uint32_t v, const CharRun& r) { return v < r.begin; });
    return it == d_.runs.begin() ? 0 : size_t(it - d_.runs.begin()) - 1;
  }

  void emit_paragraph(std::string& x, const Paragraph& p) {
    std::optional<std::string> sect;
    if (story_ == Kind::kMain && section_ + 1 < d_.sections.size() &&
        p.end >= d_.sections[section_].cp_end) {
      sect = sect_pr(d_.sections[section_].sep, section_);
      ++section_;
      if (p.pap.itap > 0) {
        pending_sect_ = sect;
        sect.reset();
      }
    }
    uint32_t last = p.end > p.begin ? p.end - 1 : p.begin;
    size_t run = run_index(p.begin);
    // A tracked paragraph mark joins or splits paragraphs when the change is accepted.
    std::string mark;
    if (p.end > p.begin && d_.text[last] == u'\r') {
      run = run_index(last);
      mark = mark_revision_xml(run < d_.runs.size() ? chp_of(run).revision : Revision{});
      run = run_index(p.begin);
    }
    if (sect) mark += *sect;
    x += "<w:p>";
    x += ppr_xml(p.pap, true, mark.empty() ? nullptr : &mark);
    Chp style = style_chp(p.pap.istd);
    std::u16string text;
    std::string rpr;
    Revision revision;
    int open_wrappers = 0;
    auto flush = [&]() {
      if (text.empty()) return;
      bool instr = !complex_stack_.empty() && complex_stack_.back().second;
      const char* tag = instr ? (revision.del ? "w:delInstrText" : "w:instrText")
                              : (revision.del ? "w:delText" : "w:t");
      x += "<w:r>" + rpr + "<" + tag + " xml:space=\"preserve\">" + escaped(text) + "</" + tag +
           "></w:r>";
      text.clear();
    };
    // Runs of a tracked change sit in w:ins / w:del; hyperlinks and simple fields may not, so the
    // change is closed around them and opened again inside.
    auto set_revision = [&](const Revision& r) {
      if (r == revision) return;
      flush();
      x += revision_close(revision);
      revision = r;
      x += revision_open(revision);
    };
    auto element = [&](const std::string& inner) {
      flush();
      x += "<w:r>" + rpr + inner + "</w:r>";
    };
    for (uint32_t cp = p.begin; cp < last; ++cp) {
      while (run + 1 < d_.runs.size() && d_.runs[run].end <= cp) ++run;
      // Bookmarks open and close between characters.
      emit_bookmarks(x, cp, flush);
      const Chp& c = run < d_.runs.size() ? chp_of(run) : empty_chp_;
      Chp effective_style = style;
      if (c.char_style) {
        Chp cs = style_chp(*c.char_style);
        if (cs.bold) effective_style.bold = cs.bold;
        if (cs.italic) effective_style.italic = cs.italic;
      }
      std::string r = rpr_xml(c, effective_style);
      if (r != rpr) {
        flush();
        rpr = r;
      }
      if (c.revision.format && !format_change_note_) {
        format_change_note_ = true;
        out_.dropped.push_back({"doc.format-change", "body",
                                "Tracked formatting changes were kept as the new formatting.",
                                true});
      }
      Revision text_change = c.revision;
      text_change.format = false;
      set_revision(text_change);
      char16_t ch = d_.text[cp];
      if (ch == 0x13 || ch == 0x14 || ch == 0x15) {
        auto it = field_at_.find(cp);
        if (it == field_at_.end()) continue;
        const Field& f = fields_[it->second];
        flush();
        if (f.mode != Field::kComplex) set_revision(Revision{});
        if (f.mode == Field::kComplex) {
          if (ch == 0x13) {
            x += "<w:r>" + rpr + "<w:fldChar w:fldCharType=\"begin\"/></w:r>";
            complex_stack_.push_back({it->second, true});
          } else if (ch == 0x14) {
            x += "<w:r>" + rpr + "<w:fldChar w:fldCharType=\"separate\"/></w:r>";
            if (!complex_stack_.empty()) complex_stack_.back().second = false;
          } else {
            x += "<w:r>" + rpr + "<w:fldChar w:fldCharType=\"end\"/></w:r>";
            if (!complex_stack_.empty()) complex_stack_.pop_back();
          }
          continue;
        }
        if (ch == 0x13) {
          if (f.mode == Field::kHyperlink) {
            std::u16string url, anchor;
            hyperlink_target(f.instr, url, anchor);
            x += "<w:hyperlink";
            if (!url.empty())
              x += " r:id=\"" + add_relationship(*rels_, kRelHyperlink, escaped_target(url), true) +
                   "\"";
            if (!anchor.empty()) x += " w:anchor=\"" + escaped(anchor) + "\"";
            x += " w:history=\"1\">";
          } else {
            x += "<w:fldSimple w:instr=\"" + escaped(f.instr) + "\">";
          }
          ++open_wrappers;
          cp = (f.sep != UINT32_MAX ? f.sep : f.end - 1);
          if (f.sep == UINT32_MAX) {
            x += f.mode == Field::kHyperlink ? "</w:hyperlink>" : "</w:fldSimple>";
            --open_wrappers;
            cp = f.end;
          }
        } else if (ch == 0x15 && open_wrappers > 0) {
          x += f.mode == Field::kHyperlink ? "</w:hyperlink>" : "</w:fldSimple>";
          --open_wrappers;
        }
        continue;
      }
      switch (ch) {
        case 0x09:
          element("<w:tab/>");
          continue;
        case 0x0B:
          element("<w:br/>");
          continue;
        case 0x0C:
          element("<w:br w:type=\"page\"/>");
          continue;
        case 0x0E:
          element("<w:br w:type=\"column\"/>");
          continue;
        case 0x1E:
          element("<w:noBreakHyphen/>");
          continue;
        case 0x1F:
          element("<w:softHyphen/>");
          continue;
        default:
          break;
      }
      if (c.special && (ch == 0x01 || ch == 0x02 || ch == 0x05 || ch == 0x08 || ch == 0x28)) {
        emit_special(cp, ch, c, element);
        continue;
      }
      if (ch < 0x20) continue;
      text.push_back(ch);
    }
    flush();
    set_revision(Revision{});
    emit_bookmarks(x, last, flush);
    while (open_wrappers-- > 0) x += "</w:fldSimple>";
    x += "</w:p>";
  }

  // ---- tracked changes ----

  // w:author and w:date of a change; a DTTM ([MS-DOC] 2.9.76) of zero or out of range has no date.
  std::string revision_attrs(std::optional<uint16_t> ibst, std::optional<uint32_t> dttm) {
    std::string x = " w:id=\"" + num(int64_t(++revision_ids_)) + "\" w:author=\"";
    if (ibst && *ibst < d_.revision_authors.size()) x += escaped(d_.revision_authors[*ibst]);
    x += "\"";
    uint32_t v = dttm.value_or(0);
    int minute = v & 0x3F, hour = (v >> 6) & 0x1F, day = (v >> 11) & 0x1F, month = (v >> 16) & 0xF;
    int year = 1900 + int((v >> 20) & 0x1FF);
    if (v != 0 && month >= 1 && month <= 12 && day >= 1 && hour < 24 && minute < 60) {
      auto two = [](int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); };
      x += " w:date=\"" + num(year) + "-" + two(month) + "-" + two(day) + "T" + two(hour) + ":" +
           two(minute) + ":00Z\"";
    }
    return x;
  }

  // A deletion without its own author or date has those of the insertion it removes.
  std::string del_attrs(const Revision& r) {
    return revision_attrs(r.ibst_del ? r.ibst_del : r.ibst_ins,
                          r.dttm_del ? r.dttm_del : r.dttm_ins);
  }

  // Text inserted and later deleted is a deletion inside an insertion, as Word writes it.
  std::string revision_open(const Revision& r) {
    std::string x;
    if (r.ins) x += "<w:ins" + revision_attrs(r.ibst_ins, r.dttm_ins) + ">";
    if (r.del) x += "<w:del" + del_attrs(r) + ">";
    return x;
  }

  static std::string revision_close(const Revision& r) {
    return std::string(r.del ? "</w:del>" : "") + (r.ins ? "</w:ins>" : "");
  }

  std::string mark_revision_xml(const Revision& r) {
    if (!r.ins && !r.del) return {};
    std::string x = "<w:rPr>";
    if (r.ins) x += "<w:ins" + revision_attrs(r.ibst_ins, r.dttm_ins) + "/>";
    if (r.del) x += "<w:del" + del_attrs(r) + "/>";
    return x + "</w:rPr>";
  }

  static std::string escaped_target(const std::u16string& url) { return core::utf16_to_utf8(url); }

  template <typename Flush>
  void emit_bookmarks(std::string& x, uint32_t cp, Flush& flush) {
    if (story_ != Kind::kMain) return;
    for (auto [it, e] = bookmark_ends_.equal_range(cp); it != e; ++it)
      if (bookmark_open_.erase(it->second)) {
        flush();
        x += "<w:bookmarkEnd w:id=\"" + num(int64_t(it->second)) + "\"/>";
      }
    for (auto [it, e] = bookmark_starts_.equal_range(cp); it != e; ++it) {
      size_t i = it->second;
      if (!bookmark_done_.insert(i).second) continue;
      flush();
      const Bookmark& b = d_.bookmarks[i];
      x += "<w:bookmarkStart w:id=\"" + num(int64_t(i)) + "\" w:name=\"" + escaped(b.name) + "\"/>";
      if (b.end == cp)
        x += "<w:bookmarkEnd w:id=\"" + num(int64_t(i)) + "\"/>";
      else
        bookmark_open_.insert(i);
    }
  }

  template <typename Element>
  void emit_special(uint32_t cp, char16_t ch, const Chp& c, Element& element) {
    switch (ch) {
      case 0x01:
        if (auto pic = inline_picture(c))
          element(drawing_xml(*pic));
        else if (!c.object)
          out_.dropped.push_back(
              {"doc.picture", "body", "A picture that could not be read was left out."});
        return;
      case 0x08: {
        if (story_ == Kind::kMain || story_ == Kind::kHeader)
          if (auto a = anchors_.find(cp); a != anchors_.end())
            if (auto t = textbox_of_spid_.find(a->second.spid);
                t != textbox_of_spid_.end() && !placed_textboxes_.count(t->second))
              return element(textbox_xml(a->second, t->second));
        auto it = floating_.find(cp);
        if (it != floating_.end()) {
          element(drawing_xml(it->second));
          if (!floating_note_) {
            floating_note_ = true;
            out_.dropped.push_back({"doc.floating", "body",
                                    "Floating pictures were placed in line with the text.", true});
          }
        }
        return;
      }
      case 0x02: {
        if (story_ == Kind::kFootnote) return element("<w:footnoteRef/>");
        if (story_ == Kind::kEndnote) return element("<w:endnoteRef/>");
        if (auto it = footnote_ids_.find(cp); it != footnote_ids_.end())
          return element("<w:footnoteReference w:id=\"" + num(it->second) + "\"/>");
        if (auto it = endnote_ids_.find(cp); it != endnote_ids_.end())
          return element("<w:endnoteReference w:id=\"" + num(it->second) + "\"/>");
        return;
      }
      case 0x05: {
        if (story_ == Kind::kComment) return element("<w:annotationRef/>");
        if (auto it = comment_ids_.find(cp); it != comment_ids_.end())
          return element("<w:commentReference w:id=\"" + num(it->second) + "\"/>");
        return;
      }
      case 0x28:
        if (c.symbol_char) {
          static const char* d = "0123456789ABCDEF";
          std::string hex;
          for (int s = 12; s >= 0; s -= 4) hex += d[(*c.symbol_char >> s) & 0xF];
          std::string font = font_name(c.symbol_font);
          return element("<w:sym w:font=\"" + font + "\" w:char=\"" + hex + "\"/>");
        }
        return;
      default:
        return;
    }
  }

  void write_notes(const std::vector<Note>& notes, const char* tag, const char* part, Kind kind) {
    if (notes.empty()) return;
    auto& ids = kind == Kind::kFootnote ? footnote_ids_ : endnote_ids_;
    for (size_t i = 0; i < notes.size(); ++i) ids[notes[i].ref_cp] = int(i) + 1;
    // The references are written with the main text, which has already been emitted: ids are
    // assigned before that in prepare_note_ids(); here only the bodies are written.
    std::string x = std::string(kXmlHead) + "<w:" + part + kNamespaces + ">";
    x += std::string("<w:") + tag +
         " w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:" + tag + ">";
    x += std::string("<w:") + tag +
         " w:type=\"continuationSeparator\" "
         "w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:" +
         tag + ">";
    std::vector<Relationship> rels;
    auto* saved = rels_;
    rels_ = &rels;
    story_ = kind;
    for (size_t i = 0; i < notes.size(); ++i) {
      x += std::string("<w:") + tag + " w:id=\"" + num(int64_t(i) + 1) + "\">";
      std::string content;
      size_t b = first_paragraph(notes[i].text_begin), e = first_paragraph(notes[i].text_end);
      emit_blocks(content, b, e, 0);
      x += content.empty() ? "<w:p/>" : content;
      x += std::string("</w:") + tag + ">";
    }
    rels_ = saved;
    x += std::string("</w:") + part + ">";
    std::string name = std::string(part) + ".xml";
    add_relationship(doc_rels_, part, name);
    add("word/" + name, std::move(x),
        std::string("application/vnd.openxmlformats-officedocument.wordprocessingml.") + part +
            "+xml");
    if (!rels.empty()) add("word/_rels/" + name + ".rels", relationships_xml(rels), "");
  }

  void write_comments() {
    if (d_.comment_list.empty()) return;
    std::string x = std::string(kXmlHead) + "<w:comments" + kNamespaces + ">";
    story_ = Kind::kComment;
    std::vector<Relationship> rels;
    rels_ = &rels;
    for (size_t i = 0; i < d_.comment_list.size(); ++i) {
      std::u16string author;
      if (i < d_.comment_author_index.size() &&
          d_.comment_author_index[i] < d_.comment_authors.size())
        author = d_.comment_authors[d_.comment_author_index[i]];
      x += "<w:comment w:id=\"" + num(int64_t(i)) + "\" w:author=\"" + escaped(author) + "\">";
      std::string content;
      emit_blocks(content, first_paragraph(d_.comment_list[i].text_begin),
                  first_paragraph(d_.comment_list[i].text_end), 0);
      x += content.empty() ? "<w:p/>" : content;
      x += "</w:comment>";
    }
    x += "</w:comments>";
    add_relationship(doc_rels_, "comments", "comments.xml");
    add("word/comments.xml", std::move(x),
        "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml");
    if (!rels.empty()) add("word/_rels/comments.xml.rels", relationships_xml(rels), "");
  }

 public:
  // Reference ids must be known while the main text is written.
  void prepare_note_ids() {
    for (size_t i = 0; i < d_.footnote_list.size(); ++i)
      footnote_ids_[d_.footnote_list[i].ref_cp] = int(i) + 1;
    for (size_t i = 0; i < d_.endnote_list.size(); ++i)
      endnote_ids_[d_.endnote_list[i].ref_cp] = int(i) + 1;
    for (size_t i = 0; i < d_.comment_list.size(); ++i)
      comment_ids_[d_.comment_list[i].ref_cp] = int(i);
    // Annotation ids are shared by bookmarks, comments and changes.
    revision_ids_ = d_.bookmarks.size() + d_.comment_list.size();
    for (size_t i = 0; i < d_.bookmarks.size(); ++i) {
      bookmark_starts_.emplace(d_.bookmarks[i].begin, i);
      bookmark_ends_.emplace(d_.bookmarks[i].end, i);
    }
  }

 private:
  const Document& d_;
  const Streams& s_;
  const oa::Inflate& inflate_;
  DocxOutput out_;
  std::vector<Relationship> doc_rels_;
  std::vector<Relationship>* rels_ = nullptr;
  core::ContentTypes types_{{{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                             {"xml", "application/xml"}},
                            {}};
  std::vector<std::string> style_ids_;
  std::vector<std::optional<Chp>> chps_;
  Chp empty_chp_;
  std::vector<Field> fields_;
  std::multimap<uint32_t, size_t> bookmark_starts_, bookmark_ends_;
  std::map<uint32_t, size_t> field_at_;
  std::vector<std::pair<size_t, bool>> complex_stack_;  // field, still in its instruction
  std::vector<uint32_t> ends_;
  std::map<uint32_t, Placed> floating_;
  std::map<uint32_t, Anchor> anchors_;          // by the CP of their 0x08
  std::map<uint32_t, size_t> textbox_of_spid_;  // into d_.textbox_list
  std::map<uint32_t, Look> looks_;              // by spid
  std::set<size_t> placed_textboxes_;
  std::map<uint32_t, int> footnote_ids_, endnote_ids_, comment_ids_;
  std::set<size_t> bookmark_open_, bookmark_done_;
  std::set<int> valid_num_ids_;
  std::optional<std::string> pending_sect_;
  Kind story_ = Kind::kMain;
  size_t section_ = 0;
  int media_count_ = 0, drawing_ids_ = 0, header_count_ = 0;
  size_t revision_ids_ = 0;
  bool even_headers_ = false, floating_note_ = false, format_change_note_ = false;
};

}  // namespace

DocxOutput write_docx(const Document& doc, const Streams& streams,
                      const officeart::Inflate& inflate) {
  Writer w(doc, streams, inflate);
  w.prepare_note_ids();
  return w.run();
}

}  // namespace kavu::legacy::doc
