// RTF ([MS-RTF] 1.9.1): text in the document's code page, per-font character sets and Unicode
// escapes; paragraphs, bold/italic/underline/strike, colours and sizes, headings (by style name
// or outline level), lists (by their label text), tables and PNG/JPEG pictures, the header and
// footer of every page and footnotes. Destinations that hold no body text (font and colour
// tables, field instructions ...) are read or passed over.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/encoding.hpp"
#include "word/import/builder.hpp"

namespace kavu::word {

namespace {

enum class Dest { kBody, kSkip, kFonts, kColours, kStyles, kPicture, kListText };

struct State {
  Dest dest = Dest::kBody;
  RunStyle run;
  int uc = 1;
  int font = -1;
  bool hidden = false;
  int aside = 0;  // 1 header, 2 footer, 3 footnote: the group whose text goes there
};

struct Rtf {
  std::string_view src;
  std::size_t pos = 0;
  DocBuilder doc;
  std::vector<State> stack{State{}};
  int ansi_cp = 1252;
  int default_font = -1;
  std::map<int, int> font_cp;  // font number -> code page
  std::vector<std::string> colours;
  std::map<int, std::string> style_names;
  int style_now = 0;
  std::string text_in_dest;  // a style name or a list label being read
  std::string bytes;         // undecoded text bytes in the current code page
  int skip_chars = 0;        // characters still to skip after \uN
  // Paragraph properties.
  ParaStyle para;
  int para_style = 0;
  bool in_table_para = false;
  bool list_para = false;
  std::string list_label;
  // Picture being read.
  std::string pict_kind;
  std::string pict_hex;
  double pict_w = 0, pict_h = 0, pict_sx = 100, pict_sy = 100;
  bool row_done = true;

  State& st() { return stack.back(); }

  int codepage() {
    int f = st().font >= 0 ? st().font : default_font;
    auto it = font_cp.find(f);
    return it != font_cp.end() && it->second > 0 ? it->second : ansi_cp;
  }

  void flush() {
    if (bytes.empty()) return;
    std::string text = core::decode_codepage(core::as_bytes(bytes), codepage());
    bytes.clear();
    emit(text);
  }

  void emit(const std::string& text) {
    switch (st().dest) {
      case Dest::kBody:
        if (st().hidden) return;
        start_content();
        doc.text(text, st().run);
        break;
      case Dest::kStyles:
      case Dest::kListText:
        text_in_dest += text;
        break;
      default:
        break;
    }
  }

  // Text or a picture arrives: the paragraph (and table cell) it belongs to opens.
  void start_content() {
    if (doc.in_paragraph()) return;
    if (in_table_para) {
      if (doc.table_depth() == 0) doc.begin_table();
      if (row_done) doc.begin_row(), row_done = false;
    } else if (doc.table_depth() > 0) {
      doc.end_table();
      row_done = true;
    }
    ParaStyle p = para;
    auto name = style_names.find(para_style);
    if (name != style_names.end()) {
      const std::string& n = name->second;
      if (n.rfind("heading ", 0) == 0 && n.size() > 8 && n[8] >= '1' && n[8] <= '9')
        p.heading = n[8] - '0';
      if (n == "title") p.heading = 1;
    }
    if (list_para && p.heading == 0) {
      bool numbered = !list_label.empty() &&
                      (std::isdigit(static_cast<unsigned char>(list_label[0])) ||
                       (list_label.size() > 1 && (list_label[1] == '.' || list_label[1] == ')')));
      p.list = numbered ? 2 : 1;
      // A numbered label gives its level's format ("1)", "a."); bullets keep the template's.
      if (numbered) p.label = list_label;
    }
    doc.begin_paragraph(p);
  }

  void end_paragraph() {
    flush();
    if (st().dest != Dest::kBody) return;
    if (!doc.in_paragraph()) {
      // An empty paragraph is still a paragraph.
      start_content();
    }
    doc.end_paragraph();
    list_label.clear();
  }

