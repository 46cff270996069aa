// Web pages: a tolerant reading of the tags a document uses (paragraphs, headings, lists,
// emphasis, tables, line breaks, pictures carried in the page as data: addresses); scripts,
// styles and everything else are left out.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "core/encoding.hpp"
#include "word/import/builder.hpp"

namespace kavu::word {

namespace {

// Lowercases ASCII letters byte by byte; the cast to unsigned char keeps std::tolower defined for
// bytes above 0x7F, which pass through unchanged.
std::string lower(std::string_view s) {
  std::string o(s);
  for (auto& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

// Built once on first call; std::less<> lets decode_entities look a name up straight from a
// string_view without building a std::string.
const std::map<std::string, char32_t, std::less<>>& entities() {
  static const std::map<std::string, char32_t, std::less<>> m = {
      {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},
      {"apos", '\''},    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},
      {"trade", 0x2122}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
      {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
      {"bull", 0x2022},  {"middot", 0xB7},   {"euro", 0x20AC},  {"times", 0xD7},
      {"deg", 0xB0},     {"laquo", 0xAB},    {"raquo", 0xBB},   {"shy", 0xAD}};
  return m;
}

// Copies the text, replacing each &name; or &#n; / &#xh; reference with its UTF-8 character.
// Anything that does not resolve to a nonzero code point keeps its '&' and scanning resumes at the
// next byte, so the rest of the reference is copied as ordinary text. For example "&amp;" gives
// "&", "&#x41;" gives "A", and "&bogus;" or "&#0;" are left as written.
std::string decode_entities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    auto semi = s.find(';', i);
    // A ';' more than ten bytes on, or none at all, is taken as a bare ampersand, as in "fish &
    // chips; tea".
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    char32_t cp = 0;
    if (!name.empty() && name[0] == '#') {
      // "#x41" or "#X41" is read as hex from the third character; "#65" is decimal from the
      // second.
      bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      try {
        cp = static_cast<char32_t>(
            std::stoul(std::string(name.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10));
      } catch (...) {
        cp = 0;
      }
    } else if (auto it = entities().find(name); it != entities().end()) {
      cp = it->second;
    }
    if (!cp) {
      out += '&';
      continue;
    }
    core::append_utf8(out, cp);
    // Moving i to the ';' lets the loop's ++i step past the whole reference.
    i = semi;
  }
  return out;
}

// One parsed tag: name and attribute keys are lowercased, values are entity-decoded; end marks
// "</x>", self marks a '/' anywhere among the attribute separators.
struct Tag {
  std::string name;
  std::map<std::string, std::string> attrs;
  bool end = false, self = false;
};

// s runs from '<' through '>'; reading starts at index 1 to skip the '<', and the name takes
// letters, digits, ':' and '-'.
Tag parse_tag(std::string_view s) {
  Tag t;
  std::size_t i = 1;
  if (i < s.size() && s[i] == '/') t.end = true, ++i;
  std::size_t n = i;
  while (n < s.size() &&
         (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == ':' || s[n] == '-'))
    ++n;
  t.name = lower(s.substr(i, n - i));
  i = n;
  while (i < s.size()) {
    // Any '/' between attributes sets self, so both "<br/>" and "<img src=x />" count as
    // self-closing.
    while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == '/')) {
      if (s[i] == '/') t.self = true;
      ++i;
    }
    if (i >= s.size() || s[i] == '>') break;
    std::size_t k = i;
    while (k < s.size() && !std::isspace(static_cast<unsigned char>(s[k])) && s[k] != '=' &&
           s[k] != '>')
      ++k;
    std::string key = lower(s.substr(i, k - i));
    i = k;
    std::string value;
    // Three value forms: quoted with the same quote character on both sides, unquoted up to white
    // space or '>', or a bare key that gets an empty value.
    if (i < s.size() && s[i] == '=') {
      ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        char q = s[i++];
        auto e = s.find(q, i);
        // An unclosed quote takes the rest of the tag; i then lands past the end and the loop
        // stops.
        if (e == std::string_view::npos) e = s.size();
        value = std::string(s.substr(i, e - i));
        i = e + 1;
      } else {
        std::size_t e = i;
        while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e])) && s[e] != '>') ++e;
        value = std::string(s.substr(i, e - i));
        i = e;
      }
    }
    // Repeated keys overwrite, so the last occurrence wins.
    if (!key.empty()) t.attrs[key] = decode_entities(value);
  }
  return t;
}

