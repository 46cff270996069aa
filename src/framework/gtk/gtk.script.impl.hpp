// Script texts the backend writes into pages. JSON is valid JavaScript
// except for U+2028 and U+2029 inside strings in older engines, so those two
// are escaped; every value travels as JSON, never pasted in as code.
#pragma once

#include <string>

#include "fw/basics.hpp"

namespace fw::gtk {

// `value` as JSON text that is also a safe JavaScript expression.
std::string js_value(const Json& value);
// JSON text as a script literal (U+2028 and U+2029 escaped).
std::string js_text(const JsonText& json);
// Runs in every frame before the page API: hands it the window's label.
std::string label_script(const std::string& label);
// Delivers one event to the page global's listeners in the main frame.
std::string dispatch_script(const std::string& event, const JsonText& payload);

}  // namespace fw::gtk