  void control(std::string_view word, bool has_param, int param) {
    State& s = st();
    // Destinations.
    if (word == "fonttbl") {
      s.dest = Dest::kFonts;
      return;
    }
    if (word == "colortbl") {
      s.dest = Dest::kColours;
      return;
    }
    if (word == "stylesheet") {
      s.dest = Dest::kStyles;
      return;
    }
    if (word == "pict") {
      s.dest = Dest::kPicture;
      pict_kind.clear();
      pict_hex.clear();
      pict_w = pict_h = 0;
      pict_sx = pict_sy = 100;
      return;
    }
    if (word == "listtext" || word == "pntext") {
      s.dest = Dest::kListText;
      text_in_dest.clear();
      return;
    }
    // The header and footer of every (or every odd) page, and footnotes; the first-page and
    // left-page ones are passed over.
    if ((word == "header" || word == "headerr" || word == "footer" || word == "footerr" ||
         word == "footnote") &&
        s.dest == Dest::kBody && s.aside == 0) {
      flush();
      if (word == "footnote") {
        s.aside = 3;
        doc.begin_footnote();
      } else {
        s.aside = word.starts_with("header") ? 1 : 2;
        doc.begin_part(s.aside == 1 ? DocBuilder::Part::kHeader : DocBuilder::Part::kFooter);
      }
      return;
    }
    if (word == "info" || word == "header" || word == "footer" || word == "headerl" ||
        word == "headerr" || word == "headerf" || word == "footerl" || word == "footerr" ||
        word == "footerf" || word == "footnote" || word == "fldinst" || word == "listtable" ||
        word == "listoverridetable" || word == "rsidtbl" || word == "nonshppict" ||
        word == "xmlnstbl" || word == "themedata" || word == "colorschememapping" ||
        word == "latentstyles" || word == "datastore" || word == "revtbl" || word == "generator" ||
        word == "object" || word == "objdata" || word == "bkmkstart" || word == "bkmkend" ||
        word == "shpinst" || word == "pnseclvl" || word == "annotation" || word == "atnid" ||
        word == "atnauthor") {
      s.dest = Dest::kSkip;
      return;
    }
    if (s.dest == Dest::kFonts) {
      if (word == "f" && has_param)
        s.font = param, font_cp[param] = 0;
      else if (word == "fcharset" && s.font >= 0)
        font_cp[s.font] = param == 0 ? 0 : core::codepage_for_charset(param);
      else if (word == "cpg" && s.font >= 0)
        font_cp[s.font] = param;
      return;
    }
    if (s.dest == Dest::kColours) {
      if (word == "red") rgb[0] = param;
      if (word == "green") rgb[1] = param;
      if (word == "blue") rgb[2] = param;
      if (word == "red" || word == "green" || word == "blue") {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", rgb[0] & 255, rgb[1] & 255, rgb[2] & 255);
        pending_colour = hex;
      }
      return;
    }
    if (s.dest == Dest::kStyles) {
      if (word == "s" && has_param)
        style_now = param, text_in_dest.clear();
      else if (word == "cs" || word == "ds" || word == "ts")
        style_now = -1, text_in_dest.clear();
      return;
    }
    if (s.dest == Dest::kPicture) {
      if (word == "pngblip")
        pict_kind = "png";
      else if (word == "jpegblip")
        pict_kind = "jpeg";
      else if (word == "picwgoal")
        pict_w = param / 15.0;
      else if (word == "pichgoal")
        pict_h = param / 15.0;
      else if (word == "picscalex")
        pict_sx = param;
      else if (word == "picscaley")
        pict_sy = param;
      return;
    }
    if (word == "ansicpg") {
      ansi_cp = param;
      return;
    }
    if (word == "deff") {
      default_font = param;
      return;
    }
    if (word == "uc") {
      s.uc = param;
      return;
    }
    if (word == "u") {
      flush();
      auto unit = static_cast<char32_t>(param < 0 ? param + 65536 : param);
      skip_chars = s.uc;
      // Characters past U+FFFF come as two escapes, a high and a low surrogate.
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate = unit;
        return;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate)
        unit = 0x10000 + ((high_surrogate - 0xD800) << 10) + (unit - 0xDC00);
      high_surrogate = 0;
      std::string out;
      core::append_utf8(out, unit);
      emit(out);
      return;
    }
    if (word == "chftn") {
      // A footnote's automatic mark: the footnote itself numbers its reference and its note.
      flush();
      return;
    }
    if (s.dest != Dest::kBody && s.dest != Dest::kListText) return;
    flush();
    // Special characters.
    if (word == "par" || word == "sect") {
      if (s.dest == Dest::kBody) end_paragraph();
      return;
    }
    if (word == "line") {
      if (s.dest == Dest::kBody && !s.hidden) start_content(), doc.line_break();
      return;
    }
    if (word == "tab") {
      emit("\t");
      return;
    }
    if (word == "emdash") {
      emit("\u2014");
      return;
    }
    if (word == "endash") {
      emit("\u2013");
      return;
    }
    if (word == "bullet") {
      emit("\u2022");
      return;
    }
    if (word == "lquote") {
      emit("\u2018");
      return;
    }
    if (word == "rquote") {
      emit("\u2019");
      return;
    }
    if (word == "ldblquote") {
      emit("\u201C");
      return;
    }
    if (word == "rdblquote") {
      emit("\u201D");
      return;
    }
    if (s.dest != Dest::kBody) return;
    // Character formatting.
    bool on = !has_param || param != 0;
    if (word == "b")
      s.run.b = on;
    else if (word == "i")
      s.run.i = on;
    else if (word == "ul")
      s.run.u = on;
    else if (word == "ulnone")
      s.run.u = false;
    else if (word == "strike" || word == "striked")
      s.run.s = on;
    else if (word == "fs")
      s.run.size = param;
    else if (word == "cf")
      s.run.color = param > 0 && param < static_cast<int>(colours.size()) ? colours[param] : "";
    else if (word == "f")
      s.font = param;
    else if (word == "v")
      s.hidden = on;
    else if (word == "plain")
      s.run = RunStyle{}, s.hidden = false;
    // Paragraph formatting.
    else if (word == "pard")
      para = ParaStyle{}, para_style = 0, in_table_para = false, list_para = false;
    else if (word == "s")
      para_style = param;
    else if (word == "qc")
      para.jc = "center";
    else if (word == "qr")
      para.jc = "right";
    else if (word == "qj")
      para.jc = "both";
    else if (word == "ql")
      para.jc = "";
    else if (word == "outlinelevel" && param >= 0 && param < 6)
      para.heading = param + 1;
    else if (word == "ls")
      list_para = true;
    else if (word == "ilvl")
      para.level = param;
    else if (word == "intbl")
      in_table_para = true;
    // Tables.
    else if (word == "cell" || word == "nestcell") {
      if (doc.table_depth() == 0 || row_done) in_table_para = true, start_content();
      doc.end_paragraph();
      doc.end_cell();
    } else if (word == "row" || word == "nestrow") {
      if (doc.table_depth() > 0) doc.end_row();
      row_done = true;
    }
  }
  std::string pending_colour;
  int rgb[3] = {0, 0, 0};
  char32_t high_surrogate = 0;

