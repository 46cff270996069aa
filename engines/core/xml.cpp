#include "core/xml.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/encoding.hpp"

namespace kavu::core {

namespace {

bool name_start(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool name_char(unsigned char c) {
  return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// XML 1.0 Char production.
bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string xml_text(ByteView b) {
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16le_to_utf8(b.subspan(2));
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF)
    return decode_codepage(b.subspan(2), kCpUtf16be);
  if (b.size() >= 2 && b[0] == '<' && b[1] == 0) return utf16le_to_utf8(b);
  if (b.size() >= 2 && b[0] == 0 && b[1] == '<') return decode_codepage(b, kCpUtf16be);
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return to_string(b.subspan(3));
  return to_string(b);
}

XmlReader::XmlReader(std::string_view doc, std::size_t max_depth)
    : doc_(doc), max_depth_(max_depth) {}

const std::string* XmlReader::lookup(std::string_view prefix) const {
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->first == prefix) return &it->second;
  return nullptr;
}

Status XmlReader::resolve(std::string_view qname, bool attribute, std::string& local,
                          std::string& ns) const {
  std::size_t colon = qname.find(':');
  if (colon == std::string_view::npos) {
    local = qname;
    const std::string* d = attribute ? nullptr : lookup("");
    ns = d ? *d : "";
    return {};
  }
  std::string_view prefix = qname.substr(0, colon);
  local = qname.substr(colon + 1);
  if (prefix == "xml") {
    ns = kXmlUri;
    return {};
  }
  if (prefix == "xmlns") {
    ns = kXmlnsUri;
    return {};
  }
  const std::string* u = lookup(prefix);
  if (!u || u->empty()) return fail("XML: undeclared namespace prefix " + std::string(prefix));
  ns = *u;
  return {};
}

Result<std::string> XmlReader::decode(std::string_view raw, bool attribute) const {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    char c = raw[i];
    if (c == '<') return fail("XML: '<' inside a value");
    if (c != '&') {
      // Line ends are normalised to LF, as an XML processor must.
      if (c == '\r') {
        out.push_back(attribute ? ' ' : '\n');
        i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
        continue;
      }
      // In attribute values literal white space becomes a space; references stay as written.
      out.push_back(attribute && (c == '\t' || c == '\n') ? ' ' : c);
      ++i;
      continue;
    }
    std::size_t semi = raw.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12) return fail("XML: bad entity reference");
    std::string_view ent = raw.substr(i + 1, semi - i - 1);
    if (ent == "lt")
      out.push_back('<');
    else if (ent == "gt")
      out.push_back('>');
    else if (ent == "amp")
      out.push_back('&');
    else if (ent == "apos")
      out.push_back('\'');
    else if (ent == "quot")
      out.push_back('"');
    else if (ent.size() > 1 && ent[0] == '#') {
      bool hex = ent[1] == 'x';
      std::string digits(ent.substr(hex ? 2 : 1));
      if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                         : "0123456789") != std::string::npos)
        return fail("XML: bad character reference");
      unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
      if (!xml_char(static_cast<char32_t>(v)))
        return fail("XML: character reference to a non-character");
      append_utf8(out, static_cast<char32_t>(v));
    } else {
      return fail("XML: undefined entity &" + std::string(ent) + ";");
    }
    i = semi + 1;
  }
  return out;
}

