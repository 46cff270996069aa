// A run's text as WordprocessingML writes it: text in w:t (spaces kept), tabs as w:tab and line
// breaks as w:br; control characters XML cannot hold are left out.
#pragma once

#include <string>
#include <string_view>

namespace kavu::word {

void append_run_text(std::string& out, std::string_view text);

}  // namespace kavu::word
