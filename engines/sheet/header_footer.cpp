#include "sheet/header_footer.hpp"

#include <algorithm>

#include "core/json.hpp"
#include "sheet/model.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {

bool is_print_extra(std::string_view local) {
  return local == "headerFooter" || local == "rowBreaks" || local == "colBreaks";
}

core::Status read_print_extra(core::XmlReader& r, PrintExtras& out) {
  using E = core::XmlReader::Event;
  const std::string outer = r.local();
  auto& hf = out.header_footer;
  if (outer == "headerFooter") {
    hf.different_odd_even = to_bool(attr_of(r, "differentOddEven"));
    hf.different_first = to_bool(attr_of(r, "differentFirst"));
  }
  const bool rows = outer == "rowBreaks";
  auto& breaks = rows ? out.row_breaks : out.col_breaks;
  const std::int32_t limit = rows ? kMaxRows : kMaxCols;
  std::size_t depth = 0;
  while (true) {
    KAVU_TRY(E e, r.next());
    if (e == E::kEof) return core::fail("XML: the document ends inside an element");
    if (e == E::kEnd) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (e != E::kStart) continue;
    const std::string n = r.local();
    if (depth == 0 && outer == "headerFooter") {
      std::string* slot = n == "oddHeader"     ? &hf.odd_header
                          : n == "oddFooter"   ? &hf.odd_footer
                          : n == "evenHeader"  ? &hf.even_header
                          : n == "evenFooter"  ? &hf.even_footer
                          : n == "firstHeader" ? &hf.first_header
                          : n == "firstFooter" ? &hf.first_footer
                                               : nullptr;
      KAVU_TRY(std::string text, r.element_text());
      if (slot) *slot = std::move(text);
      continue;
    }
    if (depth == 0 && n == "brk" && outer != "headerFooter") {
      const auto id = to_int(attr_of(r, "id"), -1);
      // Only breaks the user set: others are where a program's own pagination fell.
      if (to_bool(attr_of(r, "man")) && id > 0 && id < limit)
        breaks.push_back(static_cast<std::int32_t>(id));
    }
    ++depth;
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  return {};
}

void print_extras_json(std::string& o, const PrintExtras& x) {
  const auto& hf = x.header_footer;
  auto text = [&](const char* k, const std::string& v, bool first) {
    if (!first) o += ',';
    core::json_quote(o, k);
    o += ':';
    core::json_quote(o, v);
  };
  o += ",\"headerFooter\":{";
  text("oddHeader", hf.odd_header, true);
  text("oddFooter", hf.odd_footer, false);
  text("evenHeader", hf.even_header, false);
  text("evenFooter", hf.even_footer, false);
  text("firstHeader", hf.first_header, false);
  text("firstFooter", hf.first_footer, false);
  o += std::string(",\"differentOddEven\":") + (hf.different_odd_even ? "true" : "false");
  o += std::string(",\"differentFirst\":") + (hf.different_first ? "true" : "false") + '}';
  auto list = [&](const char* k, const std::vector<std::int32_t>& v) {
    o += ',';
    core::json_quote(o, k);
    o += ":[";
    for (std::size_t i = 0; i < v.size(); ++i) o += (i ? "," : "") + std::to_string(v[i]);
    o += ']';
  };
  list("rowBreaks", x.row_breaks);
  list("colBreaks", x.col_breaks);
}

}  // namespace kavu::sheet
