// The scripts the framework puts into every page, compiled in as text. The
// application lists them in `Context::global_page_scripts`, page API first.
#pragma once

#include <string_view>

namespace fw {

// Creates `window.__KAVU__`: commands, events, the current window, the
// application's name and version.
std::string_view page_api_script();
// Adds `__KAVU__.updater` when the page API is there; nothing otherwise.
std::string_view updater_api_script();

}  // namespace fw