  void end_group() {
    flush();
    State closing = st();
    if (closing.dest == Dest::kPicture &&
        (stack.size() < 2 || stack[stack.size() - 2].dest != Dest::kPicture)) {
      if (!pict_kind.empty() && !pict_hex.empty()) {
        core::Bytes data;
        data.reserve(pict_hex.size() / 2);
        for (std::size_t i = 0; i + 1 < pict_hex.size(); i += 2)
          data.push_back(
              static_cast<std::uint8_t>(std::strtol(pict_hex.substr(i, 2).c_str(), nullptr, 16)));
        stack.pop_back();
        if (st().dest == Dest::kBody && !picture_kind(data).empty()) {
          start_content();
          doc.picture(data, pict_w * pict_sx / 100, pict_h * pict_sy / 100);
        }
        return;
      }
    }
    if (closing.aside && (stack.size() < 2 || stack[stack.size() - 2].aside != closing.aside)) {
      if (closing.aside == 3)
        doc.end_footnote();
      else
        doc.end_part();
    }
    if (closing.dest == Dest::kListText &&
        (stack.size() < 2 || stack[stack.size() - 2].dest != Dest::kListText)) {
      list_label = text_in_dest;
      list_para = true;
    }
    stack.pop_back();
  }

  void run() {
    while (pos < src.size()) {
      char c = src[pos];
      if (c == '{') {
        flush();
        stack.push_back(st());
        ++pos;
        continue;
      }
      if (c == '}') {
        if (stack.size() > 1) end_group();
        ++pos;
        continue;
      }
      if (c == '\r' || c == '\n') {
        ++pos;
        continue;
      }
      if (c != '\\') {
        ++pos;
        if (st().dest == Dest::kPicture) {
          if (std::isxdigit(static_cast<unsigned char>(c))) pict_hex += c;
          continue;
        }
        if (skip_chars > 0) {
          --skip_chars;
          continue;
        }
        if (st().dest == Dest::kColours) {
          if (c == ';') colours.push_back(pending_colour), pending_colour.clear();
          continue;
        }
        if (st().dest == Dest::kStyles) {
          if (c == ';') {
            flush();
            if (style_now >= 0) {
              std::string n = text_in_dest;
              for (auto& ch : n)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
              while (!n.empty() && n.front() == ' ') n.erase(0, 1);
              style_names[style_now] = n;
            }
            text_in_dest.clear();
            continue;
          }
        }
        bytes += c;
        continue;
      }
      // A control word or symbol.
      ++pos;
      if (pos >= src.size()) break;
      char n = src[pos];
      if (std::isalpha(static_cast<unsigned char>(n))) {
        std::size_t start = pos;
        while (pos < src.size() && std::isalpha(static_cast<unsigned char>(src[pos]))) ++pos;
        std::string_view word = src.substr(start, pos - start);
        bool has_param = false;
        int param = 0;
        if (pos < src.size() &&
            (src[pos] == '-' || std::isdigit(static_cast<unsigned char>(src[pos])))) {
          std::size_t p0 = pos;
          ++pos;
          while (pos < src.size() && std::isdigit(static_cast<unsigned char>(src[pos]))) ++pos;
          param = std::atoi(std::string(src.substr(p0, pos - p0)).c_str());
          has_param = true;
        }
        if (pos < src.size() && src[pos] == ' ') ++pos;
        if (word == "bin" && has_param && param > 0) {
          // Binary data: passed over.
          pos = std::min(src.size(), pos + static_cast<std::size_t>(param));
          continue;
        }
        if (skip_chars > 0 && word != "u") {
          --skip_chars;
          continue;
        }
        control(word, has_param, param);
        continue;
      }
      ++pos;
      switch (n) {
        case '\'': {
          if (pos + 2 > src.size()) break;
          int v =
              static_cast<int>(std::strtol(std::string(src.substr(pos, 2)).c_str(), nullptr, 16));
          pos += 2;
          if (skip_chars > 0) {
            --skip_chars;
            break;
          }
          if (st().dest == Dest::kBody || st().dest == Dest::kStyles ||
              st().dest == Dest::kListText)
            bytes += static_cast<char>(v);
          break;
        }
        case '*':
          // An optional destination: read only the ones this reader knows.
          if (pos < src.size() && src[pos] == '\\') {
            std::size_t e = pos + 1;
            while (e < src.size() && std::isalpha(static_cast<unsigned char>(src[e]))) ++e;
            auto w = src.substr(pos + 1, e - pos - 1);
            if (w != "shppict" && w != "fldrslt") st().dest = Dest::kSkip;
          } else {
            st().dest = Dest::kSkip;
          }
          break;
        case '~':
          flush();
          emit("\u00A0");
          break;
        case '_':
          flush();
          emit("\u2011");
          break;
        case '-':
          break;
        case '\\':
        case '{':
        case '}':
          if (skip_chars > 0) {
            --skip_chars;
            break;
          }
          bytes += n;
          break;
        case '\r':
        case '\n':
          flush();
          if (st().dest == Dest::kBody) end_paragraph();
          break;
        default:
          break;
      }
    }
    flush();
    if (doc.in_paragraph()) doc.end_paragraph();
  }
};

}  // namespace

core::Result<core::Bytes> import_rtf(core::ByteView bytes) {
  std::string_view src(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (src.substr(0, 5) != "{\\rtf")
    return core::fail("not an RTF document: it does not begin with {\\rtf");
  Rtf r{src};
  r.run();
  return r.doc.finish();
}

}  // namespace kavu::word
