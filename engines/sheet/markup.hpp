// A scanner over the markup of a part's text, for edits that must keep every byte they do not
// change: tags with their offsets, attributes as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavu::sheet {

struct Tag {
  std::size_t start = 0, end = 0;  // [start, end) of "<...>"
  std::string_view name;           // qualified name
  bool closing = false, empty = false;
};

// The next markup tag at or after pos, skipping comments, processing instructions and CDATA.
bool next_tag(std::string_view x, std::size_t pos, Tag& t);
std::string_view local_of(std::string_view qname);
// The prefix of a qualified name with its colon ("x:"), or empty.
std::string prefix_of(std::string_view qname);
// The end of the element whose start tag is t (past its end tag), or npos.
std::size_t element_end(std::string_view x, const Tag& t);

struct Attr {
  std::string name, raw;  // raw: ` name="value"` as written
  std::string value;
};

std::vector<Attr> tag_attrs(std::string_view tag);
std::string_view attr_value(const std::vector<Attr>& attrs, std::string_view name);
// One attribute of a start tag, copied (a view into tag_attrs' result would outlive it).
std::string tag_attr(std::string_view tag, std::string_view name);
// The start tag with attribute `name` set to `value` (added at the end when missing), or
// removed when value is null.
std::string with_attr(std::string_view tag, std::string_view name, const std::string* value);
std::string text_escaped(std::string_view s, bool attribute);

}  // namespace kavu::sheet