// One CSS declaration's value from a style attribute ("" when absent).
std::string css(const std::string& style, std::string_view prop) {
  // The whole style is lowercased, so property names match in any case and the returned value is
  // lowercase too. A hit counts only at the start, after ';' or after white space, so "color" does
  // not match inside "background-color": for "background-color:red; color:#00F" the first hit
  // follows '-' and is passed over, the second returns "#00f". The value runs to the next ';' or
  // the end, trimmed of spaces and tabs.
  std::string s = lower(style);
  std::size_t at = 0;
  while ((at = s.find(prop, at)) != std::string::npos) {
    bool start = at == 0 || s[at - 1] == ';' || std::isspace(static_cast<unsigned char>(s[at - 1]));
    auto colon = s.find_first_not_of(" \t", at + prop.size());
    if (start && colon != std::string::npos && s[colon] == ':') {
      auto end = s.find(';', colon);
      std::string v =
          s.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
      v.erase(0, v.find_first_not_of(" \t"));
      v.erase(v.find_last_not_of(" \t") + 1);
      return v;
    }
    // Search again after this hit.
    at += prop.size();
  }
  return "";
}

// Reads the leading number; "12pt" becomes 16 (96 per 72 points), a percentage gives 0, px or no
// unit is taken as is, and text that is not a number gives 0.
double css_px(const std::string& v) {
  if (v.empty()) return 0;
  try {
    double n = std::stod(v);
    if (v.find("pt") != std::string::npos) return n * 96 / 72;
    if (v.find('%') != std::string::npos) return 0;
    return n;
  } catch (...) {
    return 0;
  }
}

// The page's text as UTF-8: a declared charset, else the text's own detection.
std::string page_text(core::ByteView b) {
  // Only the first 4096 bytes are searched for a charset declaration.
  std::string_view raw(reinterpret_cast<const char*>(b.data()),
                       std::min<std::size_t>(b.size(), 4096));
  std::string head = lower(raw);
  auto at = head.find("charset=");
  // A first byte of 0xFF, 0xFE or 0xEF, the lead bytes of UTF-16 and UTF-8 byte order marks, makes
  // the declaration ignored in favour of detection.
  if (at != std::string::npos &&
      !(b.size() >= 2 && (b[0] == 0xFF || b[0] == 0xFE || b[0] == 0xEF))) {
    std::size_t s = at + 8;
    while (s < head.size() && (head[s] == '"' || head[s] == '\'')) ++s;
    std::size_t e = s;
    while (e < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[e])) || head[e] == '-' || head[e] == '_'))
      ++e;
    std::string cs = head.substr(s, e - s);
    // Known names map to Windows code page numbers; any other name, "utf-8" among them, leaves cp
    // at 0 and falls through to detection.
    int cp = 0;
    if (cs == "euc-kr" || cs == "ks_c_5601-1987" || cs == "cp949" || cs == "windows-949")
      cp = 949;
    else if (cs == "shift_jis" || cs == "sjis" || cs == "windows-31j" || cs == "cp932")
      cp = 932;
    else if (cs == "gb2312" || cs == "gbk")
      cp = 936;
    else if (cs == "big5")
      cp = 950;
    else if (cs == "windows-1252" || cs == "iso-8859-1" || cs == "us-ascii")
      cp = 1252;
    if (cp) return core::decode_codepage(b, cp);
  }
  return decode_unknown_text(b);
}

}  // namespace

