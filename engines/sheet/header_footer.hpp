// What a sheet prints besides its cells ([ECMA-376] Part 1, 18.3.1.46 headerFooter, 18.3.1.74
// rowBreaks, 18.3.1.14 colBreaks): header and footer texts with their formatting codes, and the
// manual page breaks. Read for printing; the package keeps them as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/xml.hpp"

namespace kavu::sheet {

struct HeaderFooter {
  // "&L…&C…&R…" texts as stored.
  std::string odd_header, odd_footer, even_header, even_footer, first_header, first_footer;
  bool different_odd_even = false, different_first = false;
};

struct PrintExtras {
  HeaderFooter header_footer;
  // Manual breaks: the first row (column) of a new page, 0-based, ascending.
  std::vector<std::int32_t> row_breaks, col_breaks;
};

bool is_print_extra(std::string_view local);
// The element the reader stands on (headerFooter, rowBreaks or colBreaks), consumed whole.
core::Status read_print_extra(core::XmlReader& r, PrintExtras& out);
// `,"headerFooter":{…},"rowBreaks":[…],"colBreaks":[…]` for the page's set-up object.
void print_extras_json(std::string& out, const PrintExtras& extras);

}  // namespace kavu::sheet
