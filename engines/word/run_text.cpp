/*
 * Turns plain run text into WordprocessingML run content: text goes into w:t, and tabs and breaks
 * become their own elements.
 */
#include "word/run_text.hpp"

#include "core/xml.hpp"

namespace kavu::word {

void append_run_text(std::string& out, std::string_view text) {
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out += "<w:t xml:space=\"preserve\">";
    core::xml_escape(out, pending, false);
    out += "</w:t>";
    pending.clear();
  };
  for (char c : text) {
    if (c == '\t') {
      flush();
      out += "<w:tab/>";
    } else if (c == '\n') {
      flush();
      out += "<w:br/>";
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      pending.push_back(c);
    }
  }
  flush();
}

}  // namespace kavu::word