core::Result<core::Bytes> import_html(core::ByteView bytes) {
  std::string page = page_text(bytes);
  DocBuilder doc;
  // Stack of run styles; text always uses the top. Every pop is guarded by size() > 1, so the base
  // entry stays.
  std::vector<RunStyle> runs{RunStyle{}};
  // One entry per open ul, ol or menu; only ol is numbered.
  struct List {
    bool numbered;
  };
  std::vector<List> lists;
  ParaStyle block;  // the style a paragraph opened now gets
  // Depth of open <pre> elements; while above zero, text keeps its lines.
  int pre = 0;
  // White space seen but not yet written; it becomes a single space before the next visible
  // character.
  bool space_pending = false;
  // Opens a paragraph only when none is open, so calling it repeatedly is harmless; a fresh
  // paragraph drops any pending space.
  auto open_para = [&] {
    if (!doc.in_paragraph()) {
      doc.begin_paragraph(block);
      space_pending = false;
    }
  };
  auto close_para = [&] { doc.end_paragraph(); };
  std::vector<std::string> skip;  // raw-text elements whose content is not shown
  std::size_t i = 0;
  while (i < page.size()) {
    if (page[i] == '<') {
      // Comments are skipped through "-->"; an unclosed comment swallows the rest of the page.
      if (page.compare(i, 4, "<!--") == 0) {
        auto e = page.find("-->", i + 4);
        i = e == std::string::npos ? page.size() : e + 3;
        continue;
      }
      auto e = page.find('>', i);
      // A '<' with no '>' after it ends the reading; the remaining text is dropped.
      if (e == std::string::npos) break;
      std::string_view raw(page.data() + i, e - i + 1);
      i = e + 1;
      // Skips "<>", "<!DOCTYPE ...>" and "<?...?>" forms.
      if (raw.size() < 3 || raw[1] == '!' || raw[1] == '?') continue;
      Tag t = parse_tag(raw);
      const std::string& n = t.name;
      // Content of these elements is skipped up to a case-insensitive "</name"; i is left on that
      // closing tag, which is then read as an end tag and dropped. With no closing tag the rest of
      // the page is skipped.
      if (!t.end &&
          (n == "script" || n == "style" || n == "title" || n == "template" || n == "noscript")) {
        auto close = lower(std::string_view(page).substr(i)).find("</" + n);
        i = close == std::string::npos ? page.size() : i + close;
        continue;
      }
      bool heading = n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
      bool blockish = heading || n == "p" || n == "div" || n == "li" || n == "blockquote" ||
                      n == "pre" || n == "address" || n == "section" || n == "article" ||
                      n == "header" || n == "footer" || n == "main" || n == "nav" || n == "aside" ||
                      n == "figure" || n == "figcaption" || n == "dt" || n == "dd" ||
                      n == "center" || n == "body" || n == "form" || n == "dl";
      // Opening and closing block tags both end the current paragraph; the next one opens lazily
      // with the new block style when text arrives.
      if (blockish) {
        close_para();
        if (!t.end) {
          block = ParaStyle{};
          if (heading) block.heading = n[1] - '0';
          // An li inside a list gets list 2 when numbered and 1 when bulleted, with level equal to
          // list depth minus one: an li in a ul nested inside an ol gets list 1, level 1. An li
          // outside any list is a plain paragraph.
          if (n == "li" && !lists.empty()) {
            block.list = lists.back().numbered ? 2 : 1;
            block.level = static_cast<int>(lists.size()) - 1;
          }
          // An align attribute wins over the style's text-align; "justify" maps to "both".
          std::string align = lower(t.attrs.count("align") ? t.attrs["align"]
                                                           : css(t.attrs["style"], "text-align"));
          if (n == "center" || align == "center")
            block.jc = "center";
          else if (align == "right")
            block.jc = "right";
          else if (align == "justify")
            block.jc = "both";
          if (n == "pre") ++pre;
        } else {
          // The pre depth never drops below zero, and following text gets a plain paragraph style.
          if (n == "pre" && pre > 0) --pre;
          block = ParaStyle{};
          if (!lists.empty()) {
            // Text after an item's nested list stays in that list's indentation.
            block.list = 0;
          }
        }
        continue;
      }
      // List tags only change the depth; an unmatched closing tag is ignored.
      if (n == "ul" || n == "ol" || n == "menu") {
        close_para();
        if (!t.end)
          lists.push_back({n == "ol"});
        else if (!lists.empty())
          lists.pop_back();
        block = ParaStyle{};
        continue;
      }
      // A break needs a paragraph, so one is opened first; the pending space is cleared so the new
      // line starts without one.
      if (n == "br") {
        open_para();
        doc.line_break();
        space_pending = false;
        continue;
      }
      // A rule only ends the paragraph; nothing is drawn.
      if (n == "hr") {
        close_para();
        continue;
      }
      // A closing table tag only acts while the builder reports an open table.
      if (n == "table") {
        close_para();
        if (!t.end)
          doc.begin_table();
        else if (doc.table_depth() > 0)
          doc.end_table();
        continue;
      }
      // Rows and cells outside any table are ignored.
      if (n == "tr") {
        if (doc.table_depth() == 0) continue;
        close_para();
        if (!t.end)
          doc.begin_row();
        else
          doc.end_row();
        continue;
      }
      if (n == "td" || n == "th") {
        if (doc.table_depth() == 0) continue;
        close_para();
        if (!t.end) {
          // A colspan that does not start with a number leaves span at 1; "2abc" reads as 2.
          int span = 1;
          try {
            if (t.attrs.count("colspan")) span = std::stoi(t.attrs["colspan"]);
          } catch (...) {
          }
          doc.begin_cell(span);
          // Each cell pushes a run style, bold for th, popped again at the cell's end.
          RunStyle r = runs.back();
          if (n == "th") r.b = true;
          runs.push_back(r);
        } else {
          doc.end_cell();
          if (runs.size() > 1) runs.pop_back();
        }
        block = ParaStyle{};
        continue;
      }
      // Table section wrappers are passed over; their rows and cells are handled on their own.
      if (n == "thead" || n == "tbody" || n == "tfoot" || n == "caption" || n == "colgroup" ||
          n == "col")
        continue;
      // Only data:image/ addresses with ";base64" before the comma are decoded, and the picture is
      // kept only when picture_kind recognises the bytes. Any other src falls back to a non-empty
      // alt text; a data address that fails the check adds nothing.
      if (n == "img" && !t.end) {
        const std::string& src = t.attrs["src"];
        auto comma = src.find(',');
        if (src.rfind("data:image/", 0) == 0 && comma != std::string::npos &&
            src.find(";base64") < comma) {
          core::Bytes data = decode_base64(std::string_view(src).substr(comma + 1));
          if (!picture_kind(data).empty()) {
            open_para();
            doc.picture(
                data,
                css_px(t.attrs.count("width") ? t.attrs["width"] : css(t.attrs["style"], "width")),
                css_px(t.attrs.count("height") ? t.attrs["height"]
                                               : css(t.attrs["style"], "height")));
          }
        } else if (t.attrs.count("alt") && !t.attrs["alt"].empty()) {
          open_para();
          doc.text(t.attrs["alt"], runs.back());
        }
        continue;
      }
      // Inline formatting.
      static const std::vector<std::string> kInline = {
          "b",   "strong", "i",    "em",  "cite", "u",    "ins",  "s",   "strike",
          "del", "span",   "font", "a",   "code", "tt",   "sup",  "sub", "small",
          "big", "mark",   "var",  "kbd", "samp", "abbr", "label"};
      // Any closing inline tag pops the top style without checking that it matches: in
      // "<b><i>x</b>y" the </b> removes the italic style, so y is still bold.
      if (std::find(kInline.begin(), kInline.end(), n) != kInline.end()) {
        if (t.end) {
          if (runs.size() > 1) runs.pop_back();
          continue;
        }
        // Self-closing inline tags push nothing, so no later pop is owed for them.
        if (t.self) continue;
        RunStyle r = runs.back();
        if (n == "b" || n == "strong") r.b = true;
        if (n == "i" || n == "em" || n == "cite" || n == "var") r.i = true;
        if (n == "u" || n == "ins") r.u = true;
        if (n == "s" || n == "strike" || n == "del") r.s = true;
        const std::string style = t.attrs["style"];
        std::string weight = css(style, "font-weight");
        if (weight == "bold" || weight == "bolder" || weight == "700" || weight == "800" ||
            weight == "900")
          r.b = true;
        // An explicit normal weight turns bold off even inside <b>.
        if (weight == "normal" || weight == "400") r.b = false;
        if (css(style, "font-style") == "italic") r.i = true;
        // Both properties are joined so one search finds underline or line-through in either.
        std::string deco = css(style, "text-decoration") + css(style, "text-decoration-line");
        if (deco.find("underline") != std::string::npos) r.u = true;
        if (deco.find("line-through") != std::string::npos) r.s = true;
        // Only the "#rrggbb" form is kept, stored as six uppercase hex digits; colour names and
        // rgb() leave the inherited colour in place.
        std::string color = t.attrs.count("color") ? lower(t.attrs["color"]) : css(style, "color");
        if (color.size() == 7 && color[0] == '#') r.color = color.substr(1);
        for (auto& c : r.color) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        runs.push_back(r);
        continue;
      }
      // Unknown tags are dropped while their text still flows.
      continue;
    }
    // Text up to the next tag.
    auto e = page.find('<', i);
    if (e == std::string::npos) e = page.size();
    // Entities are decoded before white space is handled, so &nbsp; becomes U+00A0, which the
    // collapsing below does not treat as space.
    std::string text = decode_entities(std::string_view(page).substr(i, e - i));
    i = e;
    // In preformatted text each line becomes its own text run and each '\n' a line break once a
    // paragraph is open: "a\nb" gives a, break, b. A leading newline with no open paragraph adds
    // nothing.
    if (pre) {
      if (text.empty()) continue;
      // Preformatted lines stay lines.
      std::size_t at = 0;
      while (at <= text.size()) {
        auto nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty()) open_para(), doc.text(line, runs.back());
        if (nl == std::string::npos) break;
        if (doc.in_paragraph()) doc.line_break();
        at = nl + 1;
      }
      continue;
    }
    // White space collapses to one space, none at a paragraph's start.
    if (text.find_first_not_of(" \n\r\t\f") == std::string::npos) {
      if (!text.empty()) space_pending = true;
      continue;
    }
    open_para();
    std::string collapsed;
    // Runs of white space become one pending space written before the next visible character;
    // trailing white space stays pending for the next chunk, so "a  b " gives "a b" with a space
    // still pending.
    for (char c : text) {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
        space_pending = true;
        continue;
      }
      if (space_pending && (doc.in_paragraph() || !collapsed.empty())) collapsed += ' ';
      space_pending = false;
      collapsed += c;
    }
    if (collapsed.empty()) continue;
    open_para();
    doc.text(collapsed, runs.back());
  }
  // The builder turns the collected paragraphs, tables and pictures into the returned document
  // bytes.
  return doc.finish();
}

}  // namespace kavu::word
