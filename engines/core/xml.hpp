// XML 1.0 with namespaces, the subset Office packages use. The reader is a pull parser that
// refuses any document type declaration (and with it every entity but the five predefined and
// numeric character references), so no entity expansion or outside fetch can happen. The
// writer escapes everything it is given and drops characters XML 1.0 cannot carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace kavu::core {

inline constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";
inline constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";

struct XmlAttr {
  std::string qname;
  std::string local;
  std::string ns;  // resolved namespace URI ("" for an unprefixed attribute)
  std::string value;
};

// The text of an XML part as UTF-8: a UTF-16 part (by byte-order mark or first bytes) is
// converted, a UTF-8 byte-order mark dropped.
std::string xml_text(ByteView bytes);

class XmlReader {
 public:
  enum class Event { kStart, kEnd, kText, kEof };

  explicit XmlReader(std::string_view doc, std::size_t max_depth = 256);

  Result<Event> next();

  // The current element (after kStart or kEnd).
  const std::string& name() const { return name_; }
  const std::string& local() const { return local_; }
  const std::string& ns() const { return ns_; }
  const std::vector<XmlAttr>& attrs() const { return attrs_; }
  // An attribute by namespace URI and local name, or by qualified name; null when absent.
  const XmlAttr* attr(std::string_view ns, std::string_view local) const;
  const XmlAttr* attr(std::string_view qname) const;
  std::string_view attr_or(std::string_view qname, std::string_view fallback) const;
  // The current text (after kText), entities decoded.
  const std::string& text() const { return text_; }
  // Depth of the current element (1 for the root).
  std::size_t depth() const { return stack_.size() + (pending_end_ ? 1 : 0); }
  // Consumes everything up to the end of the element just started; answers its text content.
  Result<std::string> element_text();
  Status skip_element();

 private:
  struct Scope {
    std::string name;
    std::size_t ns_mark;
  };
  Status parse_start();
  Status parse_end();
  Result<std::string> decode(std::string_view raw, bool attribute) const;
  const std::string* lookup(std::string_view prefix) const;
  Status resolve(std::string_view qname, bool attribute, std::string& local, std::string& ns) const;

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::size_t max_depth_;
  bool pending_end_ = false;
  bool seen_root_ = false;
  std::string name_, local_, ns_, text_;
  std::vector<XmlAttr> attrs_;
  std::vector<Scope> stack_;
  std::vector<std::pair<std::string, std::string>> bindings_;  // prefix -> URI, innermost last
};

// A small element tree for parts an engine reads as a whole.
struct XmlNode {
  std::string name, local, ns;
  std::vector<XmlAttr> attrs;
  std::vector<XmlNode> children;  // elements and text nodes
  std::string text;               // for a text node (name empty)
  bool is_text() const { return name.empty(); }
  const XmlNode* child(std::string_view ns, std::string_view local) const;
  std::string_view attr(std::string_view qname, std::string_view fallback = {}) const;
  std::string inner_text() const;
};

Result<XmlNode> parse_xml(std::string_view doc, std::size_t max_elements = 2'400'000);

class XmlWriter {
 public:
  explicit XmlWriter(bool declaration = true);
  XmlWriter& open(std::string_view name);
  XmlWriter& attr(std::string_view name, std::string_view value);
  XmlWriter& attr(std::string_view name, std::int64_t value);
  XmlWriter& attr_num(std::string_view name, double value);
  XmlWriter& text(std::string_view text);
  XmlWriter& raw(std::string_view markup);
  XmlWriter& close();
  // <name>text</name> in one call.
  XmlWriter& leaf(std::string_view name, std::string_view text);
  std::string finish();

 private:
  void end_start_tag();
  std::string out_;
  std::vector<std::string> open_;
  bool in_start_ = false;
};

void xml_escape(std::string& out, std::string_view text, bool attribute);
// Scanning markup in place (for patching a part without parsing it): the end of the element name
// that starts at `from`, and the '>' that ends the tag, skipping any inside quoted attribute
// values (npos when the tag never ends).
std::size_t tag_name_end(std::string_view markup, std::size_t from);
std::size_t tag_close(std::string_view markup, std::size_t from);
// Shortest decimal text that reads back as the same double ("1", "0.1", "1E+300").
std::string format_double(double value);

}  // namespace kavu::core
