#include "gtk.script.impl.hpp"

namespace fw::gtk {

std::string js_value(const Json& value) { return js_text(to_json_text(value)); }

std::string js_text(const JsonText& json) {
  const std::string& text = json.text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8; in JSON text they
    // can only stand inside a string, where "\u2028" means the same.
    if (text[i] == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string label_script(const std::string& label) {
  return "Object.defineProperty(window,\"__KAVU_IPC__\",{value:Object.freeze({label:" +
         js_value(label) + "}),configurable:true,enumerable:false,writable:false});";
}

std::string dispatch_script(const std::string& event, const JsonText& payload) {
  return "window.__KAVU_IPC__&&window.__KAVU_IPC__.dispatch&&window.__KAVU_IPC__.dispatch(" +
         js_value(event) + "," + js_text(payload) + ");";
}

}  // namespace fw::gtk