Status XmlReader::parse_start() {
  std::size_t p = pos_ + 1;
  std::size_t n0 = p;
  if (p >= doc_.size() || !name_start(doc_[p])) return fail("XML: bad element name");
  while (p < doc_.size() && name_char(doc_[p])) ++p;
  name_ = doc_.substr(n0, p - n0);
  attrs_.clear();
  std::size_t mark = bindings_.size();
  bool empty = false;
  while (true) {
    while (p < doc_.size() && space(doc_[p])) ++p;
    if (p >= doc_.size()) return fail("XML: unterminated start tag");
    if (doc_[p] == '>') {
      ++p;
      break;
    }
    if (doc_[p] == '/') {
      if (p + 1 >= doc_.size() || doc_[p + 1] != '>') return fail("XML: bad empty element");
      p += 2;
      empty = true;
      break;
    }
    std::size_t a0 = p;
    if (!name_start(doc_[p])) return fail("XML: bad attribute name");
    while (p < doc_.size() && name_char(doc_[p])) ++p;
    XmlAttr a;
    a.qname = doc_.substr(a0, p - a0);
    while (p < doc_.size() && space(doc_[p])) ++p;
    if (p >= doc_.size() || doc_[p] != '=') return fail("XML: attribute without value");
    ++p;
    while (p < doc_.size() && space(doc_[p])) ++p;
    if (p >= doc_.size() || (doc_[p] != '"' && doc_[p] != '\''))
      return fail("XML: unquoted attribute");
    char q = doc_[p++];
    std::size_t end = doc_.find(q, p);
    if (end == std::string_view::npos) return fail("XML: unterminated attribute");
    KAVU_TRY(std::string v, decode(doc_.substr(p, end - p), true));
    a.value = std::move(v);
    p = end + 1;
    for (const auto& other : attrs_)
      if (other.qname == a.qname) return fail("XML: repeated attribute " + a.qname);
    if (a.qname == "xmlns")
      bindings_.emplace_back("", a.value);
    else if (a.qname.rfind("xmlns:", 0) == 0)
      bindings_.emplace_back(a.qname.substr(6), a.value);
    attrs_.push_back(std::move(a));
  }
  for (auto& a : attrs_) KAVU_CHECK(resolve(a.qname, true, a.local, a.ns));
  for (std::size_t i = 0; i < attrs_.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (!attrs_[i].ns.empty() && attrs_[i].ns == attrs_[j].ns &&
          attrs_[i].local == attrs_[j].local)
        return fail("XML: repeated attribute " + attrs_[i].qname);
  KAVU_CHECK(resolve(name_, false, local_, ns_));
  if (stack_.size() >= max_depth_) return fail("XML: elements nested too deeply");
  if (stack_.empty() && seen_root_) return fail("XML: more than one root element");
  seen_root_ = true;
  pos_ = p;
  if (empty) {
    pending_end_ = true;
    bindings_.resize(mark);
  } else {
    stack_.push_back({name_, mark});
  }
  return {};
}

Status XmlReader::parse_end() {
  std::size_t p = pos_ + 2;
  std::size_t n0 = p;
  while (p < doc_.size() && name_char(doc_[p])) ++p;
  std::string_view nm = doc_.substr(n0, p - n0);
  while (p < doc_.size() && space(doc_[p])) ++p;
  if (p >= doc_.size() || doc_[p] != '>') return fail("XML: bad end tag");
  if (stack_.empty() || stack_.back().name != nm) return fail("XML: mismatched end tag");
  name_ = nm;
  KAVU_CHECK(resolve(name_, false, local_, ns_));
  bindings_.resize(stack_.back().ns_mark);
  stack_.pop_back();
  attrs_.clear();
  pos_ = p + 1;
  return {};
}

Result<XmlReader::Event> XmlReader::next() {
  if (pending_end_) {
    pending_end_ = false;
    return Event::kEnd;
  }
  text_.clear();
  while (pos_ < doc_.size()) {
    if (doc_[pos_] != '<') {
      std::size_t lt = doc_.find('<', pos_);
      if (lt == std::string_view::npos) lt = doc_.size();
      std::string_view raw = doc_.substr(pos_, lt - pos_);
      pos_ = lt;
      if (stack_.empty()) {
        for (char c : raw)
          if (!space(c)) return fail("XML: text outside the root element");
        continue;
      }
      KAVU_TRY(std::string t, decode(raw, false));
      text_ += t;
      continue;
    }
    std::string_view rest = doc_.substr(pos_);
    if (rest.starts_with("<!--")) {
      std::size_t end = doc_.find("-->", pos_ + 4);
      if (end == std::string_view::npos) return fail("XML: unterminated comment");
      pos_ = end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      std::size_t end = doc_.find("]]>", pos_ + 9);
      if (end == std::string_view::npos) return fail("XML: unterminated CDATA section");
      if (stack_.empty()) return fail("XML: text outside the root element");
      text_.append(doc_.substr(pos_ + 9, end - pos_ - 9));
      pos_ = end + 3;
      continue;
    }
    if (rest.starts_with("<!")) return fail("DTD/ENTITY declarations are not accepted in XML");
    if (!text_.empty()) return Event::kText;  // the markup that follows is handled next time
    if (rest.starts_with("<?")) {
      std::size_t end = doc_.find("?>", pos_ + 2);
      if (end == std::string_view::npos) return fail("XML: unterminated processing instruction");
      pos_ = end + 2;
      continue;
    }
    if (rest.starts_with("</")) {
      KAVU_CHECK(parse_end());
      return Event::kEnd;
    }
    KAVU_CHECK(parse_start());
    return Event::kStart;
  }
  if (!text_.empty()) return Event::kText;
  if (!stack_.empty()) return fail("XML: the document ends inside an element");
  if (!seen_root_) return fail("XML: no root element");
  return Event::kEof;
}

const XmlAttr* XmlReader::attr(std::string_view ns, std::string_view local) const {
  for (const auto& a : attrs_)
    if (a.ns == ns && a.local == local) return &a;
  return nullptr;
}

const XmlAttr* XmlReader::attr(std::string_view qname) const {
  for (const auto& a : attrs_)
    if (a.qname == qname) return &a;
  return nullptr;
}

std::string_view XmlReader::attr_or(std::string_view qname, std::string_view fallback) const {
  const XmlAttr* a = attr(qname);
  return a ? std::string_view(a->value) : fallback;
}

Result<std::string> XmlReader::element_text() {
  std::string out;
  std::size_t depth = 0;
  while (true) {
    KAVU_TRY(Event e, next());
    if (e == Event::kText)
      out += text_;
    else if (e == Event::kStart)
      ++depth;
    else if (e == Event::kEnd) {
      if (depth == 0) return out;
      --depth;
    } else {
      return fail("XML: the document ends inside an element");
    }
  }
}

Status XmlReader::skip_element() {
  auto r = element_text();
  if (!r) return r.error();
  return {};
}

const XmlNode* XmlNode::child(std::string_view n, std::string_view l) const {
  for (const auto& c : children)
    if (!c.is_text() && c.ns == n && c.local == l) return &c;
  return nullptr;
}

std::string_view XmlNode::attr(std::string_view qname, std::string_view fallback) const {
  for (const auto& a : attrs)
    if (a.qname == qname) return a.value;
  return fallback;
}

std::string XmlNode::inner_text() const {
  if (is_text()) return text;
  std::string out;
  for (const auto& c : children) out += c.inner_text();
  return out;
}

Result<XmlNode> parse_xml(std::string_view doc, std::size_t max_elements) {
  XmlReader r(doc);
  XmlNode root;
  std::vector<XmlNode*> path;
  std::size_t count = 0;
  while (true) {
    KAVU_TRY(XmlReader::Event e, r.next());
    switch (e) {
      case XmlReader::Event::kStart: {
        if (++count > max_elements) return fail("XML: too many elements");
        XmlNode n{r.name(), r.local(), r.ns(), r.attrs(), {}, {}};
        if (path.empty()) {
          root = std::move(n);
          path.push_back(&root);
        } else {
          path.back()->children.push_back(std::move(n));
          path.push_back(&path.back()->children.back());
        }
        break;
      }
      case XmlReader::Event::kEnd:
        path.pop_back();
        break;
      case XmlReader::Event::kText:
        if (!path.empty()) {
          XmlNode t;
          t.text = r.text();
          path.back()->children.push_back(std::move(t));
        }
        break;
      case XmlReader::Event::kEof:
        return root;
    }
  }
}

void xml_escape(std::string& out, std::string_view s, bool attribute) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t at = i;
      char32_t cp = next_code_point(s, i);
      if (cp == 0xFFFD && s.substr(at, 3) != "\xEF\xBF\xBD") {
        out += "\xEF\xBF\xBD";
      } else if (xml_char(cp)) {
        out.append(s.substr(at, i - at));
      }
      continue;
    }
    ++i;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (c >= 0x20) out.push_back(static_cast<char>(c));  // other controls cannot be carried
    }
  }
}

