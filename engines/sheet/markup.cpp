/*
 * Finds tags in raw markup text by byte offset, without building a tree, so that edits can splice
 * new text between untouched bytes. next_tag is the single scanner: it skips comments, CDATA
 * sections and processing instructions and reports each tag's name, span and kind. element_end
 * uses next_tag to find an element's matching end tag, and tag_attrs splits a start tag into
 * attributes that keep their raw text. with_attr rebuilds a start tag from that raw text with one
 * attribute set or removed.
 */
#include "sheet/markup.hpp"

#include "core/xml.hpp"

namespace kavu::sheet {

bool next_tag(std::string_view x, std::size_t pos, Tag& t) {
  while (true) {
    auto lt = x.find('<', pos);
    if (lt == std::string_view::npos) return false;
    // A comment, CDATA section or processing instruction with no end, or a tag with no closing
    // bracket, stops the scan with false rather than being read as text.
    if (x.compare(lt, 4, "<!--") == 0) {
      auto e = x.find("-->", lt + 4);
      if (e == std::string_view::npos) return false;
      pos = e + 3;
      continue;
    }
    if (x.compare(lt, 9, "<![CDATA[") == 0) {
      auto e = x.find("]]>", lt + 9);
      if (e == std::string_view::npos) return false;
      pos = e + 3;
      continue;
    }
    // This also covers the XML declaration at the top of a part.
    if (x.compare(lt, 2, "<?") == 0) {
      auto e = x.find("?>", lt + 2);
      if (e == std::string_view::npos) return false;
      pos = e + 2;
      continue;
    }
    std::size_t i = lt + 1;
    t.closing = i < x.size() && x[i] == '/';
    if (t.closing) ++i;
    std::size_t n = core::tag_name_end(x, i);
    t.name = x.substr(i, n - i);
    std::size_t e = core::tag_close(x, n);
    if (e == std::string_view::npos) return false;
    t.start = lt;
    t.end = e + 1;
    // A start tag is empty when the character before its closing '>' is '/'. A closing tag is
    // never marked empty.
    t.empty = !t.closing && x[e - 1] == '/';
    return true;
  }
}

// The text after the first colon, or the whole name when there is none: "x:row" gives "row".
std::string_view local_of(std::string_view qname) {
  auto c = qname.find(':');
  return c == std::string_view::npos ? qname : qname.substr(c + 1);
}

std::vector<Attr> tag_attrs(std::string_view tag) {
  std::vector<Attr> out;
  // Skips the '<' and the element name. Attributes begin at the first whitespace, '>' or '/' after
  // it.
  std::size_t i = 1;
  while (i < tag.size() && tag[i] != ' ' && tag[i] != '\t' && tag[i] != '\n' && tag[i] != '\r' &&
         tag[i] != '>' && tag[i] != '/')
    ++i;
  while (i < tag.size()) {
    std::size_t ws = i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r'))
      ++i;
    std::size_t ns = i;
    while (i < tag.size() && tag[i] != '=' && tag[i] != '>' && tag[i] != '/' && tag[i] != ' ') ++i;
    // Parsing stops at the first piece that is not name="value", such as the closing '>' or '/>'.
    // Nothing after a malformed attribute is returned.
    if (i >= tag.size() || tag[i] != '=') break;
    std::string name(tag.substr(ns, i - ns));
    ++i;
    if (i >= tag.size()) break;
    char q = tag[i];
    if (q != '"' && q != '\'') break;
    auto close = tag.find(q, i + 1);
    if (close == std::string_view::npos) break;
    Attr a;
    a.name = name;
    // The value is kept as written, so entity references in it are not decoded.
    a.value = std::string(tag.substr(i + 1, close - i - 1));
    // raw runs from the whitespace before the name to the closing quote, e.g. ` a="1"`. This lets
    // with_attr copy an untouched attribute byte for byte.
    a.raw = std::string(tag.substr(ws, close + 1 - ws));
    out.push_back(std::move(a));
    i = close + 1;
  }
  return out;
}

// Returns the first attribute with that name. A missing attribute gives an empty view, the same as
// an empty value. The view points into attrs, so it lasts only as long as attrs does.
std::string_view attr_value(const std::vector<Attr>& attrs, std::string_view name) {
  for (const auto& a : attrs)
    if (a.name == name) return a.value;
  return {};
}

std::string tag_attr(std::string_view tag, std::string_view name) {
  return std::string(attr_value(tag_attrs(tag), name));
}

std::string text_escaped(std::string_view s, bool attribute) {
  std::string out;
  core::xml_escape(out, s, attribute);
  return out;
}

std::string prefix_of(std::string_view qname) {
  auto c = qname.find(':');
  return c == std::string_view::npos ? std::string() : std::string(qname.substr(0, c + 1));
}

// Only tags with t's exact qualified name count. A same-named start tag raises the depth, and the
// closing tag met at depth 0 ends t's element. Same-named empty tags are skipped because they have
// no end tag: in `<a><a/><a></a></a>`, the last `</a>` is returned.
std::size_t element_end(std::string_view x, const Tag& t) {
  if (t.empty) return t.end;
  Tag c;
  std::size_t pos = t.end;
  int depth = 0;
  while (next_tag(x, pos, c)) {
    pos = c.end;
    if (c.name != t.name || c.empty) continue;
    if (!c.closing) ++depth;
    else if (depth-- == 0) return c.end;
  }
  // The text ran out before the matching end tag.
  return std::string_view::npos;
}

std::string with_attr(std::string_view tag, std::string_view name, const std::string* value) {
  auto attrs = tag_attrs(tag);
  std::size_t name_end = 1;
  while (name_end < tag.size() && tag[name_end] != ' ' && tag[name_end] != '\t' &&
         tag[name_end] != '\n' && tag[name_end] != '\r' && tag[name_end] != '>' && tag[name_end] != '/')
    ++name_end;
  // The tag is rebuilt from its name and each attribute's raw text. Text that tag_attrs did not
  // parse is dropped, and only '>' or '/>' is added back.
  std::string out(tag.substr(0, name_end));
  bool done = false;
  for (auto& a : attrs) {
    if (a.name != name) {
      out += a.raw;
    } else if (value && !done) {
      out += " " + a.name + "=\"" + text_escaped(*value, true) + "\"";
      done = true;
    }
  }
  // When the attribute was absent, it is appended after a single space.
  if (value && !done) out += " " + std::string(name) + "=\"" + text_escaped(*value, true) + "\"";
  // A '/' before the final character marks an empty tag, which keeps its "/>".
  out += tag.size() >= 2 && tag[tag.size() - 2] == '/' ? "/>" : ">";
  return out;
}

}  // namespace kavu::sheet
