#include "word/ranges.hpp"

#include "core/xml.hpp"

namespace kavu::word {

using core::fail;
using core::Result;

Result<RangeIndex> RangeIndex::scan(std::string_view xml) {
  RangeIndex index;
  std::vector<std::int32_t> open;
  std::size_t pos = 0;
  auto skip_to = [&](std::string_view what) -> bool {
    auto at = xml.find(what, pos);
    if (at == std::string_view::npos) return false;
    pos = at + what.size();
    return true;
  };
  while (true) {
    auto lt = xml.find('<', pos);
    if (lt == std::string_view::npos) break;
    pos = lt;
    std::string_view rest = xml.substr(lt);
    if (rest.starts_with("<!--")) {
      if (!skip_to("-->")) return fail("unterminated comment");
    } else if (rest.starts_with("<![CDATA[")) {
      if (!skip_to("]]>")) return fail("unterminated CDATA section");
    } else if (rest.starts_with("<?")) {
      if (!skip_to("?>")) return fail("unterminated processing instruction");
    } else if (rest.starts_with("<!")) {
      return fail("document type declarations are not read");
    } else if (rest.starts_with("</")) {
      if (!skip_to(">")) return fail("unterminated end tag");
      if (open.empty()) return fail("end tag without a start tag");
      index.elements_[open.back()].end = pos;
      open.pop_back();
    } else {
      // A start tag: its name, then up to the '>' that is outside quoted attribute values.
      std::size_t i = core::tag_name_end(xml, lt + 1);
      ElementRange e;
      e.start = lt;
      e.qname = std::string(xml.substr(lt + 1, i - lt - 1));
      e.parent = open.empty() ? -1 : open.back();
      i = core::tag_close(xml, i);
      if (i == std::string_view::npos || e.qname.empty()) return fail("unterminated start tag");
      pos = i + 1;
      e.content = pos;
      bool empty = xml[i - 1] == '/';
      index.elements_.push_back(std::move(e));
      if (empty) {
        index.elements_.back().end = pos;
      } else {
        open.push_back(static_cast<std::int32_t>(index.elements_.size() - 1));
      }
    }
  }
  if (!open.empty()) return fail("the part ends inside an element");
  return index;
}

std::string_view RangeIndex::markup(std::string_view xml, std::size_t k) const {
  const auto& e = elements_[k];
  return xml.substr(e.start, e.end - e.start);
}

std::vector<std::size_t> RangeIndex::children(std::size_t k) const {
  std::vector<std::size_t> out;
  // Descendants follow their parent directly and end before it ends.
  for (std::size_t j = k + 1; j < elements_.size() && elements_[j].start < elements_[k].end; ++j) {
    if (elements_[j].parent == static_cast<std::int32_t>(k)) out.push_back(j);
  }
  return out;
}

}  // namespace kavu::word