std::string format_double(double v) {
  if (std::isnan(v) || std::isinf(v)) return "0";
  if (v == 0) return "0";
  char buf[40];
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*G", prec, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  // "1E+05" reads back, but the shorter plain form is friendlier to every reader.
  std::size_t e = s.find('E');
  if (e != std::string::npos) {
    int exp = std::atoi(s.c_str() + e + 1);
    if (exp >= -5 && exp < 17) {
      std::snprintf(buf, sizeof buf, "%.17f", v);
      std::string plain = buf;
      for (int prec = 0; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*f", prec, v);
        if (std::strtod(buf, nullptr) == v) {
          plain = buf;
          break;
        }
      }
      return plain;
    }
  }
  return s;
}

XmlWriter::XmlWriter(bool declaration) {
  if (declaration) out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

void XmlWriter::end_start_tag() {
  if (in_start_) {
    out_.push_back('>');
    in_start_ = false;
  }
}

XmlWriter& XmlWriter::open(std::string_view name) {
  end_start_tag();
  out_.push_back('<');
  out_.append(name);
  open_.emplace_back(name);
  in_start_ = true;
  return *this;
}

XmlWriter& XmlWriter::attr(std::string_view name, std::string_view value) {
  out_.push_back(' ');
  out_.append(name);
  out_ += "=\"";
  xml_escape(out_, value, true);
  out_.push_back('"');
  return *this;
}

XmlWriter& XmlWriter::attr(std::string_view name, std::int64_t value) {
  return attr(name, std::string_view(std::to_string(value)));
}

XmlWriter& XmlWriter::attr_num(std::string_view name, double value) {
  return attr(name, std::string_view(format_double(value)));
}

XmlWriter& XmlWriter::text(std::string_view t) {
  end_start_tag();
  xml_escape(out_, t, false);
  return *this;
}

XmlWriter& XmlWriter::raw(std::string_view m) {
  end_start_tag();
  out_.append(m);
  return *this;
}

XmlWriter& XmlWriter::close() {
  if (in_start_) {
    out_ += "/>";
    in_start_ = false;
  } else {
    out_ += "</";
    out_ += open_.back();
    out_.push_back('>');
  }
  open_.pop_back();
  return *this;
}

XmlWriter& XmlWriter::leaf(std::string_view name, std::string_view t) {
  return open(name).text(t).close();
}

std::string XmlWriter::finish() {
  while (!open_.empty()) close();
  return std::move(out_);
}

std::size_t tag_name_end(std::string_view markup, std::size_t from) {
  while (from < markup.size() &&
         std::string_view(" \t\r\n/>").find(markup[from]) == std::string_view::npos)
    ++from;
  return from;
}

std::size_t tag_close(std::string_view markup, std::size_t from) {
  char quote = 0;
  for (; from < markup.size(); ++from) {
    char c = markup[from];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return from;
    }
  }
  return std::string_view::npos;
}

}  // namespace kavu::core
