#pragma once

#include <string_view>

namespace fw {

// The framework's page API: creates the page global through which pages call
// commands, listen to events and reach their window.
std::string_view page_api_script();
// The updater's page API: adds an updater member to the page global.
std::string_view updater_api_script();

}  // namespace fw
